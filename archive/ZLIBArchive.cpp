/*
 * Opens, creates, extends and extracts a single-file archive of compressed blocks followed by a
 * registry of entries and a trailer. Opening checks a CRC over everything before the trailer, then
 * decodes the registry into registry_, and index_ maps each lowercased stored path and name to its
 * first entry. Adding never edits the archive in place: Rewrite builds a temporary file from the
 * old data area, the new blocks and a new registry, renames it over the archive and reopens it.
 * Extraction opens folders beneath the destination and writes entries through a new-file object.
 * TBusy keeps public operations from nesting, and SetPhase and DoProgress turn the work into
 * percentages for OnProgress.
 */
#include "archive/ZLIBArchive.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <system_error>
#include <utility>

#include "archive/ZLBCrc.h"
#include "archive/ZLBDestination.h"
#include "archive/ZLBMessages.h"
#include "archive/ZLBPaths.h"
#include "archive/ZLBStreams.h"
#include "platform/Assert.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Format.h"

namespace {

constexpr size_t kCrcBlock = 256 * 1024;  // CRC passes read blocks of this size
constexpr size_t kChunk = 4096;           // registry and extraction progress step
// 64 chunks of 4096 bytes, so 256 KiB.
constexpr size_t kExtractBuffer = 64 * kChunk;
constexpr size_t kCopyBlock = 1 << 20;      // copying between files
constexpr size_t kSourceBlock = 64 * 1024;  // feeding the compressor
constexpr int64_t kMaxOffset = INT32_MAX;   // sizes and offsets are signed 32-bit
// deflate never shrinks data by more than this factor, so a registry stream of N bytes cannot
// hold more than N * kMaxInflateRatio bytes of entries.
constexpr int64_t kMaxInflateRatio = 1032;

[[noreturn]] void Raise(std::string_view text) {
  throw EZLBError(std::string(text));
}
[[noreturn]] void Raise(std::string_view text, std::initializer_list<TVariant> arguments) {
  throw EZLBError(Format(text, arguments));
}

// A file that does not fit the archive: too large for the 32-bit sizes of the format, or one
// more than the reader accepts.
KVL_EXCEPTION(EZLBTooLarge, EZLBError);

[[noreturn]] void RaiseTooLarge(const std::string& file_name) {
  throw EZLBTooLarge(Format(zlbmsg::kTooLarge, {file_name}));
}

// Rounds halves to the even neighbour: 12.5 gives 12, 13.5 gives 14, and 12.6 gives 13.
int RoundHalfEven(double value) {
  const double lower = std::floor(value);
  const double fraction = value - lower;
  double result = lower;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(lower, 2.0) != 0.0)) result += 1.0;
  return static_cast<int>(result);
}

// Removes a temporary file when it goes out of scope.
class TTempFile {
 public:
  TTempFile() = default;
  explicit TTempFile(std::string name) : name_(std::move(name)) {}
  // A default-constructed instance has an empty name, so only the file is closed and nothing is
  // unlinked.
  ~TTempFile() {
    file.Close();
    if (!name_.empty()) ::unlink(name_.c_str());
  }
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;
  const std::string& Name() const { return name_; }
  TZLBFile file;

 private:
  std::string name_;
};

// Copies Count bytes of From, starting at offset 0, to the end of To. False when From ends
// early; write errors raise std::system_error.
bool CopyBytes(const TZLBFile& from, int64_t count, TZLBFile& to) {
  // The buffer is min(count, 1 MiB); a count of 0 allocates nothing and returns true without
  // reading.
  const auto block = std::make_unique_for_overwrite<uint8_t[]>(
      static_cast<size_t>(std::min<int64_t>(count, kCopyBlock)));
  int64_t done = 0;
  while (done < count) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(count - done, kCopyBlock));
    const size_t got = from.ReadAt(done, block.get(), want);
    to.Write(block.get(), got);
    done += static_cast<int64_t>(got);
    // The bytes that did arrive have already been appended to To before false is returned.
    if (got < want) return false;
  }
  return true;
}

