/*
 * Runs one zlb command line. Parse turns the words into TOptions and rejects options given to a
 * command they do not belong to, as well as wrong argument counts. TCommand then sends list, add,
 * extract or test through one TZLBArchive. Progress from the archive and from test's own inflating
 * is drawn on a single TProgressBar on Err, and the bar is cleared before any message or listing
 * line. Usage errors give exit status 2 and all other exceptions give 1.
 */
#include "apps/zlb/ZlbCommand.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string_view>
#include <system_error>

#include "apps/zlb/ProgressBar.h"
#include "archive/ZLBCrc.h"
#include "archive/ZLBError.h"
#include "archive/ZLBFile.h"
#include "archive/ZLBFormat.h"
#include "archive/ZLBMessages.h"
#include "archive/ZLBPaths.h"
#include "archive/ZLBStreams.h"
#include "archive/ZLIBArchive.h"
#include "platform/Folders.h"
#include "platform/Format.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: zlb COMMAND [OPTIONS] ARCHIVE [ARGUMENTS]\n"
    "\n"
    "Lists, packs, unpacks and tests ZLB archives.\n"
    "\n"
    "Commands:\n"
    "  list ARCHIVE\n"
    "      One line per entry, separated by tabs: stored folder and name, unpacked size,\n"
    "      stored size, \"stored\" or the compression level, CRC-32 in hex. Control\n"
    "      characters and bytes that are not UTF-8 are shown as \\xNN.\n"
    "  add [--level LEVEL] [--paths] [--recurse] ARCHIVE PATH...\n"
    "      Adds files, and with --recurse the files below folders. Creates ARCHIVE when it\n"
    "      does not exist.\n"
    "        --level none|fastest|default|maximum   compression level (default: default)\n"
    "        --paths     store each file's folder with it\n"
    "        --recurse   add every file below the folders given\n"
    "  extract [--with-paths] [--check] ARCHIVE [DESTDIR]\n"
    "      Extracts every entry into DESTDIR (default: the archive's folder), replacing\n"
    "      files of the same name.\n"
    "        --with-paths   recreate the stored folders below DESTDIR\n"
    "        --check        verify every extracted file against its CRC-32\n"
    "  test ARCHIVE\n"
    "      Inflates every entry and checks its CRC-32.\n"
    "\n"
    "  -h, --help   show this help\n"
    "\n"
    "Exit status: 0 on success, 1 when the operation failed, 2 for a usage error.\n";

// A command line that names no valid operation.
KVL_EXCEPTION(EUsageError, Exception);

// level_given records that --level appeared, so that Parse can reject it for other commands even
// when its value equals the default.
struct TOptions {
  std::string command;
  std::vector<std::string> arguments;
  TFileCompressionLevel level = fcDefault;
  bool level_given = false;
  bool paths = false;
  bool recurse = false;
  bool with_paths = false;
  bool check = false;
  bool help = false;
};

TFileCompressionLevel ParseLevel(const std::string& text) {
  for (TFileCompressionLevel level : {fcNone, fcFastest, fcDefault, fcMaximum}) {
    if (text == LevelName(level)) return level;
  }
  throw EUsageError("unknown level \"" + text + "\" (none, fastest, default or maximum)");
}

// The first word that is not an option becomes the command and the rest become arguments. A lone
// "-" counts as a word, and after "--" every word does. "add --level=fastest a.zlb x" gives
// command add, level fcFastest and arguments {a.zlb, x}. The 8 in substr(8) is the length of
// "--level=".
TOptions Parse(const std::vector<std::string>& args) {
  TOptions options;
  bool only_arguments = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (only_arguments || arg.size() < 2 || arg[0] != '-') {
      if (options.command.empty()) {
        options.command = arg;
      } else {
        options.arguments.push_back(arg);
      }
    } else if (arg == "--") {
      only_arguments = true;
    } else if (arg == "-h" || arg == "--help") {
      options.help = true;
    } else if (arg == "--paths") {
      options.paths = true;
    } else if (arg == "--recurse") {
      options.recurse = true;
    } else if (arg == "--with-paths") {
      options.with_paths = true;
    } else if (arg == "--check") {
      options.check = true;
    } else if (arg == "--level") {
      if (i + 1 == args.size()) throw EUsageError("--level needs a value");
      options.level = ParseLevel(args[++i]);
      options.level_given = true;
    } else if (arg.starts_with("--level=")) {
      options.level = ParseLevel(arg.substr(8));
      options.level_given = true;
    } else {
      throw EUsageError("unknown option " + arg);
    }
  }
  // Help returns before any check, so "zlb --help bogus" still prints the help.
  if (options.help) return options;
  const std::string& c = options.command;
  if (c.empty()) throw EUsageError("no command given");
  if (c != "list" && c != "add" && c != "extract" && c != "test") {
    throw EUsageError("unknown command \"" + c + "\"");
  }
  if (c != "add" && (options.level_given || options.paths || options.recurse)) {
    throw EUsageError("--level, --paths and --recurse belong to zlb add");
  }
  if (c != "extract" && (options.with_paths || options.check)) {
    throw EUsageError("--with-paths and --check belong to zlb extract");
  }
  // add needs the archive plus at least one path. list and test take exactly one word, and extract
  // takes one or two.
  const size_t count = options.arguments.size();
  if (count == 0) throw EUsageError("zlb " + c + " needs an archive");
  if ((c == "list" || c == "test") && count > 1) {
    throw EUsageError("zlb " + c + " takes one archive");
  }
  if (c == "add" && count < 2) throw EUsageError("zlb add needs files or folders to add");
  if (c == "extract" && count > 2) {
    throw EUsageError("zlb extract takes an archive and a destination folder");
  }
  return options;
}

