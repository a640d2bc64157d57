/*
 * Reads a program file's version block without running it. ElfSection looks for the named ELF
 * section first; if that yields nullopt, TPEFile walks the PE headers and resource tree to the
 * first RT_VERSION data. The constructor runs LoadVersionInfo, LoadFixedInfo and LoadFlags in that
 * order: the first fills raw_, strings_, the translation and the flag words, and the other two
 * only check or turn these into texts. ELF blocks are read as name=value text, while PE blocks are
 * parsed by ParseNode into a TVersionNode tree. Each step that finds nothing throws, so a
 * constructed object always has a translation and fixed information.
 */
#include "updater/VerInfoX.h"

#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <optional>

#include "platform/Numbers.h"

namespace {

// GetVersionString indexes this table, and FileVersionOrZero asks for index 2 ("FileVersion"), so
// the order of the entries is part of the interface.
constexpr std::array<const char*, 11> kVersionKeys = {
    "CompanyName",    "FileDescription", "FileVersion",      "InternalName",
    "LegalCopyright", "LegalTrademarks", "OriginalFilename", "ProductName",
    "ProductVersion", "Comments",        "IntegerVersion"};

constexpr uint32_t kFixedSignature = 0xFEEF04BD;
// VS_FIXEDFILEINFO is thirteen 32-bit words; the PE path reads the flags mask and the flags at
// byte offsets 24 and 28 of it.
constexpr size_t kFixedInfoSize = 52;
constexpr uint32_t kResourceVersion = 16;  // RT_VERSION
// Each data directory entry is 8 bytes (address, size), so the resource entry starts 16 bytes
// after the first entry.
constexpr size_t kResourceDirectory = 2;   // data directory index of the resources
// Version blocks larger than this are not version blocks.
constexpr uint32_t kMaxBlock = 1 << 20;

// ---- ELF ----------------------------------------------------------------------------------

// The bytes of the version section of an ELF file; nullopt when it is no ELF file or has none.
std::optional<std::string> ElfSection(const std::string& file_name) {
  // libelf requires elf_version before elf_begin; if the library supports no version, every file
  // counts as not ELF.
  if (elf_version(EV_CURRENT) == EV_NONE) return std::nullopt;
  int fd = ::open(file_name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> found;
  Elf* elf = elf_begin(fd, ELF_C_READ, nullptr);
  size_t names = 0;
  if (elf && elf_kind(elf) == ELF_K_ELF && elf_getshdrstrndx(elf, &names) == 0) {
    for (Elf_Scn* scn = elf_nextscn(elf, nullptr); scn; scn = elf_nextscn(elf, scn)) {
      GElf_Shdr header;
      // SHT_NOBITS sections occupy no bytes in the file, so they are skipped even when their name
      // matches.
      if (!gelf_getshdr(scn, &header) || header.sh_type == SHT_NOBITS) continue;
      const char* name = elf_strptr(elf, names, header.sh_name);
      if (!name || std::string_view(name) != kVersionSection) continue;
      Elf_Data* data = elf_getdata(scn, nullptr);
      // A matching section with no data or more than kMaxBlock bytes still ends the search, with
      // an empty string; LoadVersionInfo then rejects it without trying the PE reader.
      if (data && data->d_buf && data->d_size <= kMaxBlock)
        found = std::string(static_cast<const char*>(data->d_buf), data->d_size);
      else
        found = std::string();
      break;
    }
  }
  // elf_end runs before close because the Elf handle reads through fd.
  if (elf) elf_end(elf);
  ::close(fd);
  return found;
}

// ---- PE -----------------------------------------------------------------------------------

class TPEFile {
 public:
  // A file that cannot be opened only leaves the stream bad, and VersionResource then returns
  // nullopt.
  explicit TPEFile(const std::string& file_name) : in_(file_name, std::ios::binary) {}

  // The RT_VERSION resource; nullopt when the file is no PE file or has none.
  std::optional<std::string> VersionResource() {
    // The DOS header holds the PE signature's offset at 0x3C. U32 yields 0 for a file too short to
    // have it, and the check below then compares the "MZ" bytes at offset 0 and fails.
    if (!in_ || Read(0, 2) != "MZ") return std::nullopt;
    uint32_t pe = U32(0x3C);
    if (Read(pe, 4) != std::string("PE\0\0", 4)) return std::nullopt;
    // COFF header fields: the section count is at +6 and the optional header size at +20; the
    // optional header follows the 4-byte signature and the 20-byte COFF header.
    uint16_t sections = U16(pe + 6);
    uint16_t optional_size = U16(pe + 20);
    uint32_t optional = pe + 24;
    uint16_t magic = U16(optional);
    // The directory count is at 92 in a PE32 (0x10b) optional header and at 108 in a PE32+ (0x20b)
    // one. For example, pe = 0x80 gives optional = 0x98, a PE32 count at 0xF4, and the resource
    // entry at 0xF4 + 4 + 16 = 0x108.
    uint32_t count_at = magic == 0x20b ? optional + 108 : optional + 92;
    if (magic != 0x10b && magic != 0x20b) return std::nullopt;
    if (U32(count_at) <= kResourceDirectory) return std::nullopt;
    uint32_t directory = count_at + 4 + kResourceDirectory * 8;
    rsrc_rva_ = U32(directory);
    if (rsrc_rva_ == 0) return std::nullopt;
    // Section headers of 40 bytes follow the optional header: VirtualSize at +8, VirtualAddress at
    // +12, SizeOfRawData at +16 and PointerToRawData at +20.
    uint32_t table = optional + optional_size;
    for (uint16_t i = 0; i < sections; ++i) {
      uint32_t at = table + i * 40;
      section_rva_.push_back(U32(at + 12));
      section_size_.push_back(std::max(U32(at + 8), U32(at + 16)));
      section_raw_.push_back(U32(at + 20));
    }
    // rsrc_ must be set before any Entry call, because directory offsets are relative to it.
    auto root = Offset(rsrc_rva_);
    if (!root) return std::nullopt;
    rsrc_ = *root;
    // Type, name and language levels: the version type, then the first entry of each.
    auto names = Entry(0, kResourceVersion);
    // A set high bit marks a subdirectory. The type and name levels must lead to one; the language
    // level must lead to a data entry (high bit clear) whose first two words are the data's
    // address and size.
    if (!names || !(*names & 0x80000000u)) return std::nullopt;
    auto languages = Entry(*names & 0x7FFFFFFFu, std::nullopt);
    if (!languages || !(*languages & 0x80000000u)) return std::nullopt;
    auto leaf = Entry(*languages & 0x7FFFFFFFu, std::nullopt);
    if (!leaf || (*leaf & 0x80000000u)) return std::nullopt;
    uint32_t data_rva = U32(rsrc_ + *leaf);
    uint32_t size = U32(rsrc_ + *leaf + 4);
    auto data = Offset(data_rva);
    if (!data || size > kMaxBlock) return std::nullopt;
    std::string block = Read(*data, size);
    // A block cut short by the end of the file is rejected rather than parsed.
    if (block.size() != size) return std::nullopt;
    return block;
  }

 private:
  // clear() drops the eof or fail state left by an earlier short read, which would otherwise make
  // seekg and every later read fail. A short read keeps only the gcount bytes actually read, so
  // callers detect it by the size.
  std::string Read(uint64_t at, size_t size) {
    std::string bytes(size, '\0');
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(at));
    in_.read(bytes.data(), static_cast<std::streamsize>(size));
    bytes.resize(in_ ? size : static_cast<size_t>(std::max<std::streamsize>(in_.gcount(), 0)));
    return bytes;
  }
  uint32_t U32(uint64_t at) {
    std::string b = Read(at, 4);
    if (b.size() != 4) return 0;
    // Little-endian; the top byte is widened to uint32_t before the shift by 24 so that it never
    // reaches an int's sign bit.
    return static_cast<uint8_t>(b[0]) | static_cast<uint8_t>(b[1]) << 8 |
           static_cast<uint8_t>(b[2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[3])) << 24;
  }
  uint16_t U16(uint64_t at) {
    std::string b = Read(at, 2);
    if (b.size() != 2) return 0;
    return static_cast<uint16_t>(static_cast<uint8_t>(b[0]) | static_cast<uint8_t>(b[1]) << 8);
  }
  // The file offset of a relative virtual address.
  std::optional<uint64_t> Offset(uint32_t rva) const {
    for (size_t i = 0; i < section_rva_.size(); ++i) {
      // The first section whose span holds the address wins. For example, a section at 0x3000 of
      // size 0x800 stored at 0x1200 maps 0x3010 to 0x1210. Subtracting before comparing keeps the
      // test free of overflow.
      if (rva >= section_rva_[i] && rva - section_rva_[i] < section_size_[i])
        return uint64_t{section_raw_[i]} + (rva - section_rva_[i]);
    }
    return std::nullopt;
  }
  // The data field of the entry with `id` (any entry for nullopt) of the resource directory at
  // `directory` (relative to the resource section).
  std::optional<uint32_t> Entry(uint32_t directory, std::optional<uint32_t> id) {
    uint32_t at = rsrc_ + directory;
    // The 16-byte directory header holds the named-entry count at +12 and the ID-entry count at
    // +14. Its 8-byte entries (name or ID, then data) follow, with named entries first.
    uint32_t entries = U16(at + 12) + U16(at + 14);
    // The cap of 4096 bounds the loop when the counts are garbage. Named entries hold an offset
    // with the high bit set, so they never equal an ID such as 16.
    for (uint32_t i = 0; i < entries && i < 4096; ++i) {
      uint32_t entry = at + 16 + i * 8;
      if (!id || U32(entry) == *id) return U32(entry + 4);
    }
    return std::nullopt;
  }

  std::ifstream in_;                    // the file
  uint32_t rsrc_rva_ = 0;               // address of the resource section
  uint64_t rsrc_ = 0;                   // file offset of the resource section
  std::vector<uint32_t> section_rva_;   // per section: its address
  std::vector<uint32_t> section_size_;  // per section: its size
  std::vector<uint32_t> section_raw_;   // per section: its file offset
};

// One node of a VS_VERSIONINFO tree.
struct TVersionNode {
  std::string key;                     // the node's key, UTF-8
  uint16_t type = 0;                   // 1 = text value, 0 = binary
  std::string value;                   // the value's bytes
  std::vector<TVersionNode> children;  // nodes below
};

// There is no bounds check; callers keep at + 1 inside b.
uint16_t Le16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

uint32_t Le32(const std::string& b, size_t at) {
  return Le16(b, at) | static_cast<uint32_t>(Le16(b, at + 2)) << 16;
}

// For example, 0xE9 becomes C3 A9. Utf16 yields at most 0x10FFFF, so the four-byte branch covers
// all the remaining values.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// UTF-16LE text from `at` up to its terminating 0 or `end`; `at` moves past the 0.
std::string Utf16(const std::string& b, size_t& at, size_t end) {
  std::string out;
  // Only whole 16-bit units are read; an odd trailing byte ends the text.
  while (at + 1 < end) {
    uint32_t unit = Le16(b, at);
    at += 2;
    if (unit == 0) break;
    // A high surrogate followed by a low one is combined: D83D DE00 gives 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600. An unpaired surrogate is passed on as its own value.
    if (unit >= 0xD800 && unit < 0xDC00 && at + 1 < end) {
      uint32_t low = Le16(b, at);
      if (low >= 0xDC00 && low < 0xE000) {
        at += 2;
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      }
    }
    AppendUtf8(out, unit);
  }
  return out;
}

// Rounds up to the next multiple of 4: 7 becomes 8, and 8 stays 8.
size_t Align4(size_t at) {
  return (at + 3) & ~size_t{3};
}

// Parses the node at `at` (a 4-aligned offset in `b`); false when it does not fit.
bool ParseNode(const std::string& b, size_t at, size_t limit, TVersionNode& node, int depth) {
  // The depth cap bounds recursion. Six bytes are the header words wLength, wValueLength and
  // wType.
  if (depth > 8 || at + 6 > limit) return false;
  size_t length = Le16(b, at);
  size_t value_length = Le16(b, at + 2);
  node.type = Le16(b, at + 4);
  size_t end = at + length;
  // Rejecting lengths below 6 also guarantees that the child loop advances by at least 6 bytes per
  // child.
  if (length < 6 || end > limit) return false;
  size_t pos = at + 6;
  node.key = Utf16(b, pos, end);
  pos = Align4(pos);
  // Text values count 16-bit units and binary values count bytes, so a wValueLength of 5 with type
  // 1 means 10 bytes.
  size_t value_bytes = node.type == 1 ? value_length * 2 : value_length;
  // A value longer than its node is cut at the node's end instead of failing.
  if (pos + value_bytes > end) value_bytes = pos < end ? end - pos : 0;
  // After Align4, pos can lie past the end of b; std::min keeps substr from throwing.
  node.value = b.substr(std::min(pos, b.size()), value_bytes);
  pos = Align4(pos + value_bytes);
  // Children fill the rest of the node; fewer than 6 remaining bytes count as padding.
  while (pos + 6 <= end) {
    TVersionNode child;
    if (!ParseNode(b, pos, end, child, depth + 1)) return false;
    // The child's length is read again to advance; its successful parse proved the length is at
    // least 6 and fits within end.
    size_t child_length = Le16(b, pos);
    node.children.push_back(std::move(child));
    pos = Align4(pos + child_length);
  }
  return true;
}

// Text values carry their terminating 0 inside the counted units, and Utf16 stops there.
std::string TextValue(const std::string& value) {
  size_t at = 0;
  return Utf16(value, at, value.size());
}

}  // namespace