mode_t NewFileMode() {
  // The umask can only be read by setting it, so it is set to 0 and restored at once; with umask
  // 022 the mode is 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

// Marks the component busy for one public operation. An operation started from an event
// handler of another one raises instead of changing the archive under its feet.
class TZLBArchive::TBusy {
 public:
  explicit TBusy(TZLBArchive& archive) : archive_(archive) {
    // The flag is checked before it is set, so a nested call raises and leaves the outer
    // operation's flag in place.
    if (archive_.busy_) Raise(zlbmsg::kBusy);
    archive_.busy_ = true;
  }
  ~TBusy() { archive_.busy_ = false; }
  TBusy(const TBusy&) = delete;
  TBusy& operator=(const TBusy&) = delete;

 private:
  TZLBArchive& archive_;
};

TZLBArchive::TZLBArchive() = default;

TZLBArchive::~TZLBArchive() {
  // With destroying_ set, DoProgress makes no OnProgress call while the archive closes.
  destroying_ = true;
  DoCloseArchive();
}

bool TZLBArchive::OpenArchive(const std::string& file_name) {
  TBusy busy(*this);
  DoCloseArchive();
  // The archive is closed first, so an empty name leaves no archive open and returns false.
  if (file_name.empty()) return false;
  DoOpenArchive(file_name);
  return true;
}

void TZLBArchive::DoOpenArchive(const std::string& file_name) {
  archive_name_ = file_name;
  // Resets the name, registry, trailer and phase without firing progress, so a failed open leaves
  // no archive.
  auto forget = [this] {
    archive_name_.clear();
    ClearRegistry();
    trailer_ = TZLBTrailer();
    is_new_ = false;
    phase_ = ppIdle;
  };
  if (!FileExists(file_name)) {
    forget();
    Raise(zlbmsg::kArchiveNotFound);
  }
  TZLBFile file;
  if (!file.OpenRead(file_name)) {
    forget();
    Raise(zlbmsg::kUnableToOpen, {file_name});
  }
  int64_t size = 0;
  uint8_t raw[kZLBTrailerSize];
  bool intact = false;
  try {
    size = file.Size();
    // The CRC covers every byte except the trailer. A file shorter than the trailer gets 0 here
    // and is rejected below because intact stays false.
    const uint32_t crc = CalcCRC(file, kZLBTrailerSize);
    if (size >= static_cast<int64_t>(kZLBTrailerSize) &&
        file.ReadAt(size - kZLBTrailerSize, raw, kZLBTrailerSize) == kZLBTrailerSize) {
      trailer_ = DecodeTrailer(raw);
      intact = trailer_.ArchiveCRC == crc;
    }
  } catch (const std::system_error&) {
    forget();
    Raise(zlbmsg::kUnableToOpen, {file_name});
  }
  if (!intact) {
    forget();
    Raise(zlbmsg::kCorrupted);
  }
  try {
    ReadRegistry(file, size);
  } catch (...) {
    // Unlike forget, DoCloseArchive also reports the idle phase to OnProgress.
    DoCloseArchive();
    Raise(zlbmsg::kUnableToReadList);
  }
  try {
    // If the handler throws, the archive is forgotten and the handler's own exception is passed
    // on.
    if (OnArchiveOpened) OnArchiveOpened(*this);
  } catch (...) {
    forget();
    throw;
  }
  file.Close();
  SetPhase(ppIdle, std::string(), 0);
  DoProgress();
}

void TZLBArchive::ReadRegistry(const TZLBFile& file, int64_t file_size) {
  const int64_t count = trailer_.EntryCount;
  const int64_t offset = trailer_.RegistryOffset;
  // end is the first byte of the trailer, so the registry must start no later than there.
  const int64_t end = file_size - static_cast<int64_t>(kZLBTrailerSize);
  if (count < 0 || count > kMaxEntries || offset < 0 || offset > end) {
    Raise(zlbmsg::kUnableToReadList);
  }
  const int64_t bytes = count * static_cast<int64_t>(kZLBEntrySize);
  const bool compressed = trailer_.RegistryCompressed != 0;
  // A stored registry must fit between offset and the trailer. A compressed one may claim at most
  // kMaxInflateRatio times its space, which bounds the memory a damaged count can demand.
  if (compressed ? bytes > (end - offset + 1) * kMaxInflateRatio : bytes > end - offset) {
    Raise(zlbmsg::kUnableToReadList);
  }
  // Entries are decoded as their bytes arrive, so that only the entries themselves are held.
  if (compressed) SetPhase(ppReadRegistry, "Extracting archive registry", bytes);
  // The reader is limited to end - offset bytes, so it can never read into the trailer.
  TZLBBlockReader reader(file, offset, end - offset, !compressed);
  // Holds one partial entry carried over from the previous chunk plus the next chunk of up to 4096
  // bytes.
  uint8_t pending[kZLBEntrySize + kChunk];
  size_t held = 0;
  for (int64_t done = 0; done < bytes;) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(kChunk, bytes - done));
    const size_t got = reader.Read(pending + held, want);
    // A short read means the stored or inflated registry ended before count entries.
    if (got < want) Raise(zlbmsg::kUnableToReadList);
    done += static_cast<int64_t>(got);
    held += got;
    size_t used = 0;
    // Only whole entries are decoded; the trailing partial bytes are moved to the front and
    // completed by the next read.
    for (; held - used >= kZLBEntrySize; used += kZLBEntrySize) {
      AppendEntry(DecodeEntry(pending + used));
    }
    std::memmove(pending, pending + used, held - used);
    held -= used;
    if (compressed) {
      progress_count_ = done;
      DoProgress();
    }
  }
  // Entry offsets are checked only after all entries are decoded, because overlaps are found by
  // sorting every block.
  if (!BlocksFitTheDataArea()) Raise(zlbmsg::kUnableToReadList);
}

