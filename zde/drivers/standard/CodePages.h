// CodePages: the character sets of desktop table files. A dBASE file names its code page by a
// byte of its header, a Paradox file by its DOS code page number; each maps to the symbolic
// name of the engine's language driver and to the character set its texts are stored in.
// Texts inside the engine are UTF-8; they are converted on reading and writing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zde::standard {

struct TCodePage {
  std::uint8_t dbase_id = 0;        // the dBASE header byte, 0 when dBASE has none for it
  int code_page = 0;                // the Windows or DOS code page number
  const char* dbase_driver = "";    // symbolic language driver name of a dBASE table
  const char* paradox_driver = "";  // symbolic language driver name of a Paradox table
  const char* charset = "";         // the iconv name of its character set
};

// The code page of a dBASE header byte; the Windows Latin-1 page for 0 and unknown bytes.
const TCodePage& CodePageOfDbaseId(std::uint8_t id);
// The code page of a Paradox file's code page number; Windows Latin-1 for unknown numbers.
const TCodePage& CodePageOfNumber(int code_page);
// The code page a language driver name (either table kind's, ignoring case) stands for;
// Windows Latin-1 for an empty or unknown name.
const TCodePage& CodePageOfDriver(std::string_view name);

// Stored bytes to UTF-8; bytes the character set does not define become U+FFFD.
std::string ToUtf8(std::string_view stored, const TCodePage& page);
// UTF-8 to stored bytes; characters the page lacks become '?'.
std::string FromUtf8(std::string_view text, const TCodePage& page);

}  // namespace zde::standard
