// TUpdater: working through the instruction file and its commands.
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <memory>

#include "archive/ZLIBArchive.h"
#include "platform/Folders.h"
#include "platform/Numbers.h"
#include "updater/Instructionfile.h"
#include "updater/Launch.h"
#include "updater/Textnum.h"
#include "updater/Updater.h"
#include "updater/VerInfoX.h"

namespace {

// Marks an entry that carries no counter, both in parsing and in TFetch.
constexpr int kNoCounter = -1;

// A value that is all digits (with an optional sign) but does not fit a counter.
bool IsOverlongNumber(std::string_view text) {
  // Examples: "99999999999" is true, and so is "-1", since it would read as kNoCounter. "12",
  // "1.2" and "" are false.
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return !DecimalInt(text) || IntOrDefault(text, kNoCounter) == kNoCounter;
}

int Counter(std::string_view text, const std::string& key) {
  if (IsOverlongNumber(text))
    throw EInstructionError("De teller \"" + std::string(text) + "\" van " + key +
                            " is geen geldig getal");
  // "12" gives 12 and "abc" or "" give kNoCounter; an all-digit value that doesn't fit, or "-1",
  // raises instead of passing as no counter.
  return IntOrDefault(text, kNoCounter);
}

// The archive that carries `name`: its name up to and including the last "." and "zlb".
std::string ArchiveOf(const std::string& name) {
  size_t dot = name.rfind('.');
  // "prog.exe" gives "prog.zlb"; a name without "." gives just "zlb".
  return dot == std::string::npos ? "zlb" : name.substr(0, dot + 1) + "zlb";
}

void MakeWritable(const std::string& path) {
  struct stat info;
  // Only a regular file is changed, never a link. The owner's write bit is added and all other
  // mode bits are kept.
  if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
    ::chmod(path.c_str(), (info.st_mode & 07777) | S_IWUSR);
}

bool IsMainProgramFile(const std::string& name) {
  return EqualsIgnoreCase(name, "kvl.exe") || EqualsIgnoreCase(name, "kvlcomp.bpl");
}

}  // namespace

void TUpdater::ProcessInstructions() {
  // Only SelfRenew sets this flag, through a "selfrenew" command.
  close_when_done_ = false;
  std::string instruction_path;
  std::vector<TFetch> fetched;  // downloaded archives not yet unpacked
  try {
    instruction_path = folder_.Resolve(kInstructionFile);
    TInstructionFile instructions(instruction_path);
    const int n = levels_.ExeVersion;
    const std::string level = std::to_string(n);
    std::vector<TFetch> wanted = ProgramFilesToFetch(instructions, n);
    int versie = instructions.ReadInteger("SQL" + level, "VERSIE", 0);
    // Database archives follow the installed level: with DbVersion 3 and VERSIE 5, "4.zlb" and
    // "5.zlb" are fetched. The same applies to UPDATE and "u<i>.zlb".
    for (int i = levels_.DbVersion + 1; i <= versie; ++i)
      wanted.push_back({std::to_string(i) + ".zlb", "", "", "", kNoCounter});
    int update = instructions.ReadInteger("SQL" + level, "UPDATE", 0);
    for (int i = levels_.UpdateLevel + 1; i <= update; ++i)
      wanted.push_back({"u" + std::to_string(i) + ".zlb", "", "", "", kNoCounter});
    // Everything is downloaded before anything is unpacked, so that a download that fails or is
    // stopped leaves the installation as it was.
    for (const TFetch& fetch : wanted) {
      CheckStopped();
      view_.Log("Download " + fetch.archive);
      DownloadSupport(fetch.archive, fetch.url_folder, fetch.sub_folder);
      fetched.push_back(fetch);
    }
    // Each archive leaves fetched only after it is unpacked, so an error leaves just the
    // unpacked-not-yet ones for RemoveFetched to delete.
    while (!fetched.empty()) {
      Install(fetched.front());
      fetched.erase(fetched.begin());
    }
    // Each command is the key of an entry in "CMD<n>", so text after an "=" in the line is not
    // part of it.
    for (const TInstructionEntry& entry : instructions.Section("CMD" + level)) {
      CheckStopped();
      ExecuteCommand(entry.key);
    }
  } catch (const EDownloadStopped& e) {
    RemoveFetched(fetched);
    ::unlink(instruction_path.c_str());
    view_.Log(e.Message());
    return;
  } catch (const std::exception& e) {
    RemoveFetched(fetched);
    // instruction_path is still empty when resolving it threw, and then there is nothing to
    // unlink.
    if (!instruction_path.empty()) ::unlink(instruction_path.c_str());
    view_.Log(e.what());
    view_.Failed(e.what());
    return;
  }
  ::unlink(instruction_path.c_str());
  // After a selfrenew, the window is asked to close instead of finishing with Complete.
  if (close_when_done_) {
    view_.CloseRequested();
    return;
  }
  try {
    Complete();
  } catch (const std::exception& e) {
    view_.Log(e.what());
    view_.Failed(e.what());
  }
}

