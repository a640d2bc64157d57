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
constexpr size_t kExtractBuffer = 64 * kChunk;
constexpr size_t kCopyBlock = 1 << 20;      // copying between files
constexpr size_t kSourceBlock = 64 * 1024;  // feeding the compressor
constexpr int64_t kMaxOffset = INT32_MAX;   // sizes and offsets are signed 32-bit
// deflate never shrinks data by more than this factor, so a registry stream of N bytes cannot
// hold more than N * kMaxInflateRatio bytes of entries.
constexpr int64_t kMaxInflateRatio = 1032;

[[noreturn]] void Raise(std::string_view Text) {
  throw EZLBError(std::string(Text));
}
[[noreturn]] void Raise(std::string_view Text, std::initializer_list<TVariant> Arguments) {
  throw EZLBError(Format(Text, Arguments));
}

// A file that does not fit the archive: too large for the 32-bit sizes of the format, or one
// more than the reader accepts.
KVL_EXCEPTION(EZLBTooLarge, EZLBError);

[[noreturn]] void RaiseTooLarge(const std::string& FileName) {
  throw EZLBTooLarge(Format(zlbmsg::kTooLarge, {FileName}));
}

int RoundHalfEven(double Value) {
  const double lower = std::floor(Value);
  const double fraction = Value - lower;
  double result = lower;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(lower, 2.0) != 0.0)) result += 1.0;
  return static_cast<int>(result);
}

// Removes a temporary file when it goes out of scope.
class TTempFile {
 public:
  TTempFile() = default;
  explicit TTempFile(std::string Name) : name_(std::move(Name)) {}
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
bool CopyBytes(const TZLBFile& From, int64_t Count, TZLBFile& To) {
  const auto block = std::make_unique_for_overwrite<uint8_t[]>(
      static_cast<size_t>(std::min<int64_t>(Count, kCopyBlock)));
  int64_t done = 0;
  while (done < Count) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(Count - done, kCopyBlock));
    const size_t got = From.ReadAt(done, block.get(), want);
    To.Write(block.get(), got);
    done += static_cast<int64_t>(got);
    if (got < want) return false;
  }
  return true;
}

mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

// Marks the component busy for one public operation. An operation started from an event
// handler of another one raises instead of changing the archive under its feet.
class TZLBArchive::TBusy {
 public:
  explicit TBusy(TZLBArchive& Archive) : archive_(Archive) {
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
  destroying_ = true;
  DoCloseArchive();
}

bool TZLBArchive::OpenArchive(const std::string& FileName) {
  TBusy busy(*this);
  DoCloseArchive();
  if (FileName.empty()) return false;
  DoOpenArchive(FileName);
  return true;
}

void TZLBArchive::DoOpenArchive(const std::string& FileName) {
  archive_name_ = FileName;
  auto forget = [this] {
    archive_name_.clear();
    ClearRegistry();
    trailer_ = TZLBTrailer();
    is_new_ = false;
    phase_ = ppIdle;
  };
  if (!FileExists(FileName)) {
    forget();
    Raise(zlbmsg::kArchiveNotFound);
  }
  TZLBFile file;
  if (!file.OpenRead(FileName)) {
    forget();
    Raise(zlbmsg::kUnableToOpen, {FileName});
  }
  int64_t size = 0;
  uint8_t raw[kZLBTrailerSize];
  bool intact = false;
  try {
    size = file.Size();
    const uint32_t crc = CalcCRC(file, kZLBTrailerSize);
    if (size >= static_cast<int64_t>(kZLBTrailerSize) &&
        file.ReadAt(size - kZLBTrailerSize, raw, kZLBTrailerSize) == kZLBTrailerSize) {
      trailer_ = DecodeTrailer(raw);
      intact = trailer_.ArchiveCRC == crc;
    }
  } catch (const std::system_error&) {
    forget();
    Raise(zlbmsg::kUnableToOpen, {FileName});
  }
  if (!intact) {
    forget();
    Raise(zlbmsg::kCorrupted);
  }
  try {
    ReadRegistry(file, size);
  } catch (...) {
    DoCloseArchive();
    Raise(zlbmsg::kUnableToReadList);
  }
  try {
    if (OnArchiveOpened) OnArchiveOpened(*this);
  } catch (...) {
    forget();
    throw;
  }
  file.Close();
  SetPhase(ppIdle, std::string(), 0);
  DoProgress();
}

void TZLBArchive::ReadRegistry(const TZLBFile& File, int64_t FileSize) {
  const int64_t count = trailer_.EntryCount;
  const int64_t offset = trailer_.RegistryOffset;
  const int64_t end = FileSize - static_cast<int64_t>(kZLBTrailerSize);
  if (count < 0 || count > kMaxEntries || offset < 0 || offset > end) {
    Raise(zlbmsg::kUnableToReadList);
  }
  const int64_t bytes = count * static_cast<int64_t>(kZLBEntrySize);
  const bool compressed = trailer_.RegistryCompressed != 0;
  if (compressed ? bytes > (end - offset + 1) * kMaxInflateRatio : bytes > end - offset) {
    Raise(zlbmsg::kUnableToReadList);
  }
  // Entries are decoded as their bytes arrive, so that only the entries themselves are held.
  if (compressed) SetPhase(ppReadRegistry, "Extracting archive registry", bytes);
  TZLBBlockReader reader(File, offset, end - offset, !compressed);
  uint8_t pending[kZLBEntrySize + kChunk];
  size_t held = 0;
  for (int64_t done = 0; done < bytes;) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(kChunk, bytes - done));
    const size_t got = reader.Read(pending + held, want);
    if (got < want) Raise(zlbmsg::kUnableToReadList);
    done += static_cast<int64_t>(got);
    held += got;
    size_t used = 0;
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
  if (!BlocksFitTheDataArea()) Raise(zlbmsg::kUnableToReadList);
}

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

