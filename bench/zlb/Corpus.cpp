// zlb_corpus FOLDER [MEGABYTES]: writes a reproducible corpus of mixed files for the archive
// benchmark: text and SQL, structured binary records, incompressible data, mostly-zero files,
// many small files and a few files above the archive's 20 MiB in-memory limit.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {

// Fixed seed, so each run draws the same sequence. Every generator shares this one engine, so the
// order of calls in main fixes the content of each file.
std::mt19937_64 random_engine(20240601);

// Returns a value in [0, Below) by plain modulo. Below must be nonzero.
uint64_t Next(uint64_t Below) {
  return random_engine() % Below;
}

// Builds SQL-like lines of 4 to 17 words from the table, each followed by a number below 100000
// and ";\n". It keeps appending until the text reaches Size, then cuts it to exactly Size, so the
// last line usually ends mid-word.
std::string Text(size_t Size) {
  static const char* words[] = {"select",   "from",    "where",      "update",  "insert", "into",
                                "values",   "kavelon", "klant",      "artikel", "order",  "regel",
                                "bedrag",   "datum",   "2024-06-01", "NULL",    "and",    "or",
                                "=",        "42",      "'ok'",       "(",       ")",      ",",
                                "database", "table",   "index",      "commit"};
  std::string out;
  out.reserve(Size + 64);
  while (out.size() < Size) {
    const uint64_t words_in_line = 4 + Next(14);
    for (uint64_t i = 0; i < words_in_line; ++i) {
      out += words[Next(sizeof words / sizeof *words)];
      out += ' ';
    }
    out += std::to_string(Next(100000));
    out += ";\n";
  }
  out.resize(Size);
  return out;
}

// Writes 32-byte records, in order: an id at offset 0 that starts from 1000 and rises by 1 to 3,
// an amount below 50000 at offset 4, a kind byte from 0 to 3 at offset 8, zero padding, and "ART"
// plus six digits at offset 12. Integers are copied in host byte order. The result is cut to Size,
// so the last record can be partial.
std::string Records(size_t Size) {
  std::string out;
  out.reserve(Size + 32);
  uint32_t id = 1000;
  while (out.size() < Size) {
    char record[32] = {};
    id += 1 + static_cast<uint32_t>(Next(3));
    std::memcpy(record, &id, 4);
    const uint32_t amount = static_cast<uint32_t>(Next(50000));
    std::memcpy(record + 4, &amount, 4);
    record[8] = static_cast<char>(Next(4));
    // "ART%06u" needs at most 9 characters plus the NUL, so it fits in the 20 bytes.
    std::snprintf(record + 12, 20, "ART%06u", static_cast<unsigned>(Next(2000)));
    out.append(record, sizeof record);
  }
  out.resize(Size);
  return out;
}

// Fills the buffer with 8 random bytes per step. A tail of Size % 8 bytes stays zero; for example,
// Size 4003 leaves the last 3 bytes zero.
std::string Noise(size_t Size) {
  std::string out(Size, '\0');
  for (size_t i = 0; i + 8 <= Size; i += 8) {
    const uint64_t v = random_engine();
    std::memcpy(&out[i], &v, 8);
  }
  return out;
}

std::string Sparse(size_t Size) {
  std::string out(Size, '\0');
  // The first byte is random, then one more random byte every 4096 to 12287 bytes, which is about
  // one nonzero byte per 8 KiB.
  for (size_t i = 0; i < Size; i += 4096 + Next(8192)) out[i] = static_cast<char>(Next(256));
  return out;
}

void Write(const fs::path& Name, const std::string& Data) {
  // Creates any missing folders, and the trunc flag replaces a file that is already there.
  fs::create_directories(Name.parent_path());
  std::ofstream(Name, std::ios::binary | std::ios::trunc)
      .write(Data.data(), static_cast<std::streamsize>(Data.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: zlb_corpus FOLDER [MEGABYTES]\n");
    return 2;
  }
  const fs::path root = argv[1];
  // Scale is MEGABYTES / 200, and the default of 200 gives full size. For example, 50 gives 0.25,
  // so mb(36) becomes 9 MiB (9437184 bytes).
  const double scale = (argc > 2 ? std::atof(argv[2]) : 200.0) / 200.0;
  auto mb = [&](double Megabytes) { return static_cast<size_t>(Megabytes * scale * 1048576); };

  // Large files: above the 20 MiB limit, compressed through a temporary file.
  Write(root / "big" / "export.sql", Text(mb(36)));
  Write(root / "big" / "records.dat", Records(mb(28)));
  // Medium text and records.
  for (int i = 0; i < 30; ++i) {
    // Script sizes cycle through 0.8 to 1.4 MiB and table sizes through 0.5 to 0.9 MiB, both
    // multiplied by the scale.
    Write(root / "sql" / ("script" + std::to_string(i) + ".sql"), Text(mb(0.8 + 0.1 * (i % 7))));
    Write(root / "data" / ("table" + std::to_string(i) + ".dat"), Records(mb(0.5 + 0.1 * (i % 5))));
  }
  // Logs of mixed sizes.
  for (int i = 0; i < 60; ++i) {
    Write(root / "log" / ("run" + std::to_string(i) + ".log"), Text(mb(0.1 + 0.02 * (i % 10))));
  }
  // Incompressible data: images and archives that are already compressed.
  for (int i = 0; i < 12; ++i) {
    // Sizes grow from 2.5 to 5.25 MiB in steps of 0.25.
    Write(root / "media" / ("picture" + std::to_string(i) + ".jpg"), Noise(mb(2.5 + 0.25 * i)));
  }
  // Mostly zero files.
  for (int i = 0; i < 4; ++i) {
    Write(root / "db" / ("space" + std::to_string(i) + ".db"), Sparse(mb(2.5)));
  }
  // Many small files.
  for (int i = 0; i < 1500; ++i) {
    // The 1500 files are spread over 15 folders, d0 to d14, with 100 files each.
    const fs::path name =
        root / "small" / ("d" + std::to_string(i % 15)) / ("f" + std::to_string(i));
    // i % 3 makes 500 files of each kind. Small-file sizes ignore the scale.
    switch (i % 3) {
      case 0:
        Write(name.string() + ".txt", Text(512 + Next(12000)));
        break;
      case 1:
        Write(name.string() + ".dat", Records(256 + Next(8000)));
        break;
      default:
        Write(name.string() + ".bin", Noise(128 + Next(4000)));
    }
  }
  uintmax_t total = 0, files = 0;
  // Counts everything under root, including files that were already there.
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    if (item.is_regular_file()) {
      total += item.file_size();
      ++files;
    }
  }
  std::printf("%ju files, %ju bytes\n", files, total);
  return 0;
}
