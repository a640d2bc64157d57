/*
 * Converts between local file names and the archive's stored names, and judges stored names before
 * extraction. It splits names at the last "/", swaps "/" for "\", rejects names and folders that
 * could lead outside the destination, splits a folder into its parts, and escapes stored text for
 * display. Only ASCII separators and letters are examined, so bytes of other encodings pass
 * through unchanged everywhere except Printable, which decodes UTF-8 to find control characters
 * and invalid bytes.
 */
#include "archive/ZLBPaths.h"

#include <cstdint>

namespace zlbpath {

std::string FileNamePart(std::string_view file_name) {
  // Without a "/", the whole name is the file name; "a/b/c.txt" gives "c.txt" and "dir/" gives "".
  const size_t slash = file_name.rfind('/');
  return std::string(slash == std::string_view::npos ? file_name : file_name.substr(slash + 1));
}

std::string FolderPart(std::string_view file_name) {
  const size_t slash = file_name.rfind('/');
  // The slash is kept, so "a/b/c.txt" gives "a/b/".
  return slash == std::string_view::npos ? std::string()
                                         : std::string(file_name.substr(0, slash + 1));
}

std::string ToStored(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

std::string LowerAZ(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Bytes outside A-Z, non-ASCII bytes included, are left unchanged, so the result does not
    // depend on the locale.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool IsSafeName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The explicit length 3 puts the NUL byte into the set; a plain literal would end before it.
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

bool IsSafeFolder(std::string_view folder) {
  if (folder.find('\0') != std::string_view::npos) return false;
  // A letter followed by a colon at the start ("C:" or "c:") is refused as a drive, even with no
  // separator after it.
  if (folder.size() >= 2 && folder[1] == ':' &&
      ((folder[0] >= 'A' && folder[0] <= 'Z') || (folder[0] >= 'a' && folder[0] <= 'z'))) {
    return false;
  }
  size_t start = 0;
  // Using <= lets the part after the last separator be checked too; e.g. "\a\..\" yields "", "a",
  // "..", "" and fails on "..".
  while (start <= folder.size()) {
    size_t end = folder.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = folder.size();
    if (folder.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

std::string TargetFolder(std::string_view dest_dir, std::string_view stored_folder) {
  // An empty destination becomes ".", so the result stays relative.
  std::string text(dest_dir.empty() ? std::string_view(".") : dest_dir);
  text += '/';
  text += stored_folder;
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\') c = '/';
    // Collapses runs of separators; e.g. "dest" with "\data\\sub\" becomes "dest/data/sub/", then
    // "dest/data/sub" once the trailing one is dropped.
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  // size > 1 keeps a lone "/" as it is.
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

std::vector<std::string> FolderParts(std::string_view stored_folder) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= stored_folder.size()) {
    size_t end = stored_folder.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = stored_folder.size();
    const std::string_view part = stored_folder.substr(start, end - start);
    // Empty parts from leading, trailing or doubled separators are dropped, and so is "."; e.g.
    // "\data\.\sub\" gives {"data","sub"}. ".." is kept, so IsSafeFolder must pass first.
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = end + 1;
  }
  return parts;
}

namespace {

// The length of the UTF-8 sequence at the start of Text, 0 when it is not a valid one (a stray
// or missing continuation byte, an overlong form, a surrogate or a code point above U+10FFFF).
// CodePoint receives the character.
size_t Utf8Length(std::string_view text, uint32_t& code_point) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  size_t length = 0;
  uint32_t min = 0;
  // An ASCII byte is one character and needs no further checks.
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  } else if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2, min = 0x80, code_point = lead & 0x1f;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3, min = 0x800, code_point = lead & 0x0f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4, min = 0x10000, code_point = lead & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of Text is invalid.
  if (text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xc0) != 0x80) return 0;
    code_point = code_point << 6 | (byte(i) & 0x3f);
  }
  // min rejects overlong forms, e.g. E0 80 80 decodes to 0, below 0x800; the surrogates U+D800 to
  // U+DFFF are not characters in UTF-8.
  if (code_point < min || code_point > 0x10ffff || (code_point >= 0xd800 && code_point <= 0xdfff)) {
    return 0;
  }
  return length;
}

}  // namespace

std::string Printable(std::string_view text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  const auto escape = [&](std::string_view bytes) {
    for (const char c : bytes) {
      const auto u = static_cast<unsigned char>(c);
      out += "\\x";
      out += kDigits[u >> 4];
      out += kDigits[u & 0xf];
    }
  };
  for (size_t at = 0; at < text.size();) {
    uint32_t code = 0;
    const size_t length = Utf8Length(text.substr(at), code);
    // An invalid byte is escaped alone and decoding resumes at the next byte, so one bad lead byte
    // does not swallow the valid characters after it.
    if (length == 0) {
      escape(text.substr(at, 1));
      at += 1;
      continue;
    }
    // C0 controls, DEL and the C1 range; a C1 character is two bytes in UTF-8 and both are
    // escaped, e.g. U+009B becomes \xc2\x9b.
    const bool control = code < 0x20 || (code >= 0x7f && code <= 0x9f);
    if (control) {
      escape(text.substr(at, length));
    } else {
      out += text.substr(at, length);
    }
    at += length;
  }
  return out;
}

}  // namespace zlbpath
