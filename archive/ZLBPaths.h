// File names between this system and the archive: folders are stored in Windows form
// ("/data/sub/" as "\data\sub\"), a stored backslash is a folder separator on extraction, and
// no stored name or folder may lead outside the destination folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zlbpath {

// The file's own name: everything after the last "/".
std::string FileNamePart(std::string_view file_name);
// The folder part: everything up to and including the last "/", or "" without one.
std::string FolderPart(std::string_view file_name);
// A folder or file name in the stored form: every "/" becomes "\".
std::string ToStored(std::string_view name);
// Lower-cases the letters A-Z only.
std::string LowerAZ(std::string_view text);

// A stored name is safe to extract when it is a single, ordinary file name: not empty, not "."
// or "..", without "/", "\" or NUL bytes.
bool IsSafeName(std::string_view name);
// A stored folder is safe when none of its parts is "..", it holds no NUL byte and it does not
// start with a drive ("C:"). A leading separator is relative to the destination.
bool IsSafeFolder(std::string_view folder);

// The folder an entry is written to, as the events and messages name it: DestDir (the current
// folder when empty), a separator and the stored folder, with backslashes as separators, doubled
// separators collapsed and one trailing separator dropped. The separator keeps a stored folder
// without a leading one inside DestDir ("dest" + "data\" is "dest/data", not "destdata").
std::string TargetFolder(std::string_view dest_dir, std::string_view stored_folder);
// The parts of a safe stored folder, outermost first: split at "/" and "\", without empty parts
// and ".".
std::vector<std::string> FolderParts(std::string_view stored_folder);

// Stored text made safe to show on a terminal: every byte of a control character (U+0000-U+001F,
// U+007F-U+009F) and every byte that is not part of valid UTF-8 (an ANSI name's accented letter,
// a lone 0x9b) becomes "\xNN" with two lower-case hexadecimal digits; the rest stays.
std::string Printable(std::string_view text);

}  // namespace zlbpath