// Lower-case digits, as the listing has always shown them; the platform's Format writes "%x" in
// upper case.
std::string Hex8(uint32_t value) {
  // Nine bytes hold eight hex digits and the terminating NUL, so 0x1a2b is written as "00001a2b".
  char text[9];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

constexpr size_t kTestBuffer = 256 * 1024;  // bytes test inflates at a time

class TCommand {
 public:
  TCommand(const TOptions& options, std::ostream& out, std::ostream& err, bool progress, int width)
      : options_(options), out_(out), err_(err), bar_(err, progress, width) {
    // Every progress report from the archive is made printable before it reaches the bar.
    zlb_.OnProgress = [this](const std::string& text, int percentage) {
      bar_.Update(zlbpath::Printable(text), percentage);
    };
  }

  int Run() {
    const std::string& c = options_.command;
    if (c == "list") return List();
    if (c == "add") return Add();
    if (c == "extract") return Extract();
    return Test();
  }

  // The bar is cleared first so that the message starts at the beginning of an empty line.
  void Error(const std::string& message) {
    bar_.Clear();
    err_ << "zlb: " << zlbpath::Printable(message) << '\n';
  }

 private:
  // Parse has already made sure that at least one argument exists.
  const std::string& Archive() const { return options_.arguments[0]; }

  int List() {
    zlb_.OpenArchive(Archive());
    // The bar is cleared after OpenArchive, which can report progress, so that the listing lines
    // start at the beginning of a clean line.
    bar_.Clear();
    for (int i = 0; i < zlb_.FileCount(); ++i) {
      TZLBFileEntry entry;
      zlb_.GetFileInfo(i, entry);
      out_ << zlbpath::Printable(entry.PathText() + entry.NameText()) << '\t' << entry.UnpackedSize
           << '\t' << entry.StoredSize << '\t'
           << (entry.Stored != 0 ? "stored" : LevelName(entry.Level)) << '\t' << Hex8(entry.FileCRC)
           << '\n';
    }
    return 0;
  }

  int Add() {
    std::vector<std::string> list(options_.arguments.begin() + 1, options_.arguments.end());
    for (const std::string& name : list) {
      // Folders are checked before the archive is opened or created, so a rejected folder leaves
      // no new archive behind.
      if (!options_.recurse && DirectoryExists(name)) {
        throw EUsageError(name + " is a folder: add --recurse to add the files below it");
      }
    }
    zlb_.CompressionLevel = options_.level;
    zlb_.SavePaths = options_.paths;
    zlb_.RecursePaths = options_.recurse;
    bool failed = false;
    // A logged message that ends like the already-in-archive message, compared without its first
    // two characters, is only a warning. Any other logged message makes the exit status 1.
    const std::string_view duplicate = zlbmsg::kAlreadyInArchive.substr(2);
    zlb_.OnErrorLogged = [&](const std::string& message) {
      if (message.ends_with(duplicate)) {
        Error("warning: " + message);
      } else {
        Error(message);
        failed = true;
      }
    };
    struct stat st;
    // An archive that stat can read is opened; on any stat failure a new archive is created.
    if (::stat(Archive().c_str(), &st) == 0) {
      zlb_.OpenArchive(Archive());
    } else {
      zlb_.CreateArchive(Archive());
    }
    zlb_.AddFiles(list);
    return failed ? 1 : 0;
  }

  int Extract() {
    std::string dest;
    if (options_.arguments.size() > 1) {
      dest = options_.arguments[1];
    } else {
      // With no destination given, files go into the archive's folder, and into "." when the name
      // has none, as with "a.zlb".
      dest = zlbpath::FolderPart(Archive());
      if (dest.empty()) dest = ".";
    }
    zlb_.ExtractWithPath = options_.with_paths;
    zlb_.CheckCRC = options_.check;
    zlb_.OpenArchive(Archive());
    try {
      zlb_.ExtractFiles(dest);
    } catch (const EZLBCorruptEntry& e) {
      // Rethrown so the message names the entry's index and its stored path; RunZlb reports it
      // with exit status 1.
      throw EZLBError(CorruptEntry(e.Index()));
    }
    return 0;
  }

  int Test() {
    zlb_.OpenArchive(Archive());
    // The archive is read twice: zlb_ supplies the entries, and file supplies the raw bytes for
    // TestEntry.
    TZLBFile file;
    if (!file.OpenRead(Archive())) {
      throw EZLBError(Format(zlbmsg::kUnableToOpen, {Archive()}));
    }
    const int count = zlb_.FileCount();
    int corrupt = 0;
    test_buffer_.resize(kTestBuffer);
    // A corrupt entry is reported and counted, and testing continues with the next entry. Any
    // corrupt entry makes the exit status 1 and suppresses the summary line.
    for (int i = 0; i < count; ++i) {
      TZLBFileEntry entry;
      zlb_.GetFileInfo(i, entry);
      if (!TestEntry(file, entry, zlbpath::Printable(entry.PathText() + entry.NameText()))) {
        Error(CorruptEntry(i));
        ++corrupt;
      }
    }
    bar_.Clear();
    if (corrupt > 0) return 1;
    out_ << count << (count == 1 ? " entry" : " entries") << " tested, no errors\n";
    return 0;
  }

  // "File (%d) is corrupt" followed by the entry's stored folder and name.
  std::string CorruptEntry(int index) const {
    TZLBFileEntry entry;
    zlb_.GetFileInfo(index, entry);
    return Format(zlbmsg::kFileCorrupt, {index}) + ": " +
           zlbpath::Printable(entry.PathText() + entry.NameText());
  }

  // Inflates one entry through test_buffer_ and checks its CRC-32.
  bool TestEntry(const TZLBFile& file, const TZLBFileEntry& entry, const std::string& name) {
    std::vector<uint8_t>& buffer = test_buffer_;
    if (entry.UnpackedSize < 0) return false;
    TZLBBlockReader reader(file, entry.DataOffset, entry.StoredSize, entry.Stored != 0);
    uint32_t crc = 0;
    int64_t done = 0;
    const std::string text = "Testing " + name;
    // Reads at most one buffer at a time: a 600 KiB entry is read as 256, 256 and 88 KiB. An entry
    // of size 0 skips the loop, so there is no division by zero, and it is judged only by its CRC.
    while (done < entry.UnpackedSize) {
      const size_t want =
          static_cast<size_t>(std::min<int64_t>(buffer.size(), entry.UnpackedSize - done));
      size_t got = 0;
      try {
        got = reader.Read(buffer.data(), want);
      } catch (const std::system_error&) {
        return false;
      }
      crc = ZLBCrc32(crc, buffer.data(), got);
      done += static_cast<int64_t>(got);
      bar_.Update(text, static_cast<int>(done * 100 / entry.UnpackedSize));
      // A short read or a read error means the stored data ended before the unpacked size was
      // reached.
      if (got < want) return false;
    }
    return crc == entry.FileCRC;
  }

  // A reference to the options in RunZlb, which outlive the command.
  const TOptions& options_;
  std::ostream& out_;
  std::ostream& err_;
  TProgressBar bar_;
  TZLBArchive zlb_;
  std::vector<uint8_t> test_buffer_;  // one buffer for every entry that test inflates
};

}  // namespace

// Parse errors are caught before any TCommand exists, so there is no bar to clear. Later usage
// errors, such as add given a folder without --recurse, still give exit status 2.
int RunZlb(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           bool progress, int width) {
  TOptions options;
  try {
    options = Parse(args);
  } catch (const EUsageError& e) {
    err << "zlb: " << zlbpath::Printable(e.what()) << "\nTry 'zlb --help'.\n";
    return 2;
  }
  if (options.help) {
    out << kUsage;
    return 0;
  }
  TCommand command(options, out, err, progress, width);
  try {
    return command.Run();
  } catch (const EUsageError& e) {
    command.Error(e.what());
    return 2;
  } catch (const std::exception& e) {
    command.Error(e.what());
    return 1;
  }
}
