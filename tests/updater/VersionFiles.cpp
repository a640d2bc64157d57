/*
 * Builds program files with a version block for the updater tests. WriteElfWithVersion uses libelf
 * to write a relocatable ELF object with a ".kvlversion" section holding the given text.
 * WritePEWithVersion lays out a one-section PE32 file by hand. Node builds each length-prefixed,
 * 4-byte-aligned record of the version resource, and WritePEWithVersion nests them, then places
 * the result behind a three-level resource directory. Put16 and Put32 write little-endian values
 * into strings that already have their final size, so every offset passed to them must already lie
 * inside the string.
 */
#include "tests/updater/VersionFiles.h"

#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

#include "platform/Files.h"

// Any other libelf call needs elf_version first. The file is opened before elf_begin so that
// elf_update can write to the descriptor.
void WriteElfWithVersion(const std::string& path, const std::string& lines) {
  if (elf_version(EV_CURRENT) == EV_NONE) throw std::runtime_error("libelf");
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0755);
  if (fd < 0) throw std::runtime_error("cannot create " + path);
  Elf* elf = elf_begin(fd, ELF_C_WRITE, nullptr);
  Elf64_Ehdr* header = elf64_newehdr(elf);
  header->e_ident[EI_DATA] = ELFDATA2LSB;
  header->e_machine = EM_X86_64;
  header->e_type = ET_REL;
  header->e_version = EV_CURRENT;

  // Section-name string table: offset 1 starts ".kvlversion" (11 characters) and offset 13 starts
  // ".shstrtab". sizeof also counts the implicit final NUL, so the table is 23 bytes.
  static const char kNames[] = "\0.kvlversion\0.shstrtab";
  // The text gets a terminating NUL byte inside the section.
  std::string block = lines + std::string(1, '\0');
  Elf_Scn* section = elf_newscn(elf);
  Elf_Data* data = elf_newdata(section);
  data->d_align = 1;
  // d_buf points into the local block, which stays alive until elf_update below has written it.
  data->d_buf = block.data();
  data->d_size = block.size();
  data->d_type = ELF_T_BYTE;
  data->d_version = EV_CURRENT;
  Elf64_Shdr* section_header = elf64_getshdr(section);
  section_header->sh_name = 1;
  section_header->sh_type = SHT_PROGBITS;
  section_header->sh_flags = SHF_ALLOC;

  Elf_Scn* names = elf_newscn(elf);
  Elf_Data* names_data = elf_newdata(names);
  names_data->d_align = 1;
  names_data->d_buf = const_cast<char*>(kNames);
  names_data->d_size = sizeof kNames;
  names_data->d_type = ELF_T_BYTE;
  names_data->d_version = EV_CURRENT;
  Elf64_Shdr* names_header = elf64_getshdr(names);
  names_header->sh_name = 13;
  names_header->sh_type = SHT_STRTAB;
  // The file header must name the string table's section index, or the section names cannot be
  // resolved.
  header->e_shstrndx = static_cast<Elf64_Half>(elf_ndxscn(names));

  // elf_update lays out and writes the file. Its result is kept so that elf_end and close run
  // before any exception is thrown.
  bool written = elf_update(elf, ELF_C_WRITE) >= 0;
  elf_end(elf);
  ::close(fd);
  if (!written) throw std::runtime_error(std::string("elf_update: ") + elf_errmsg(-1));
}

// FileFlags=0 under mask 63 gives an empty flag list. Translation packs language 0413 and code
// page 04E4 into one value.
std::string VersionLines(int level, const std::string& version) {
  return "Translation=041304E4\nFileFlagsMask=63\nFileFlags=0\nCompanyName=Kavelon\n"
         "FileVersion=" +
         version + "\nIntegerVersion=" + std::to_string(level) + "\n";
}