void TZLBArchive::CreateArchive(const std::string& FileName) {
  TBusy busy(*this);
  DoCloseArchive();
  if (FileName.empty()) return;
  if (FileExists(FileName)) Raise(zlbmsg::kFileExists);
  archive_name_ = FileName;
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

void TZLBArchive::GetFileInfo(int Index, TZLBFileEntry& Entry) const {
  if (Index < 0 || static_cast<size_t>(Index) >= registry_.size()) {
    Raise(zlbmsg::kIndexOutOfBounds);
  }
  Entry = registry_[static_cast<size_t>(Index)];
}

int TZLBArchive::IndexOfFile(const std::string& FileName) const {
  RequireArchive();
  const auto found = index_.find(zlbpath::LowerAZ(zlbpath::ToStored(FileName)));
  if (found == index_.end()) return -1;
  KVL_ASSERT(
      found->second < registry_.size() && SearchKey(registry_[found->second]) == found->first,
      "the index names the first registry entry of each search key");
  return static_cast<int>(found->second);
}

std::string TZLBArchive::SearchKey(const TZLBFileEntry& Entry) {
  return zlbpath::LowerAZ(Entry.PathText() + Entry.NameText());
}

void TZLBArchive::AppendEntry(const TZLBFileEntry& Entry) {
  registry_.push_back(Entry);
  index_.emplace(SearchKey(Entry), registry_.size() - 1);
  KVL_ASSERT(index_.size() <= registry_.size(), "every search key of the index has an entry");
}

void TZLBArchive::TruncateRegistry(size_t Count) {
  if (Count >= registry_.size()) return;
  registry_.resize(Count);
  index_.clear();
  for (size_t i = 0; i < registry_.size(); ++i) index_.emplace(SearchKey(registry_[i]), i);
  KVL_ASSERT(index_.size() <= registry_.size(), "every search key of the index has an entry");
}

void TZLBArchive::ClearRegistry() {
  registry_.clear();
  index_.clear();
}

std::string TZLBArchive::SearchName(const std::string& FileName) const {
  return SavePaths ? FileName : zlbpath::FileNamePart(FileName);
}

void TZLBArchive::AddFile(const std::string& FileName) {
  TBusy busy(*this);
  RequireArchive();
  if (IndexOfFile(SearchName(FileName)) >= 0) Raise(zlbmsg::kFileExists);
  Rewrite([&](TZLBFile& Temp) { AppendFile(Temp, FileName, false); });
}

void TZLBArchive::AddFiles(std::vector<std::string>& List) {
  TBusy busy(*this);
  struct TEmptyList {
    std::vector<std::string>& list;
    ~TEmptyList() { list.clear(); }
  } empty_list{List};
  RequireArchive();
  for (size_t i = 0; i < List.size();) {
    if (DirectoryExists(List[i])) {
      if (RecursePaths) ScanFolder(List[i], List);
      List.erase(List.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  Rewrite([&](TZLBFile& Temp) {
    for (const std::string& item : List) {
      if (IndexOfFile(SearchName(item)) >= 0) {
        LogError(Format(zlbmsg::kAlreadyInArchive, {item}));
      }
      try {
        AppendFile(Temp, item, true);
      } catch (const EZLBTooLarge& e) {
        LogError(e.what());
      } catch (...) {
        LogError(Format(zlbmsg::kUnableToOpen, {item}));
      }
    }
  });
}

void TZLBArchive::Rewrite(const std::function<void(TZLBFile& Temp)>& AddBlocks) {
  const size_t kept_entries = registry_.size();
  const TZLBTrailer kept_trailer = trailer_;
  std::string temp_name;
  bool replaced = false;
  try {
    temp_name = GetTempFile();
    TZLBFile temp;
    if (!temp.OpenReadWrite(temp_name)) Raise(zlbmsg::kUnableToOpen, {temp_name});
    temp.TrackCRC();
    if (!is_new_) CopyDataArea(temp);
    AddBlocks(temp);
    WriteRegistry(temp);
    temp.Close();
    ReplaceArchive(temp_name);
    replaced = true;
    const std::string name = archive_name_;
    DoCloseArchive();
    DoOpenArchive(name);
  } catch (...) {
    if (!replaced) {
      if (!temp_name.empty()) ::unlink(temp_name.c_str());
      TruncateRegistry(kept_entries);
      trailer_ = kept_trailer;
    }
    std::string message;
    try {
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

void TZLBArchive::CopyDataArea(TZLBFile& Temp) {
  TZLBFile archive;
  if (!archive.OpenRead(archive_name_)) Raise(zlbmsg::kUnableToOpen, {archive_name_});
  if (!CopyBytes(archive, trailer_.RegistryOffset, Temp)) {
    Raise(zlbmsg::kUnableToOpen, {archive_name_});
  }
}

// The new archive is a file already, often a large one: the platform's WriteFileBytes, which
// takes the whole content in memory, does not fit; the rename below does the same job.
void TZLBArchive::ReplaceArchive(const std::string& TempName) {
  struct stat st;
  const mode_t mode =
      ::stat(archive_name_.c_str(), &st) == 0 ? (st.st_mode & 07777) : NewFileMode();
  ::chmod(TempName.c_str(), mode);
  if (::rename(TempName.c_str(), archive_name_.c_str()) == 0) return;
  if (errno != EXDEV) Raise(zlbmsg::kUnableToWrite, {archive_name_});
  // The temporary folder is on another file system: copy next to the archive, then rename.
  std::string pattern = archive_name_ + ".XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) Raise(zlbmsg::kUnableToWrite, {archive_name_});
  ::close(fd);
  TTempFile sibling(pattern);
  TZLBFile source;
  bool copied = false;
  try {
    if (source.OpenRead(TempName) && sibling.file.OpenReadWrite(pattern)) {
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
  ::unlink(TempName.c_str());
}

void TZLBArchive::AppendFile(TZLBFile& Temp, const std::string& FileName, bool MayUseTempFile) {
  if (static_cast<int64_t>(registry_.size()) >= kMaxEntries) {
    throw EZLBTooLarge(Format(zlbmsg::kArchiveFull, {kMaxEntries, FileName}));
  }
  TZLBFile source;
  if (!source.OpenRead(FileName)) Raise(zlbmsg::kUnableToOpen, {FileName});
  int64_t size = 0;
  try {
    size = source.Size();
  } catch (const std::system_error&) {
    Raise(zlbmsg::kUnableToOpen, {FileName});
  }
  if (size > kMaxOffset) RaiseTooLarge(FileName);
  SetPhase(ppCompress, Format("Updating %s", {FileName}), size);

  // The compressed block waits in memory, or for large sources in a temporary file.
  std::vector<uint8_t> memory;
  std::string spill_name;
  if (MayUseTempFile && size > kInMemoryLimit) spill_name = GetTempFile();
  TTempFile spill_owner(spill_name);
  if (!spill_name.empty()) {
    if (!spill_owner.file.OpenReadWrite(spill_name)) Raise(zlbmsg::kUnableToOpen, {spill_name});
  } else {
    memory.reserve(static_cast<size_t>(deflateBound(nullptr, static_cast<uLong>(size))));
  }
  int64_t packed = 0;
  TZLBDeflater deflater(
      ZlibLevel(CompressionLevel),
      [&](const uint8_t* Data, size_t Count) {
        if (spill_owner.file.IsOpen()) {
          spill_owner.file.Write(Data, Count);
        } else {
          memory.insert(memory.end(), Data, Data + Count);
        }
        packed += static_cast<int64_t>(Count);
      },
      [this](uint64_t Consumed) {
        progress_count_ = static_cast<int64_t>(Consumed);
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
      Raise(zlbmsg::kUnableToOpen, {FileName});
    }
    if (got == 0) break;
    consumed += static_cast<int64_t>(got);
    if (consumed > kMaxOffset) RaiseTooLarge(FileName);
    crc = ZLBCrc32(crc, block.get(), got);
    deflater.Write(block.get(), got);
  }
  deflater.Finish();

  const bool compressed = packed < consumed;
  const int64_t stored = compressed ? packed : consumed;
  const int64_t offset = Temp.Position();
  if (offset + stored > kMaxOffset) RaiseTooLarge(FileName);

  TZLBFileEntry entry;
  entry.FileCRC = crc;
  SetShortString(entry.Name, zlbpath::FileNamePart(FileName));
  if (SavePaths) SetShortString(entry.Path, zlbpath::ToStored(zlbpath::FolderPart(FileName)));
  entry.UnpackedSize = static_cast<int32_t>(consumed);
  entry.DataOffset = static_cast<int32_t>(offset);
  entry.StoredSize = static_cast<int32_t>(stored);
  entry.Stored = compressed ? 0 : 1;
  entry.Level = compressed ? CompressionLevel : 0;
  try {
    bool complete = true;
    if (!compressed) {
      complete = CopyBytes(source, consumed, Temp);
    } else if (spill_owner.file.IsOpen()) {
      complete = CopyBytes(spill_owner.file, packed, Temp);
    } else {
      Temp.Write(memory.data(), memory.size());
    }
    if (!complete) Raise(zlbmsg::kUnableToOpen, {FileName});
  } catch (...) {
    Temp.Truncate(offset);
    throw;
  }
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

void TZLBArchive::ExtractFiles(const std::string& DestDir) {
  TBusy busy(*this);
  RequireArchive();
  TZLBFile archive;
  if (!archive.OpenRead(archive_name_)) Raise(zlbmsg::kUnableToOpen, {archive_name_});
  try {
    TExtraction extraction{archive, DestDir, {}, {}, {}};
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

void TZLBArchive::ExtractEntry(TExtraction& Extraction, size_t Index) {
  const TZLBFileEntry entry = registry_[Index];
  const int index = static_cast<int>(Index);
  const std::string name = entry.NameText();
  const std::string folder_text = ExtractWithPath ? entry.PathText() : std::string();
  if (!zlbpath::IsSafeName(name) || !zlbpath::IsSafeFolder(folder_text)) {
    Raise(zlbmsg::kUnsafeName, {index, zlbpath::Printable(entry.PathText() + name)});
  }
  const TZLBFolder& folder = EntryFolder(Extraction, index, folder_text);
  const std::string target =
      JoinPath(zlbpath::TargetFolder(Extraction.dest_dir, folder_text), name);
  const TZLBFolder::TKind kind = folder.KindOf(name);
  if (kind == TZLBFolder::nkOther) Raise(zlbmsg::kNotAFile, {target});
  bool replace = true;
  if (OnReplaceFile && kind != TZLBFolder::nkNone) {
    replace = false;
    OnReplaceFile(target, replace);
  }
  if (!replace) return;
  if (entry.UnpackedSize < 0) throw EZLBCorruptEntry(index);
  // The archive being read is never replaced by one of its own entries.
  if (Extraction.archive.IsSameFileAt(folder.Fd(), name)) Raise(zlbmsg::kIsTheArchive, {target});

  TZLBNewFile out(folder, name);
  if (!out.Create()) Raise(zlbmsg::kUnableToCreate, {target});
  WriteEntryData(Extraction.archive, entry, index, out.File(), target);
  if (!out.Commit()) Raise(zlbmsg::kUnableToWrite, {target});
  if (OnFileExtracted) OnFileExtracted(Extraction.dest_dir + name);
}

const TZLBFolder& TZLBArchive::EntryFolder(TExtraction& Extraction, int Index,
                                           const std::string& FolderText) {
  if (Extraction.folder.IsOpen() && FolderText == Extraction.folder_text) {
    return Extraction.folder;
  }
  const std::string dest_dir = Extraction.dest_dir.empty() ? "." : Extraction.dest_dir;
  if (!Extraction.destination.IsOpen()) {
    // The destination itself is the caller's choice: links in its own path are followed.
    try {
      ForceDirectories(dest_dir);
    } catch (const EFCreateError&) {
      Raise(zlbmsg::kUnableToCreatePath);
    }
    if (!Extraction.destination.Open(dest_dir)) Raise(zlbmsg::kUnableToCreatePath);
  }
  Extraction.folder.Close();
  const std::vector<std::string> parts = zlbpath::FolderParts(FolderText);
  size_t reached = 0;
  switch (Extraction.destination.OpenBeneath(parts, Extraction.folder, reached)) {
    case TZLBFolder::brOpened:
      break;
    case TZLBFolder::brLink: {
      std::string link = dest_dir;
      for (size_t i = 0; i <= reached; ++i) link = JoinPath(link, parts[i]);
      Raise(zlbmsg::kThroughLink, {Index, zlbpath::Printable(link)});
    }
    case TZLBFolder::brFailed:
      Raise(zlbmsg::kUnableToCreatePath);
  }
  Extraction.folder_text = FolderText;
  return Extraction.folder;
}

void TZLBArchive::WriteEntryData(const TZLBFile& Archive, const TZLBFileEntry& Entry, int Index,
                                 TZLBFile& Out, const std::string& Target) {
  SetPhase(ppExtract, "Extracting " + Entry.NameText(), Entry.UnpackedSize);
  TZLBBlockReader reader(Archive, Entry.DataOffset, Entry.StoredSize, Entry.Stored != 0);
  const size_t buffer_size =
      static_cast<size_t>(std::min<int64_t>(kExtractBuffer, Entry.UnpackedSize));
  const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(buffer_size);
  uint32_t crc = 0;
  int64_t remaining = Entry.UnpackedSize;
  while (remaining > 0) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(buffer_size, remaining));
    size_t got = 0;
    try {
      got = reader.Read(buffer.get(), want);
    } catch (const std::system_error&) {
      throw EZLBCorruptEntry(Index);
    }
    for (size_t at = 0; at < got; at += kChunk) {
      progress_count_ += static_cast<int64_t>(std::min(kChunk, got - at));
      DoProgress();
    }
    try {
      Out.Write(buffer.get(), got);
    } catch (const std::system_error&) {
      Raise(zlbmsg::kUnableToWrite, {Target});
    }
    if (CheckCRC) crc = ZLBCrc32(crc, buffer.get(), got);
    if (got < want) throw EZLBCorruptEntry(Index);
    remaining -= static_cast<int64_t>(got);
  }
  if (CheckCRC && crc != Entry.FileCRC) throw EZLBCorruptEntry(Index);
}

uint32_t TZLBArchive::CalcCRC(const TZLBFile& Stream, int64_t SkipTail) const {
  const int64_t length = Stream.Size() - SkipTail;
  if (length <= 0) return 0;
  uint32_t tracked_crc = 0;
  int64_t tracked_length = 0;
  if (Stream.TrackedCRC(tracked_crc, tracked_length) && tracked_length == length) {
    return tracked_crc;
  }
  const auto block = std::make_unique_for_overwrite<uint8_t[]>(
      static_cast<size_t>(std::min<int64_t>(kCrcBlock, length)));
  uint32_t crc = 0;
  for (int64_t done = 0; done < length;) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(kCrcBlock, length - done));
    const size_t got = Stream.ReadAt(done, block.get(), want);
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

void TZLBArchive::ScanFolder(const std::string& Folder, std::vector<std::string>& List) {
  std::string folder = Folder;
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> names;
  while (const dirent* item = ::readdir(dir)) {
    const std::string name = item->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  std::vector<std::string> collected;
  for (const std::string& name : names) {
    const std::string path = JoinPath(folder, name);
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (RecursePaths) ScanFolder(path, List);
    } else if (!S_ISLNK(st.st_mode) || !DirectoryExists(path)) {
      // A link to a folder is not followed, so that a loop of links cannot recurse forever.
      collected.push_back(path);
    }
  }
  List.insert(List.end(), collected.begin(), collected.end());
}

void TZLBArchive::WriteRegistry(TZLBFile& Stream) {
  const int64_t offset = Stream.Size();
  if (offset > kMaxOffset) RaiseTooLarge(archive_name_);
  trailer_.RegistryOffset = static_cast<int32_t>(offset);
  std::vector<uint8_t> buffer(registry_.size() * kZLBEntrySize);
  for (size_t i = 0; i < registry_.size(); ++i) {
    EncodeEntry(registry_[i], buffer.data() + i * kZLBEntrySize);
  }
  SetPhase(ppWriteRegistry, "Writing archive registry", static_cast<int64_t>(buffer.size()));
  Stream.Seek(offset);
  bool compressed = false;
  try {
    TZLBDeflater deflater(
        ZlibLevel(CompressionLevel),
        [&Stream](const uint8_t* Data, size_t Count) { Stream.Write(Data, Count); },
        [this](uint64_t) { DoProgress(); });
    deflater.Write(buffer.data(), buffer.size());
    deflater.Finish();
    compressed = true;
  } catch (const EZLBDeflateError&) {
  } catch (const std::system_error&) {
  }
  if (compressed) {
    trailer_.RegistryPackedSize = static_cast<int32_t>(Stream.Position() - offset);
    trailer_.RegistryCompressed = 1;
  } else {
    Stream.Truncate(offset);
    Stream.Write(buffer.data(), buffer.size());
    trailer_.RegistryPackedSize = 0;
    trailer_.RegistryCompressed = 0;
  }
  trailer_.EntryCount = static_cast<int32_t>(registry_.size());
  trailer_.FormatVersion = 1;
  trailer_.Reserved.fill(0);
  trailer_.ArchiveCRC = CalcCRC(Stream, 0);
  uint8_t raw[kZLBTrailerSize];
  EncodeTrailer(trailer_, raw);
  Stream.Seek(Stream.Size());
  Stream.Write(raw, sizeof raw);
}

void TZLBArchive::SetPhase(TProgressPhase Phase, std::string Text, int64_t Total) {
  phase_ = Phase;
  progress_text_ = std::move(Text);
  progress_total_ = Total;
  progress_count_ = 0;
}

void TZLBArchive::DoProgress() {
  if (destroying_ || !OnProgress) return;
  if (phase_ == ppIdle) {
    OnProgress(archive_name_, 0);
    return;
  }
  int percentage = 0;
  if (progress_total_ > 0) {
    percentage = RoundHalfEven(static_cast<double>(progress_count_) * 100.0 /
                               static_cast<double>(progress_total_));
  }
  OnProgress(progress_text_, percentage);
}

void TZLBArchive::LogError(const std::string& Message) {
  if (OnErrorLogged) OnErrorLogged(Message);
}
