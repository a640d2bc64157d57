// zlb_rawzlib: one zlib stream over a whole folder, the limit for a single deflate stream.
//   zlb_rawzlib pack LEVEL OUTPUT FOLDER   deflates every file below FOLDER (sorted) as one stream
//   zlb_rawzlib unpack INPUT OUTPUT        inflates the stream into one file
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Size of every input read and of the output buffer.
constexpr size_t kBlock = 256 * 1024;

int Fail(const char* What) {
  std::fprintf(stderr, "zlb_rawzlib: %s\n", What);
  return 1;
}

// Sorting by full path gives the same byte order for the same folder. Contents are concatenated
// without names or boundaries, so unpacking yields one file.
int Pack(int Level, const char* Output, const char* Folder) {
  std::vector<fs::path> files;
  for (const auto& item : fs::recursive_directory_iterator(Folder)) {
    if (item.is_regular_file()) files.push_back(item.path());
  }
  std::sort(files.begin(), files.end());
  FILE* out = std::fopen(Output, "wb");
  if (out == nullptr) return Fail("cannot create output");
  z_stream s{};
  if (deflateInit(&s, Level) != Z_OK) return Fail("deflateInit");
  std::vector<unsigned char> in(kBlock), buffer(kBlock);
  // Keeps calling deflate while it fills the whole output buffer, because a full buffer means more
  // output may be pending. A partly filled buffer means all input has been consumed, or with
  // Z_FINISH that the stream has ended.
  auto drain = [&](int Flush) {
    do {
      s.next_out = buffer.data();
      s.avail_out = kBlock;
      deflate(&s, Flush);
      std::fwrite(buffer.data(), 1, kBlock - s.avail_out, out);
    } while (s.avail_out == 0);
  };
  for (const fs::path& name : files) {
    FILE* f = std::fopen(name.c_str(), "rb");
    if (f == nullptr) return Fail("cannot read input");
    size_t n;
    while ((n = std::fread(in.data(), 1, kBlock, f)) > 0) {
      s.next_in = in.data();
      s.avail_in = static_cast<uInt>(n);
      drain(Z_NO_FLUSH);
    }
    std::fclose(f);
  }
  // Z_FINISH flushes the remaining data and the stream trailer.
  drain(Z_FINISH);
  deflateEnd(&s);
  return std::fclose(out) == 0 ? 0 : Fail("write failed");
}

// Feeds the input in blocks until inflate reports the stream end. Bytes after the end are not
// read. If the input runs out before the end, that is a failure.
int Unpack(const char* Input, const char* Output) {
  FILE* in = std::fopen(Input, "rb");
  FILE* out = std::fopen(Output, "wb");
  if (in == nullptr || out == nullptr) return Fail("cannot open files");
  z_stream s{};
  if (inflateInit(&s) != Z_OK) return Fail("inflateInit");
  std::vector<unsigned char> data(kBlock), buffer(kBlock);
  int ret = Z_OK;
  while (ret != Z_STREAM_END) {
    const size_t n = std::fread(data.data(), 1, kBlock, in);
    if (n == 0) return Fail("stream ends early");
    s.next_in = data.data();
    s.avail_in = static_cast<uInt>(n);
    do {
      s.next_out = buffer.data();
      s.avail_out = kBlock;
      ret = inflate(&s, Z_NO_FLUSH);
      // Z_BUF_ERROR means no progress is possible with the current buffers, so more input is
      // needed; it is not treated as an error.
      if (ret != Z_OK && ret != Z_STREAM_END && ret != Z_BUF_ERROR) return Fail("bad stream");
      std::fwrite(buffer.data(), 1, kBlock - s.avail_out, out);
    } while (s.avail_out == 0);
  }
  inflateEnd(&s);
  std::fclose(in);
  return std::fclose(out) == 0 ? 0 : Fail("write failed");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  // atoi turns a non-numeric level into 0, which is zlib's store-only level. deflateInit rejects
  // levels outside its range.
  if (mode == "pack" && argc == 5) return Pack(std::atoi(argv[2]), argv[3], argv[4]);
  if (mode == "unpack" && argc == 4) return Unpack(argv[2], argv[3]);
  std::fprintf(stderr, "usage: zlb_rawzlib pack LEVEL OUTPUT FOLDER | unpack INPUT OUTPUT\n");
  return 2;
}