// /proc/self/exe is the Linux link to the running program's own file.
TVerInfoRes::TVerInfoRes() : TVerInfoRes(std::string("/proc/self/exe")) {}

// The order matters because the later two steps use state set by LoadVersionInfo. An exception
// from any step leaves no object.
TVerInfoRes::TVerInfoRes(const std::string& file_name) : file_name_(file_name) {
  LoadVersionInfo();
  LoadFixedInfo();
  LoadFlags();
}

void TVerInfoRes::LoadVersionInfo() {
  // ELF is tried first; the PE reader runs only when ElfSection returns nullopt.
  if (auto section = ElfSection(file_name_)) {
    raw_ = std::move(*section);
  } else if (auto resource = TPEFile(file_name_).VersionResource()) {
    raw_ = std::move(*resource);
    is_pe_ = true;
  }
  if (raw_.empty()) throw ENoVerInfoError("No Version Info Available.");
  if (!is_pe_) {
    // The text ends at the first NUL byte, or at the end of raw_ if there is none.
    size_t end = raw_.find('\0');
    std::string_view text(raw_.data(), end == std::string::npos ? raw_.size() : end);
    size_t start = 0;
    while (start < text.size()) {
      size_t eol = text.find('\n', start);
      std::string_view line =
          text.substr(start, eol == std::string_view::npos ? std::string_view::npos : eol - start);
      // A last line without a newline still counts; the loop ends once start reaches the text's
      // size.
      start = eol == std::string_view::npos ? text.size() : eol + 1;
      line = TrimSpaces(line);
      if (line.empty()) continue;
      size_t eq = line.find('=');
      // A line without "=" fails the whole block. A repeated name overwrites the earlier value
      // here, whereas the PE path's emplace keeps the first.
      if (eq == std::string_view::npos) throw EVerInfoError("Cannot obtain version info.");
      strings_[std::string(TrimSpaces(line.substr(0, eq)))] =
          std::string(TrimSpaces(line.substr(eq + 1)));
    }
    auto translation = strings_.find("Translation");
    // The value must be exactly eight hex digits: "12345678" gives language 0x1234 and code page
    // 0x5678.
    if (translation != strings_.end() && translation->second.size() == 8) {
      unsigned value = 0;
      if (std::sscanf(translation->second.c_str(), "%8x", &value) == 1) {
        language_ = static_cast<uint16_t>(value >> 16);
        code_page_ = static_cast<uint16_t>(value);
        has_translation_ = true;
      }
    }
    auto mask = strings_.find("FileFlagsMask");
    if (mask != strings_.end()) {
      auto flags = strings_.find("FileFlags");
      // A value that TextToInt64 cannot read counts as 0. FileFlagsMask alone sets has_fixed_; a
      // missing FileFlags counts as 0.
      file_flags_mask_ = static_cast<uint32_t>(TextToInt64(mask->second).value_or(0));
      file_flags_ = flags == strings_.end()
                        ? 0
                        : static_cast<uint32_t>(TextToInt64(flags->second).value_or(0));
      has_fixed_ = true;
    }
  } else {
    TVersionNode root;
    if (!ParseNode(raw_, 0, raw_.size(), root, 0) || root.key != "VS_VERSION_INFO")
      throw EVerInfoError("Cannot obtain version info.");
    // Fixed information counts only when it is at least 52 bytes long and starts with the
    // signature.
    if (root.value.size() >= kFixedInfoSize && Le32(root.value, 0) == kFixedSignature) {
      file_flags_mask_ = Le32(root.value, 24);
      file_flags_ = Le32(root.value, 28);
      has_fixed_ = true;
    }
    // Each VarFileInfo takes its first Translation; a later VarFileInfo with one overwrites an
    // earlier one.
    for (const TVersionNode& info : root.children) {
      if (info.key != "VarFileInfo") continue;
      for (const TVersionNode& var : info.children) {
        if (var.key == "Translation" && var.value.size() >= 4) {
          language_ = Le16(var.value, 0);
          code_page_ = Le16(var.value, 2);
          has_translation_ = true;
          break;
        }
      }
    }
    if (has_translation_) {
      char wanted[9];
      // Nine bytes hold eight hex digits and the terminating zero; language 0x1234 with code page
      // 0x5678 gives "12345678".
      std::snprintf(wanted, sizeof wanted, "%04x%04x", language_, code_page_);
      for (const TVersionNode& info : root.children) {
        if (info.key != "StringFileInfo") continue;
        for (const TVersionNode& table : info.children) {
          // The comparison ignores case because wanted is lowercase hex. When several tables
          // match, emplace keeps the first value of each key.
          if (!EqualsIgnoreCase(table.key, wanted)) continue;
          for (const TVersionNode& entry : table.children)
            strings_.emplace(entry.key, TextValue(entry.value));
        }
      }
    }
  }
  // Both forms end here, so a block without a translation fails whether it is ELF or PE.
  if (!has_translation_) throw EVerInfoError("No language info.");
}

void TVerInfoRes::LoadFixedInfo() {
  if (!has_fixed_) throw eNoFixeVerInfo("No fixed file info");
}

void TVerInfoRes::LoadFlags() {
  // The bits are VS_FF_DEBUG 1, PRERELEASE 2, PRIVATEBUILD 8 and SPECIALBUILD 32, taken only where
  // the mask allows. For example, flags 0x23 with mask 0x3F give "Pre-release", "Special build",
  // "Debug", in that order.
  uint32_t f = file_flags_ & file_flags_mask_;
  if (f & 2) flags_.push_back("Pre-release");
  if (f & 8) flags_.push_back("Private build");
  if (f & 32) flags_.push_back("Special build");
  if (f & 1) flags_.push_back("Debug");
}

std::string TVerInfoRes::GetVersionString(uint8_t index) const {
  if (index >= kVersionKeys.size()) return std::string();
  auto found = strings_.find(kVersionKeys[index]);
  return found == strings_.end() ? std::string() : found->second;
}

std::string FileVersionOrZero(const std::string& file_name) {
  try {
    std::string version = TVerInfoRes(file_name).GetVersionString(2);
    return version.empty() ? "0.0.0.0" : version;
  } catch (const Exception&) {
    return "0.0.0.0";
  }
}
