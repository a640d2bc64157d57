// Where files live: the user's configuration and data folders (XDG), the temporary folder, path
// joining, folder creation, file lookup without regard to case, and new temporary files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// $XDG_CONFIG_HOME when set to an absolute path, else $HOME/.config.
std::string ConfigHome();
// $XDG_DATA_HOME when set to an absolute path, else $HOME/.local/share.
std::string DataHome();
// $TMPDIR when set to an absolute path, else /tmp.
std::string TempFolder();

// `folder` and `name` with one "/" between them; `name` alone when `folder` is empty.
std::string JoinPath(std::string_view folder, std::string_view name);
// The folder that holds `path`: "." for a bare name, "/" for an entry of the root.
std::string ParentFolder(std::string_view path);
bool FileExists(const std::string& path);       // a file or a link to one
bool DirectoryExists(const std::string& path);  // a folder or a link to one
// Creates the folder and any missing parents; EFCreateError "Cannot create folder \"%s\". %s".
void ForceDirectories(const std::string& path);

// The path of the entry of `folder` named `name`: the exact name when it exists, else the first
// entry whose name equals it ignoring ASCII case (names the Windows programs wrote in capitals);
// nullopt when there is none or the folder cannot be read.
std::optional<std::string> FindFileIgnoringCase(const std::string& folder, std::string_view name);

// Creates a new empty file, readable only by the user, named `prefix` plus a unique part in
// `folder` (default: TempFolder) and returns its path; EFCreateError when it cannot.
std::string CreateTempFile(std::string_view prefix, const std::string& folder = TempFolder());
// The same for a new folder.
std::string CreateTempFolder(std::string_view prefix, const std::string& folder = TempFolder());