std::vector<TUpdater::TFetch> TUpdater::ProgramFilesToFetch(const TInstructionFile& instructions,
                                                            int n) const {
  const std::string level = std::to_string(n);
  std::vector<TFetch> wanted;
  for (const TInstructionEntry& entry : instructions.Section("KVL" + level)) {
    size_t split = entry.key.find_last_of("\\/");
    // "sub\a.exe" gives sub_folder "sub\" and name "a.exe"; a key without a separator has an empty
    // sub_folder.
    std::string sub_folder = split == std::string::npos ? "" : entry.key.substr(0, split + 1);
    std::string name = split == std::string::npos ? entry.key : entry.key.substr(split + 1);
    std::string local = folder_.Resolve(entry.key);
    std::string value = entry.has_value ? entry.value : "f";
    bool forced = !value.empty() && value[0] == 't';
    int counter = Counter(forced ? std::string_view(value).substr(1) : value, entry.key);
    bool fetch = forced;
    if (forced || counter != kNoCounter) {
      // A stored counter counts only while the file exists: for a missing file it is 0, so any
      // positive target fetches it.
      int installed = FileExists(local) ? IntOrDefault(we_have_.Values(name), 0) : 0;
      int target = counter == kNoCounter ? 0 : counter;
      fetch = fetch || installed < target;
    } else {
      std::string installed = FileVersionOrZero(local);
      fetch = VersionParts(installed) < VersionParts(value);
    }
    if (fetch) wanted.push_back({ArchiveOf(name), "kvl" + level + "/", sub_folder, name, counter});
  }
  return wanted;
}

void TUpdater::Install(const TFetch& fetch) {
  if (!fetch.name.empty()) {
    // The existing file is made writable before the archive is unpacked over it.
    MakeWritable(folder_.Resolve(fetch.sub_folder + fetch.name));
    if (IsMainProgramFile(fetch.name)) {
      NotifyMainProgram(notify_window1_);
      NotifyMainProgram(notify_window2_);
      // Both notify targets are told, and pending events are processed, before a main program file
      // is replaced.
      view_.ProcessMessages();
    }
  }
  UnpackArchive(fetch.archive, fetch.sub_folder);
  // The counter is stored and shown only after the unpack succeeded, so a failed unpack keeps the
  // old counter and the file is fetched again next time.
  if (fetch.counter != kNoCounter) {
    std::string counter = std::to_string(fetch.counter);
    we_have_.SetValues(fetch.name, counter);
    view_.Inform(fetch.name + " " + counter + " " + counter);
  }
}

void TUpdater::RemoveFetched(const std::vector<TFetch>& fetched) const {
  for (const TFetch& fetch : fetched)
    ::unlink(folder_.Resolve(fetch.sub_folder + fetch.archive).c_str());
}