// Every block must lie in [0, RegistryOffset) and no two may overlap; empty blocks are skipped.
// Example: [0,10) and [8,20) fail because 8 < 10.
bool TZLBArchive::BlocksFitTheDataArea() const {
  std::vector<std::pair<int64_t, int64_t>> blocks;  // start and end of the blocks with bytes
  for (const TZLBFileEntry& entry : registry_) {
    const int64_t start = entry.DataOffset;
    const int64_t end = start + entry.StoredSize;
    if (start < 0 || entry.StoredSize < 0 || end > trailer_.RegistryOffset) return false;
    if (end > start) blocks.emplace_back(start, end);
  }
  std::sort(blocks.begin(), blocks.end());
  for (size_t i = 1; i < blocks.size(); ++i) {
    if (blocks[i].first < blocks[i - 1].second) return false;
  }
  return true;
}

void TZLBArchive::CreateArchive(const std::string& file_name) {
  TBusy busy(*this);
  DoCloseArchive();
  if (file_name.empty()) return;
  // An existing file is never overwritten; the new archive file is written only by the first
  // Rewrite, with is_new_ skipping the data-area copy.
  if (FileExists(file_name)) Raise(zlbmsg::kFileExists);
  archive_name_ = file_name;
  is_new_ = true;
  if (OnArchiveOpened) OnArchiveOpened(*this);
}

void TZLBArchive::CloseArchive() {
  TBusy busy(*this);
  DoCloseArchive();
}

void TZLBArchive::DoCloseArchive() {
  ClearRegistry();
  is_new_ = false;
  trailer_ = TZLBTrailer();
  archive_name_.clear();
  SetPhase(ppIdle, std::string(), 0);
  DoProgress();
}

void TZLBArchive::RequireArchive() const {
  if (archive_name_.empty()) Raise(zlbmsg::kNoArchive);
}

int TZLBArchive::FileCount() const {
  RequireArchive();
  return static_cast<int>(registry_.size());
}

void TZLBArchive::GetFileInfo(int index, TZLBFileEntry& entry) const {
  // No RequireArchive here: without an archive the registry is empty, so every index raises out of
  // bounds.
  if (index < 0 || static_cast<size_t>(index) >= registry_.size()) {
    Raise(zlbmsg::kIndexOutOfBounds);
  }
  entry = registry_[static_cast<size_t>(index)];
}

int TZLBArchive::IndexOfFile(const std::string& file_name) const {
  RequireArchive();
  // The name goes through the same stored form and lowercasing as SearchKey, so lookups ignore A-Z
  // case.
  const auto found = index_.find(zlbpath::LowerAZ(zlbpath::ToStored(file_name)));
  if (found == index_.end()) return -1;
  KVL_ASSERT(
      found->second < registry_.size() && SearchKey(registry_[found->second]) == found->first,
      "the index names the first registry entry of each search key");
  return static_cast<int>(found->second);
}

std::string TZLBArchive::SearchKey(const TZLBFileEntry& entry) {
  return zlbpath::LowerAZ(entry.PathText() + entry.NameText());
}

void TZLBArchive::AppendEntry(const TZLBFileEntry& entry) {
  registry_.push_back(entry);
  // emplace keeps an existing key, so with duplicate names the index keeps the first entry.
  index_.emplace(SearchKey(entry), registry_.size() - 1);
  KVL_ASSERT(index_.size() <= registry_.size(), "every search key of the index has an entry");
}

void TZLBArchive::TruncateRegistry(size_t count) {
  if (count >= registry_.size()) return;
  registry_.resize(count);
  index_.clear();
  // The index is rebuilt from the kept entries so that no position points past the new end.
  for (size_t i = 0; i < registry_.size(); ++i) index_.emplace(SearchKey(registry_[i]), i);
  KVL_ASSERT(index_.size() <= registry_.size(), "every search key of the index has an entry");
}

