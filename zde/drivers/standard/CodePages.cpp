// The code page table of the desktop tables and the conversions through iconv.
#include "zde/drivers/standard/CodePages.h"

#include <iconv.h>

#include <cerrno>
#include <iterator>

#include "platform/Numbers.h"

namespace zde::standard {
namespace {

// The first entry is the default.
const TCodePage kPages[] = {
    {0x03, 1252, "DBWINUS0", "ANSIINTL", "CP1252"}, {0x57, 1252, "DBWINWE0", "ANSIINTL", "CP1252"},
    {0x01, 437, "DB437US0", "intl", "CP437"},       {0x02, 850, "DB850US0", "intl850", "CP850"},
    {0x64, 852, "DB852CZ0", "czech", "CP852"},      {0x65, 866, "DB866RU0", "cyrr", "CP866"},
    {0x66, 865, "DB865NO0", "nordan", "CP865"},     {0x67, 861, "DB861IS0", "iceland", "CP861"},
    {0x6A, 737, "DB737GR0", "greek", "CP737"},      {0x6B, 857, "DB857TR0", "turk", "CP857"},
    {0xC8, 1250, "DBWINCE0", "ANSIEE", "CP1250"},   {0xC9, 1251, "DBWINCY0", "ANSICYR", "CP1251"},
    {0xCB, 1253, "DBWINGR0", "ANSIGR", "CP1253"},   {0xCA, 1254, "DBWINTR0", "ANSITURK", "CP1254"},
};

// Converts through iconv in rounds of at most 256 output bytes. Each round appends whatever iconv
// produced before it stopped. When iconv rejects a byte, the code appends the replacement text
// `bad` and steps over one input byte, then goes on with the rest.
std::string Convert(std::string_view in, const char* to, const char* from, const char* bad) {
  iconv_t cd = iconv_open(to, from);
  // When iconv cannot open the pair of character sets, the text is returned exactly as given,
  // without conversion.
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
  std::string out;
  out.reserve(in.size() * 2);
  char buffer[256];
  char* src = const_cast<char*>(in.data());
  size_t left = in.size();
  while (left > 0) {
    char* dst = buffer;
    size_t room = sizeof buffer;
    // iconv moves src, left, dst and room forward past what it converted, so the next round
    // resumes where this one stopped.
    size_t r = iconv(cd, &src, &left, &dst, &room);
    out.append(buffer, static_cast<size_t>(dst - buffer));
    if (r == static_cast<size_t>(-1)) {
      // E2BIG only means the 256-byte buffer filled up. Its bytes were already appended above, so
      // the loop just runs again.
      if (errno == E2BIG) continue;
      out += bad;  // a byte or character the other side lacks
      ++src;
      --left;
      // If the input is UTF-8, the continuation bytes (10xxxxxx) that follow the rejected byte are
      // skipped too. Example: the stray bytes 0x82 0x83 produce one "?" rather than two.
      if (errno == EILSEQ || errno == EINVAL) {
        // Skip the rest of a broken UTF-8 sequence on the way in.
        while (left > 0 && (static_cast<unsigned char>(*src) & 0xC0) == 0x80 &&
               std::string_view(from) == "UTF-8") {
          ++src;
          --left;
        }
      }
    }
  }
  // Resets the conversion state before the descriptor is closed.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  iconv_close(cd);
  return out;
}

// Lets ToUtf8 and FromUtf8 return the text untouched, without calling iconv, when every byte is
// below 0x80.
bool IsAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

// This lookup and the two below scan kPages in order and return the first match, falling back to
// kPages[0]. Code page 1252 appears under both 0x03 and 0x57, so a lookup by number or driver name
// always yields the 0x03 entry.
const TCodePage& CodePageOfDbaseId(std::uint8_t id) {
  for (const TCodePage& p : kPages)
    if (p.dbase_id == id) return p;
  return kPages[0];
}

const TCodePage& CodePageOfNumber(int code_page) {
  for (const TCodePage& p : kPages)
    if (p.code_page == code_page) return p;
  return kPages[0];
}

const TCodePage& CodePageOfDriver(std::string_view name) {
  for (const TCodePage& p : kPages)
    if (EqualsIgnoreCase(p.dbase_driver, name) || EqualsIgnoreCase(p.paradox_driver, name))
      return p;
  return kPages[0];
}

std::string ToUtf8(std::string_view stored, const TCodePage& page) {
  if (IsAscii(stored)) return std::string(stored);
  // "\xEF\xBF\xBD" is U+FFFD encoded in UTF-8.
  return Convert(stored, "UTF-8", page.charset, "\xEF\xBF\xBD");
}

std::string FromUtf8(std::string_view text, const TCodePage& page) {
  if (IsAscii(text)) return std::string(text);
  // Characters that cannot be converted become '?', one per rejected character.
  return Convert(text, page.charset, "UTF-8", "?");
}

}  // namespace zde::standard
