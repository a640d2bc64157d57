// The message texts of the archive component, formatted with the platform's Format.
#pragma once

#include <string_view>

namespace zlbmsg {

inline constexpr std::string_view kArchiveNotFound = "Archive file not found";
// %s takes the name of the file.
inline constexpr std::string_view kUnableToOpen = "Unable to open file (%s)";
inline constexpr std::string_view kCorrupted = "The archive file appears to be corrupted";
inline constexpr std::string_view kUnableToReadList = "Unable to read archive file list";
inline constexpr std::string_view kNoArchive = "No archive is currently open";
inline constexpr std::string_view kIndexOutOfBounds = "Index out of bounds";
inline constexpr std::string_view kUnableToCreatePath = "Unable to create destination path";
// %d is the 0-based entry index, as EZLBCorruptEntry fills it.
inline constexpr std::string_view kFileCorrupt = "File (%d) is corrupt";
inline constexpr std::string_view kFileExists = "File already exists";
inline constexpr std::string_view kAlreadyInArchive = "%s already exists in the archive";
// Two placeholders in order: the entry's index, then a name.
inline constexpr std::string_view kUnsafeName =
    "File (%d) would be written outside the destination folder (%s)";
// Two placeholders in order: the entry's index, then a name.
inline constexpr std::string_view kThroughLink =
    "File (%d) would be written through a symbolic link (%s)";
inline constexpr std::string_view kUnableToCreate = "Unable to create file (%s)";
// Used when something other than a regular file stands at the name.
inline constexpr std::string_view kNotAFile =
    "Unable to create file (%s): a folder, pipe or device has that name";
// Refuses to let extraction replace the archive it is reading from.
inline constexpr std::string_view kIsTheArchive =
    "Unable to create file (%s): it is the archive being extracted";
inline constexpr std::string_view kUnableToWrite = "Unable to write file (%s)";
inline constexpr std::string_view kTooLarge = "File is too large for the archive (%s)";
// Two placeholders in order: the largest number of files, then a name.
inline constexpr std::string_view kArchiveFull = "The archive cannot hold more than %d files (%s)";
inline constexpr std::string_view kNoTempFile = "Unable to create a temporary file";
inline constexpr std::string_view kBusy = "The archive is busy with another operation";

}  // namespace zlbmsg