void TZLBArchive::ClearRegistry() {
  registry_.clear();
  index_.clear();
}

std::string TZLBArchive::SearchName(const std::string& file_name) const {
  // Without SavePaths, entries carry no path, so only the file name part is matched.
  return SavePaths ? file_name : zlbpath::FileNamePart(file_name);
}

void TZLBArchive::AddFile(const std::string& file_name) {
  TBusy busy(*this);
  RequireArchive();
  // A duplicate raises before any file is written. Errors inside Rewrite are logged through
  // OnErrorLogged rather than thrown, and a single file is always compressed in memory.
  if (IndexOfFile(SearchName(file_name)) >= 0) Raise(zlbmsg::kFileExists);
  Rewrite([&](TZLBFile& temp) { AppendFile(temp, file_name, false); });
}

void TZLBArchive::AddFiles(std::vector<std::string>& list) {
  TBusy busy(*this);
  struct TEmptyList {
    std::vector<std::string>& list;
    // Clears the caller's list on every exit, normal or by exception.
    ~TEmptyList() { list.clear(); }
  } empty_list{list};
  RequireArchive();
  for (size_t i = 0; i < list.size();) {
    if (DirectoryExists(list[i])) {
      // Folders are replaced by their files when RecursePaths is set; otherwise they are just
      // dropped from the list.
      if (RecursePaths) ScanFolder(list[i], list);
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  Rewrite([&](TZLBFile& temp) {
    for (const std::string& item : list) {
      // A name already in the archive is logged, and the file is still appended.
      if (IndexOfFile(SearchName(item)) >= 0) {
        LogError(Format(zlbmsg::kAlreadyInArchive, {item}));
      }
      try {
        AppendFile(temp, item, true);
      } catch (const EZLBTooLarge& e) {
        LogError(e.what());
      } catch (...) {
        LogError(Format(zlbmsg::kUnableToOpen, {item}));
      }
    }
  });
}

void TZLBArchive::Rewrite(const std::function<void(TZLBFile& temp)>& add_blocks) {
  // The registry length and trailer are kept so that a failure before the rename can drop the
  // entries appended for this run.
  const size_t kept_entries = registry_.size();
  const TZLBTrailer kept_trailer = trailer_;
  std::string temp_name;
  bool replaced = false;
  try {
    temp_name = GetTempFile();
    TZLBFile temp;
    if (!temp.OpenReadWrite(temp_name)) Raise(zlbmsg::kUnableToOpen, {temp_name});
    // With tracking on, the CRC in WriteRegistry can come from the tracked value instead of
    // rereading the whole file.
    temp.TrackCRC();
    if (!is_new_) CopyDataArea(temp);
    add_blocks(temp);
    WriteRegistry(temp);
    temp.Close();
    ReplaceArchive(temp_name);
    replaced = true;
    // The name is copied because DoCloseArchive clears archive_name_.
    const std::string name = archive_name_;
    DoCloseArchive();
    DoOpenArchive(name);
  } catch (...) {
    // After the rename the new file is the archive, so the registry is not rolled back; the reopen
    // has already set or forgotten the state.
    if (!replaced) {
      if (!temp_name.empty()) ::unlink(temp_name.c_str());
      TruncateRegistry(kept_entries);
      trailer_ = kept_trailer;
    }
    std::string message;
    try {
      // Rethrowing inside the handler lets the message be chosen by exception type.
      throw;
    } catch (const std::system_error&) {
      message = Format(zlbmsg::kUnableToWrite, {temp_name});
    } catch (const std::exception& e) {
      message = e.what();
    } catch (...) {
      message = Format(zlbmsg::kUnableToWrite, {archive_name_});
    }
    LogError(message);
  }
}

void TZLBArchive::CopyDataArea(TZLBFile& temp) {
  TZLBFile archive;
  if (!archive.OpenRead(archive_name_)) Raise(zlbmsg::kUnableToOpen, {archive_name_});
  // Copies bytes [0, RegistryOffset), which holds every block; the old registry and trailer are
  // left out because WriteRegistry writes new ones.
  if (!CopyBytes(archive, trailer_.RegistryOffset, temp)) {
    Raise(zlbmsg::kUnableToOpen, {archive_name_});
  }
}

// The new archive is a file already, often a large one: the platform's WriteFileBytes, which
// takes the whole content in memory, does not fit; the rename below does the same job.
void TZLBArchive::ReplaceArchive(const std::string& temp_name) {
  struct stat st;
  // The existing archive's permission bits are kept; a new archive gets 0666 minus the umask.
  const mode_t mode =
      ::stat(archive_name_.c_str(), &st) == 0 ? (st.st_mode & 07777) : NewFileMode();
  ::chmod(temp_name.c_str(), mode);
  if (::rename(temp_name.c_str(), archive_name_.c_str()) == 0) return;
  // Only a cross-device rename falls back to copying; any other failure raises.
  if (errno != EXDEV) Raise(zlbmsg::kUnableToWrite, {archive_name_});
  // The temporary folder is on another file system: copy next to the archive, then rename.
  std::string pattern = archive_name_ + ".XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) Raise(zlbmsg::kUnableToWrite, {archive_name_});
  ::close(fd);
  // Removes the sibling file if the copy or rename fails; after a successful rename the name is
  // gone, so the unlink has nothing to remove.
  TTempFile sibling(pattern);
  TZLBFile source;
  bool copied = false;
  try {
    if (source.OpenRead(temp_name) && sibling.file.OpenReadWrite(pattern)) {
      sibling.file.SetMode(mode);
      copied = CopyBytes(source, source.Size(), sibling.file);
    }
  } catch (const std::system_error&) {
    copied = false;
  }
  sibling.file.Close();
  if (!copied || ::rename(pattern.c_str(), archive_name_.c_str()) != 0) {
    Raise(zlbmsg::kUnableToWrite, {archive_name_});
  }
  ::unlink(temp_name.c_str());
}

void TZLBArchive::AppendFile(TZLBFile& temp, const std::string& file_name, bool may_use_temp_file) {
  // The count check comes first and raises EZLBTooLarge, which AddFiles logs before going on with
  // the next file.
  if (static_cast<int64_t>(registry_.size()) >= kMaxEntries) {
    throw EZLBTooLarge(Format(zlbmsg::kArchiveFull, {kMaxEntries, file_name}));
  }
  TZLBFile source;
  if (!source.OpenRead(file_name)) Raise(zlbmsg::kUnableToOpen, {file_name});
  int64_t size = 0;
  try {
    size = source.Size();
  } catch (const std::system_error&) {
    Raise(zlbmsg::kUnableToOpen, {file_name});
  }
  if (size > kMaxOffset) RaiseTooLarge(file_name);
  SetPhase(ppCompress, Format("Updating %s", {file_name}), size);

  // The compressed block waits in memory, or for large sources in a temporary file.
  std::vector<uint8_t> memory;
  std::string spill_name;
  // Sources over kInMemoryLimit spill their compressed form to a temporary file, but only when the
  // caller allows it.
  if (may_use_temp_file && size > kInMemoryLimit) spill_name = GetTempFile();
  TTempFile spill_owner(spill_name);
  if (!spill_name.empty()) {
    if (!spill_owner.file.OpenReadWrite(spill_name)) Raise(zlbmsg::kUnableToOpen, {spill_name});
  } else {
    // deflateBound gives the worst-case output size, so the vector needs no reallocation while the
    // sink appends.
    memory.reserve(static_cast<size_t>(deflateBound(nullptr, static_cast<uLong>(size))));
  }
  int64_t packed = 0;
  TZLBDeflater deflater(
      ZlibLevel(CompressionLevel),
      [&](const uint8_t* data, size_t count) {
        if (spill_owner.file.IsOpen()) {
          spill_owner.file.Write(data, count);
        } else {
          memory.insert(memory.end(), data, data + count);
        }
        // packed counts the bytes handed out, whether they went to memory or to the spill file.
        packed += static_cast<int64_t>(count);
      },
      [this](uint64_t consumed) {
        progress_count_ = static_cast<int64_t>(consumed);
        DoProgress();
      });
  uint32_t crc = 0;
  int64_t consumed = 0;
  const auto block = std::make_unique_for_overwrite<uint8_t[]>(kSourceBlock);
  for (;;) {
    size_t got = 0;
    try {
      got = source.Read(block.get(), kSourceBlock);
    } catch (const std::system_error&) {
      Raise(zlbmsg::kUnableToOpen, {file_name});
    }
    if (got == 0) break;
    consumed += static_cast<int64_t>(got);
    // Rechecked while reading, because the file may grow after Size was taken.
    if (consumed > kMaxOffset) RaiseTooLarge(file_name);
    crc = ZLBCrc32(crc, block.get(), got);
    deflater.Write(block.get(), got);
  }
  deflater.Finish();

  // Data that deflate does not shrink is stored raw; 100 bytes packing to 110 are stored as the
  // 100 original bytes with Stored set to 1.
  const bool compressed = packed < consumed;
  const int64_t stored = compressed ? packed : consumed;
  const int64_t offset = temp.Position();
  // The block must end within the signed 32-bit offsets of the format.
  if (offset + stored > kMaxOffset) RaiseTooLarge(file_name);

  TZLBFileEntry entry;
  entry.FileCRC = crc;
  SetShortString(entry.Name, zlbpath::FileNamePart(file_name));
  if (SavePaths) SetShortString(entry.Path, zlbpath::ToStored(zlbpath::FolderPart(file_name)));
  entry.UnpackedSize = static_cast<int32_t>(consumed);
  entry.DataOffset = static_cast<int32_t>(offset);
  entry.StoredSize = static_cast<int32_t>(stored);
  entry.Stored = compressed ? 0 : 1;
  entry.Level = compressed ? CompressionLevel : 0;
  try {
    bool complete = true;
    if (!compressed) {
      // The raw case rereads the source from offset 0 rather than keeping a copy of it.
      complete = CopyBytes(source, consumed, temp);
    } else if (spill_owner.file.IsOpen()) {
      complete = CopyBytes(spill_owner.file, packed, temp);
    } else {
      temp.Write(memory.data(), memory.size());
    }
    if (!complete) Raise(zlbmsg::kUnableToOpen, {file_name});
  } catch (...) {
    // Cuts the temp file back to where this block began, so a partial block never stays behind the
    // data area.
    temp.Truncate(offset);
    throw;
  }
  // The entry is added only after its block is fully written.
  AppendEntry(entry);
}

// The state of one ExtractFiles run: the archive being read and the folders written to.
struct TZLBArchive::TExtraction {
  const TZLBFile& archive;      // the archive file, open for reading
  const std::string& dest_dir;  // as the caller passed it
  TZLBFolder destination;       // opened with the first entry, made when missing
  std::string folder_text;      // stored folder of the previous entry
  TZLBFolder folder;            // the folder the previous entry went to
};

void TZLBArchive::ExtractFiles(const std::string& dest_dir) {
  TBusy busy(*this);
  RequireArchive();
  TZLBFile archive;
  if (!archive.OpenRead(archive_name_)) Raise(zlbmsg::kUnableToOpen, {archive_name_});
  try {
    TExtraction extraction{archive, dest_dir, {}, {}, {}};
    // Entries go in registry order, and the first failure stops the run; the phase returns to idle
    // either way.
    for (size_t i = 0; i < registry_.size(); ++i) ExtractEntry(extraction, i);
  } catch (...) {
    archive.Close();
    SetPhase(ppIdle, std::string(), 0);
    DoProgress();
    throw;
  }
  archive.Close();
  SetPhase(ppIdle, std::string(), 0);
  DoProgress();
}

void TZLBArchive::ExtractEntry(TExtraction& extraction, size_t position) {
  const TZLBFileEntry entry = registry_[position];
  const int index = static_cast<int>(position);
  const std::string name = entry.NameText();
  const std::string folder_text = ExtractWithPath ? entry.PathText() : std::string();
  // Both the name and the folder are checked before anything is created, and unsafe ones are
  // reported in printable form.
  if (!zlbpath::IsSafeName(name) || !zlbpath::IsSafeFolder(folder_text)) {
    Raise(zlbmsg::kUnsafeName, {index, zlbpath::Printable(entry.PathText() + name)});
  }
  const TZLBFolder& folder = EntryFolder(extraction, index, folder_text);
  const std::string target =
      JoinPath(zlbpath::TargetFolder(extraction.dest_dir, folder_text), name);
  const TZLBFolder::TKind kind = folder.KindOf(name);
  if (kind == TZLBFolder::nkOther) Raise(zlbmsg::kNotAFile, {target});
  bool replace = true;
  // When the target exists, replace starts as false and the handler must set it; without a handler
  // it is replaced.
  if (OnReplaceFile && kind != TZLBFolder::nkNone) {
    replace = false;
    OnReplaceFile(target, replace);
  }
  if (!replace) return;
  // A negative size is rejected before the target is created.
  if (entry.UnpackedSize < 0) throw EZLBCorruptEntry(index);
  // The archive being read is never replaced by one of its own entries.
  if (extraction.archive.IsSameFileAt(folder.Fd(), name)) Raise(zlbmsg::kIsTheArchive, {target});

  // The data goes to a new file that becomes the target only when Commit succeeds.
  TZLBNewFile out(folder, name);
  if (!out.Create()) Raise(zlbmsg::kUnableToCreate, {target});
  WriteEntryData(extraction.archive, entry, index, out.File(), target);
  if (!out.Commit()) Raise(zlbmsg::kUnableToWrite, {target});
  // The reported name is the destination text plus the entry's name, without its stored folder.
  if (OnFileExtracted) OnFileExtracted(extraction.dest_dir + name);
}

const TZLBFolder& TZLBArchive::EntryFolder(TExtraction& extraction, int index,
                                           const std::string& folder_text) {
  // Consecutive entries in the same stored folder reuse the open folder instead of walking the
  // path again.
  if (extraction.folder.IsOpen() && folder_text == extraction.folder_text) {
    return extraction.folder;
  }
  // An empty destination means the current folder.
  const std::string dest_dir = extraction.dest_dir.empty() ? "." : extraction.dest_dir;
  if (!extraction.destination.IsOpen()) {
    // The destination itself is the caller's choice: links in its own path are followed.
    try {
      ForceDirectories(dest_dir);
    } catch (const EFCreateError&) {
      Raise(zlbmsg::kUnableToCreatePath);
    }
    if (!extraction.destination.Open(dest_dir)) Raise(zlbmsg::kUnableToCreatePath);
  }
  extraction.folder.Close();
  const std::vector<std::string> parts = zlbpath::FolderParts(folder_text);
  size_t reached = 0;
  // Each part of the stored folder is opened beneath the destination; reached names the part where
  // a link stopped the walk.
  switch (extraction.destination.OpenBeneath(parts, extraction.folder, reached)) {
    case TZLBFolder::brOpened:
      break;
    case TZLBFolder::brLink: {
      std::string link = dest_dir;
      // Rebuilds the path up to and including the link part for the message.
      for (size_t i = 0; i <= reached; ++i) link = JoinPath(link, parts[i]);
      Raise(zlbmsg::kThroughLink, {index, zlbpath::Printable(link)});
    }
    case TZLBFolder::brFailed:
      Raise(zlbmsg::kUnableToCreatePath);
  }
  extraction.folder_text = folder_text;
  return extraction.folder;
}

void TZLBArchive::WriteEntryData(const TZLBFile& archive, const TZLBFileEntry& entry, int index,
                                 TZLBFile& out, const std::string& target) {
  SetPhase(ppExtract, "Extracting " + entry.NameText(), entry.UnpackedSize);
  TZLBBlockReader reader(archive, entry.DataOffset, entry.StoredSize, entry.Stored != 0);
  // The buffer is min(256 KiB, unpacked size), so small entries take little memory and an empty
  // one allocates nothing.
  const size_t buffer_size =
      static_cast<size_t>(std::min<int64_t>(kExtractBuffer, entry.UnpackedSize));
  const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(buffer_size);
  uint32_t crc = 0;
  int64_t remaining = entry.UnpackedSize;
  while (remaining > 0) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(buffer_size, remaining));
    size_t got = 0;
    try {
      got = reader.Read(buffer.get(), want);
    } catch (const std::system_error&) {
      throw EZLBCorruptEntry(index);
    }
    // Progress moves in 4 KiB steps: 10000 bytes give three calls adding 4096, 4096 and 1808.
    for (size_t at = 0; at < got; at += kChunk) {
      progress_count_ += static_cast<int64_t>(std::min(kChunk, got - at));
      DoProgress();
    }
    try {
      // Bytes are written before the short-read check, so a damaged entry leaves its readable part
      // in the new file before raising.
      out.Write(buffer.get(), got);
    } catch (const std::system_error&) {
      Raise(zlbmsg::kUnableToWrite, {target});
    }
    if (CheckCRC) crc = ZLBCrc32(crc, buffer.get(), got);
    if (got < want) throw EZLBCorruptEntry(index);
    remaining -= static_cast<int64_t>(got);
  }
  // The CRC covers every written byte and is compared only when CheckCRC is set.
  if (CheckCRC && crc != entry.FileCRC) throw EZLBCorruptEntry(index);
}

