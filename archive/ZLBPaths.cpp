#include "archive/ZLBPaths.h"

#include <cstdint>

namespace zlbpath {

std::string FileNamePart(std::string_view FileName) {
  const size_t slash = FileName.rfind('/');
  return std::string(slash == std::string_view::npos ? FileName : FileName.substr(slash + 1));
}

std::string FolderPart(std::string_view FileName) {
  const size_t slash = FileName.rfind('/');
  return slash == std::string_view::npos ? std::string()
                                         : std::string(FileName.substr(0, slash + 1));
}

std::string ToStored(std::string_view Name) {
  std::string out(Name);
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

std::string LowerAZ(std::string_view Text) {
  std::string out(Text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool IsSafeName(std::string_view Name) {
  if (Name.empty() || Name == "." || Name == "..") return false;
  return Name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

bool IsSafeFolder(std::string_view Folder) {
  if (Folder.find('\0') != std::string_view::npos) return false;
  if (Folder.size() >= 2 && Folder[1] == ':' &&
      ((Folder[0] >= 'A' && Folder[0] <= 'Z') || (Folder[0] >= 'a' && Folder[0] <= 'z'))) {
    return false;
  }
  size_t start = 0;
  while (start <= Folder.size()) {
    size_t end = Folder.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = Folder.size();
    if (Folder.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

std::string TargetFolder(std::string_view DestDir, std::string_view StoredFolder) {
  std::string text(DestDir.empty() ? std::string_view(".") : DestDir);
  text += '/';
  text += StoredFolder;
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\') c = '/';
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

std::vector<std::string> FolderParts(std::string_view StoredFolder) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= StoredFolder.size()) {
    size_t end = StoredFolder.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = StoredFolder.size();
    const std::string_view part = StoredFolder.substr(start, end - start);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = end + 1;
  }
  return parts;
}

namespace {

// The length of the UTF-8 sequence at the start of Text, 0 when it is not a valid one (a stray
// or missing continuation byte, an overlong form, a surrogate or a code point above U+10FFFF).
// CodePoint receives the character.
size_t Utf8Length(std::string_view Text, uint32_t& CodePoint) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(Text[i]); };
  const unsigned char lead = byte(0);
  size_t length = 0;
  uint32_t min = 0;
  if (lead < 0x80) {
    CodePoint = lead;
    return 1;
  } else if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2, min = 0x80, CodePoint = lead & 0x1f;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3, min = 0x800, CodePoint = lead & 0x0f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4, min = 0x10000, CodePoint = lead & 0x07;
  } else {
    return 0;
  }
  if (Text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xc0) != 0x80) return 0;
    CodePoint = CodePoint << 6 | (byte(i) & 0x3f);
  }
  if (CodePoint < min || CodePoint > 0x10ffff || (CodePoint >= 0xd800 && CodePoint <= 0xdfff)) {
    return 0;
  }
  return length;
}

}  // namespace

std::string Printable(std::string_view Text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(Text.size());
  const auto escape = [&](std::string_view Bytes) {
    for (const char c : Bytes) {
      const auto u = static_cast<unsigned char>(c);
      out += "\\x";
      out += kDigits[u >> 4];
      out += kDigits[u & 0xf];
    }
  };
  for (size_t at = 0; at < Text.size();) {
    uint32_t code = 0;
    const size_t length = Utf8Length(Text.substr(at), code);
    if (length == 0) {
      escape(Text.substr(at, 1));
      at += 1;
      continue;
    }
    const bool control = code < 0x20 || (code >= 0x7f && code <= 0x9f);
    if (control) {
      escape(Text.substr(at, length));
    } else {
      out += Text.substr(at, length);
    }
    at += length;
  }
  return out;
}

}  // namespace zlbpath