namespace {

// Low byte first: Put16(b, 0, 0x1234) stores 0x34 and then 0x12.
void Put16(std::string& b, size_t at, uint32_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>(v >> 8 & 0xFF);
}

// The low half is written first, so the 32 bits land in little-endian order.
void Put32(std::string& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

// Widens each ASCII byte to two bytes and appends a two-byte terminator, so "ab" becomes 6 bytes.
std::string Utf16(const std::string& ascii) {
  std::string out;
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  out += std::string(2, '\0');
  return out;
}

void Pad4(std::string& b) {
  while (b.size() % 4) b += '\0';
}

// The 6-byte header (total length, value length, type) is filled in last, so that the length
// covers the key, the value, the children and the padding. For example, Node("Translation", 0,
// pair, 4, {}) is 6 + 24 bytes of key = 30, padded to 32, plus 4 bytes of value = 36.
std::string Node(const std::string& key, uint16_t type, const std::string& value,
                 uint16_t value_length, const std::vector<std::string>& children) {
  std::string b(6, '\0');
  b += Utf16(key);
  Pad4(b);
  b += value;
  Pad4(b);
  for (const std::string& child : children) {
    b += child;
    Pad4(b);
  }
  Put16(b, 0, static_cast<uint32_t>(b.size()));
  Put16(b, 2, value_length);
  Put16(b, 4, type);
  return b;
}

}  // namespace

void WritePEWithVersion(const std::string& path, const TPEVersion& version) {
  std::vector<std::string> strings;
  for (const auto& [key, value] : version.strings)
    strings.push_back(Node(key, 1, Utf16(value), static_cast<uint16_t>(value.size() + 1), {}));
  // Eight lowercase hex digits plus a NUL: language 0x0413 with code page 0x04E4 gives "041304e4".
  char table_key[9];
  std::snprintf(table_key, sizeof table_key, "%04x%04x", version.language, version.code_page);
  std::vector<std::string> children;
  children.push_back(Node("StringFileInfo", 1, "", 0, {Node(table_key, 1, "", 0, strings)}));
  if (version.translation) {
    std::string pair(4, '\0');
    Put16(pair, 0, version.language);
    Put16(pair, 2, version.code_page);
    children.push_back(Node("VarFileInfo", 1, "", 0, {Node("Translation", 0, pair, 4, {})}));
  }
  std::string fixed;
  if (version.fixed) {
    // A 52-byte fixed block. Only the signature, the structure version, the flags mask (offset 24)
    // and the flags (offset 28) are set; the version numbers stay zero.
    fixed.assign(52, '\0');
    Put32(fixed, 0, 0xFEEF04BD);
    Put32(fixed, 4, 0x10000);
    Put32(fixed, 24, 0x3F);
    Put32(fixed, 28, version.flags);
  }
  std::string info =
      Node("VS_VERSION_INFO", 0, fixed, static_cast<uint16_t>(fixed.size()), children);

  const uint32_t rva = 0x1000;
  const uint32_t raw = 0x200;
  // Three directories of 0x18 bytes each (a 16-byte header plus one 8-byte entry) at 0x00, 0x18
  // and 0x30, then the 16-byte data entry at 0x48. The version block starts at 0x58.
  std::string rsrc(0x58, '\0');
  // Type, name and language directories, one entry each, then the data entry.
  Put16(rsrc, 0x00 + 14, 1);
  // Type ID 16 for the version resource. The high bit on the entry's offset marks a subdirectory.
  Put32(rsrc, 0x10, 16);
  Put32(rsrc, 0x14, 0x80000000u | 0x18);
  Put16(rsrc, 0x18 + 14, 1);
  Put32(rsrc, 0x28, 1);
  Put32(rsrc, 0x2C, 0x80000000u | 0x30);
  Put16(rsrc, 0x30 + 14, 1);
  // This language ID is fixed and does not follow version.language.
  Put32(rsrc, 0x40, 0x0413);
  // Without the high bit, this offset points at the data entry rather than a directory.
  Put32(rsrc, 0x44, 0x48);
  // The data entry gives an RVA: the block sits 0x58 bytes into the section, which is mapped at
  // rva.
  Put32(rsrc, 0x48, rva + 0x58);
  Put32(rsrc, 0x4C, static_cast<uint32_t>(info.size()));
  rsrc += info;

  std::string file(raw, '\0');
  file[0] = 'M';
  file[1] = 'Z';
  // e_lfanew at 0x3C points to the "PE\0\0" signature at 0x40. The 20-byte COFF header follows at
  // 0x44, so the optional header starts at 0x58.
  Put32(file, 0x3C, 0x40);
  file.replace(0x40, 4, std::string("PE\0\0", 4));
  Put16(file, 0x44, 0x14C);
  Put16(file, 0x46, 1);
  Put16(file, 0x54, 224);
  const size_t optional = 0x58;
  Put16(file, optional, 0x10B);
  Put32(file, optional + 92, 16);
  // Data directories start 96 bytes into the PE32 optional header. Entry 2, 8 bytes each, is the
  // resource directory.
  Put32(file, optional + 96 + 2 * 8, rva);
  Put32(file, optional + 96 + 2 * 8 + 4, static_cast<uint32_t>(rsrc.size()));
  // The single section header starts at 0x58 + 224 = 0x138 and is 40 bytes long.
  const size_t section = optional + 224;
  file.replace(section, 5, ".rsrc");
  Put32(file, section + 8, static_cast<uint32_t>(rsrc.size()));
  Put32(file, section + 12, rva);
  Put32(file, section + 16, static_cast<uint32_t>(rsrc.size()));
  Put32(file, section + 20, raw);
  // The headers are padded to exactly raw (0x200) bytes, so the resource section begins at its
  // stated raw offset.
  WriteFileBytes(path, file + rsrc);
}