uint32_t TZLBArchive::CalcCRC(const TZLBFile& stream, int64_t skip_tail) const {
  // skip_tail bytes at the end are left out, such as the trailer on open; a length of zero or less
  // gives 0.
  const int64_t length = stream.Size() - skip_tail;
  if (length <= 0) return 0;
  uint32_t tracked_crc = 0;
  int64_t tracked_length = 0;
  // A tracked CRC is used only when it covers exactly this length.
  if (stream.TrackedCRC(tracked_crc, tracked_length) && tracked_length == length) {
    return tracked_crc;
  }
  const auto block = std::make_unique_for_overwrite<uint8_t[]>(
      static_cast<size_t>(std::min<int64_t>(kCrcBlock, length)));
  uint32_t crc = 0;
  for (int64_t done = 0; done < length;) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(kCrcBlock, length - done));
    const size_t got = stream.ReadAt(done, block.get(), want);
    // A read returning 0 ends the pass early, and the CRC of the bytes read so far is returned.
    if (got == 0) break;
    crc = ZLBCrc32(crc, block.get(), got);
    done += static_cast<int64_t>(got);
  }
  return crc;
}

std::string TZLBArchive::GetTempFile() {
  try {
    return CreateTempFile("ZLB");
  } catch (const EFCreateError&) {
    Raise(zlbmsg::kNoTempFile);
  }
}