void TUpdater::Complete() {
  // Only regular ".zlb" files directly in the root are deleted, with the extension compared
  // ignoring case. They are collected first and then removed, so the folder doesn't change while
  // it is being read.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder_.Root().c_str()), ::closedir);
  std::vector<std::string> archives;
  while (dirent* entry = dir ? ::readdir(dir.get()) : nullptr) {
    std::string name = entry->d_name;
    if (name.size() < 4 || !EqualsIgnoreCase(name.substr(name.size() - 4), ".zlb")) continue;
    std::string path = JoinPath(folder_.Root(), name);
    struct stat info;
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) archives.push_back(path);
  }
  for (const std::string& path : archives) ::unlink(path.c_str());
  scripts_->StampUpdateDate();
  ReadVersions();
  if (update_enabled_) {
    view_.ShowUpdatePage();
    view_.Inform("Download is voltooid, start update indien nodig.");
  } else {
    view_.Inform("Hervonder is voltooid.");
    view_.CloseRequested();
  }
}

// A line is "command$argument". A line without "$" raises, which ends the whole run, while a
// refused or unknown command is only logged and the next one runs.
void TUpdater::ExecuteCommand(const std::string& line) {
  size_t dollar = line.find('$');
  if (dollar == std::string::npos) {
    view_.Log("Script-fout: " + line);
    throw EInstructionError("Script-fout: " + line);
  }
  std::string command = line.substr(0, dollar);
  std::string argument(TrimSpaces(std::string_view(line).substr(dollar + 1)));
  view_.ProcessMessages();
  auto refused = [&](const std::string& why) {
    view_.Log("Script-fout: " + line + " (" + why + ")");
  };
  if (command == "selfrenew") {
    SelfRenew(argument);
  } else if (command == "unzip") {
    // IsSafe is checked before Resolve, so an unsafe argument is logged and skipped rather than
    // thrown.
    if (!folder_.IsSafe(argument)) return refused("pad buiten de installatiemap");
    UnpackArchive(argument, "");
  } else if (command == "exec") {
    if (!folder_.IsSafe(argument)) return refused("pad buiten de installatiemap");
    std::string path = folder_.Resolve(argument);
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
      return refused("geen bestand in de installatiemap");
    // Only a program is started: a downloaded file of any other kind is never handed to
    // whatever application the desktop would open it with.
    if (::access(path.c_str(), X_OK) != 0) return refused("geen uitvoerbaar bestand");
    if (!StartDetached(path, {}, folder_.Root())) view_.Log("Kan " + argument + " niet starten.");
  } else if (command == "erasefile") {
    if (!folder_.IsSafe(argument)) return refused("pad buiten de map van Hervonder");
    std::string path = folder_.Resolve(argument);
    struct stat info;
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      MakeWritable(path);
      ::unlink(path.c_str());
    }
  } else if (command == "query") {
    if (!folder_.IsSafe(argument)) return refused("pad buiten de installatiemap");
    scripts_->RunQueryScript(argument);
  } else if (command == "premielijst") {
    if (!folder_.IsSafe(argument)) return refused("pad buiten de installatiemap");
    std::string path = folder_.Resolve(argument);
    if (FileExists(path)) {
      ImportPremiumList(path);
      view_.Log("Premielijst");
    } else {
      view_.Log("Premielijst: " + path + " bestaat niet.");
    }
  } else if (command == "forcedupdate") {
  } else {
    view_.Log("Script-fout: " + line);
  }
}

void TUpdater::UnpackArchive(const std::string& name, const std::string& sub_folder) {
  // The archive is read from sub_folder plus name and unpacked into that same sub_folder; an empty
  // sub_folder means the root.
  std::string path = folder_.Resolve(sub_folder + name);
  view_.Log("Unzip " + path);
  TZLBArchive archive;
  archive.CompressionLevel = fcMaximum;
  archive.CheckCRC = true;
  archive.OpenArchive(path);
  archive.ExtractFiles(folder_.ResolveFolder(sub_folder));
}

void TUpdater::SelfRenew(const std::string& version) {
  std::string own = FileVersionOrZero("/proc/self/exe");
  // The running program's version is compared as text with the argument; when they are equal,
  // nothing happens.
  if (own == version) return;
  view_.Inform("Hervonder wordt afgesloten en opnieuw opgestart, vanwege een interne update.");
  // The close follows only after all commands have run, when ProcessInstructions sees this flag.
  close_when_done_ = true;
}