void TZLBArchive::ScanFolder(const std::string& given, std::vector<std::string>& list) {
  std::string folder = given;
  // A trailing slash is dropped except on "/" itself.
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> names;
  while (const dirent* item = ::readdir(dir)) {
    const std::string name = item->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  // Names are sorted so the order of added files does not depend on readdir.
  std::sort(names.begin(), names.end());
  std::vector<std::string> collected;
  for (const std::string& name : names) {
    const std::string path = JoinPath(folder, name);
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      // Files in subfolders reach the list before the files of this folder, which are appended at
      // the end.
      if (RecursePaths) ScanFolder(path, list);
    } else if (!S_ISLNK(st.st_mode) || !DirectoryExists(path)) {
      // A link to a folder is not followed, so that a loop of links cannot recurse forever.
      collected.push_back(path);
    }
  }
  list.insert(list.end(), collected.begin(), collected.end());
}

void TZLBArchive::WriteRegistry(TZLBFile& stream) {
  // The registry goes right after the last block, and its offset must fit the 32-bit format.
  const int64_t offset = stream.Size();
  if (offset > kMaxOffset) RaiseTooLarge(archive_name_);
  trailer_.RegistryOffset = static_cast<int32_t>(offset);
  std::vector<uint8_t> buffer(registry_.size() * kZLBEntrySize);
  for (size_t i = 0; i < registry_.size(); ++i) {
    EncodeEntry(registry_[i], buffer.data() + i * kZLBEntrySize);
  }
  SetPhase(ppWriteRegistry, "Writing archive registry", static_cast<int64_t>(buffer.size()));
  stream.Seek(offset);
  bool compressed = false;
  try {
    TZLBDeflater deflater(
        ZlibLevel(CompressionLevel),
        [&stream](const uint8_t* data, size_t count) { stream.Write(data, count); },
        [this](uint64_t) { DoProgress(); });
    deflater.Write(buffer.data(), buffer.size());
    deflater.Finish();
    compressed = true;
  } catch (const EZLBDeflateError&) {
  } catch (const std::system_error&) {
  }
  if (compressed) {
    trailer_.RegistryPackedSize = static_cast<int32_t>(stream.Position() - offset);
    trailer_.RegistryCompressed = 1;
  } else {
    // Drops any partial compressed output before the raw entries are written.
    stream.Truncate(offset);
    stream.Write(buffer.data(), buffer.size());
    trailer_.RegistryPackedSize = 0;
    trailer_.RegistryCompressed = 0;
  }
  trailer_.EntryCount = static_cast<int32_t>(registry_.size());
  trailer_.FormatVersion = 1;
  trailer_.Reserved.fill(0);
  // The CRC covers everything written so far and the trailer follows it, matching the check that
  // skips the trailer on open.
  trailer_.ArchiveCRC = CalcCRC(stream, 0);
  uint8_t raw[kZLBTrailerSize];
  EncodeTrailer(trailer_, raw);
  stream.Seek(stream.Size());
  stream.Write(raw, sizeof raw);
}

void TZLBArchive::SetPhase(TProgressPhase phase, std::string text, int64_t total) {
  phase_ = phase;
  progress_text_ = std::move(text);
  progress_total_ = total;
  // Each phase starts counting from zero.
  progress_count_ = 0;
}

void TZLBArchive::DoProgress() {
  if (destroying_ || !OnProgress) return;
  // The idle phase reports the archive name and 0 rather than a phase text.
  if (phase_ == ppIdle) {
    OnProgress(archive_name_, 0);
    return;
  }
  int percentage = 0;
  // A total of 0 gives 0 instead of dividing; 1 of 8 gives 12.5, which rounds to 12.
  if (progress_total_ > 0) {
    percentage = RoundHalfEven(static_cast<double>(progress_count_) * 100.0 /
                               static_cast<double>(progress_total_));
  }
  OnProgress(progress_text_, percentage);
}

void TZLBArchive::LogError(const std::string& message) {
  // Without a handler, messages are dropped.
  if (OnErrorLogged) OnErrorLogged(message);
}
