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
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "archive/ZLBCrc.h"
#include "archive/ZLBMessages.h"
#include "archive/ZLBPaths.h"
#include "archive/ZLBStreams.h"

namespace {

using zlbmsg::Format;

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
  throw std::runtime_error(std::string(Text));
}
[[noreturn]] void Raise(std::string_view Text, std::string_view Argument) {
  throw std::runtime_error(Format(Text, Argument));
}
[[noreturn]] void Raise(std::string_view Text, long long Argument) {
  throw std::runtime_error(Format(Text, Argument));
}

// A file or the archive's data area that does not fit the 32-bit sizes of the format.
class TTooLarge : public std::runtime_error {
 public:
  explicit TTooLarge(const std::string& FileName)
      : std::runtime_error(Format(zlbmsg::kTooLarge, FileName)) {}
};

int RoundHalfEven(double Value) {
  const double lower = std::floor(Value);
  const double fraction = Value - lower;
  double result = lower;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(lower, 2.0) != 0.0)) result += 1.0;
  return static_cast<int>(result);
}

// A path that names something other than a folder.
bool ExistsAsFile(const std::string& Name) {
  struct stat st;
  return ::stat(Name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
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
  if (!ExistsAsFile(FileName)) {
    forget();
    Raise(zlbmsg::kArchiveNotFound);
  }
  TZLBFile file;
  if (!file.OpenRead(FileName)) {
    forget();
    Raise(zlbmsg::kUnableToOpen, FileName);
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
    Raise(zlbmsg::kUnableToOpen, FileName);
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
  if (count < 0 || offset < 0 || offset > end) Raise(zlbmsg::kUnableToReadList);
  const int64_t bytes = count * static_cast<int64_t>(kZLBEntrySize);
  std::vector<uint8_t> data;
  if (trailer_.RegistryCompressed != 0) {
    if (bytes > (end - offset + 1) * kMaxInflateRatio) Raise(zlbmsg::kUnableToReadList);
    SetPhase(ppReadRegistry, "Extracting archive registry", bytes);
    TZLBBlockReader reader(File, offset, false);
    uint8_t chunk[kChunk];
    while (static_cast<int64_t>(data.size()) < bytes) {
      const size_t want =
          static_cast<size_t>(std::min<int64_t>(kChunk, bytes - static_cast<int64_t>(data.size())));
      const size_t got = reader.Read(chunk, want);
      if (got < want) Raise(zlbmsg::kUnableToReadList);
      data.insert(data.end(), chunk, chunk + got);
      progress_count_ += static_cast<int64_t>(got);
      DoProgress();
    }
  } else {
    if (bytes > end - offset) Raise(zlbmsg::kUnableToReadList);
    data.resize(static_cast<size_t>(bytes));
    if (File.ReadAt(offset, data.data(), data.size()) != data.size()) {
      Raise(zlbmsg::kUnableToReadList);
    }
  }
  registry_.reserve(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    AppendEntry(DecodeEntry(data.data() + i * static_cast<int64_t>(kZLBEntrySize)));
  }
}

void TZLBArchive::CreateArchive(const std::string& FileName) {
  TBusy busy(*this);
  DoCloseArchive();
  if (FileName.empty()) return;
  if (ExistsAsFile(FileName)) Raise(zlbmsg::kFileExists);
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
  return found == index_.end() ? -1 : static_cast<int>(found->second);
}

std::string TZLBArchive::SearchKey(const TZLBFileEntry& Entry) {
  return zlbpath::LowerAZ(Entry.PathText() + Entry.NameText());
}

void TZLBArchive::AppendEntry(const TZLBFileEntry& Entry) {
  registry_.push_back(Entry);
  index_.emplace(SearchKey(Entry), registry_.size() - 1);
}

void TZLBArchive::TruncateRegistry(size_t Count) {
  if (Count >= registry_.size()) return;
  registry_.resize(Count);
  index_.clear();
  for (size_t i = 0; i < registry_.size(); ++i) index_.emplace(SearchKey(registry_[i]), i);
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
    if (zlbpath::IsFolder(List[i])) {
      if (RecursePaths) ScanFolder(List[i], List);
      List.erase(List.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  Rewrite([&](TZLBFile& Temp) {
    for (const std::string& item : List) {
      if (IndexOfFile(SearchName(item)) >= 0) {
        LogError(Format(zlbmsg::kAlreadyInArchive, item));
      }
      try {
        AppendFile(Temp, item, true);
      } catch (const TTooLarge& e) {
        LogError(e.what());
      } catch (...) {
        LogError(Format(zlbmsg::kUnableToOpen, item));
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
    if (!temp.OpenReadWrite(temp_name)) Raise(zlbmsg::kUnableToOpen, temp_name);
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
      message = Format(zlbmsg::kUnableToWrite, temp_name);
    } catch (const std::exception& e) {
      message = e.what();
    } catch (...) {
      message = Format(zlbmsg::kUnableToWrite, archive_name_);
    }
    LogError(message);
  }
}

void TZLBArchive::CopyDataArea(TZLBFile& Temp) {
  TZLBFile archive;
  if (!archive.OpenRead(archive_name_)) Raise(zlbmsg::kUnableToOpen, archive_name_);
  if (!CopyBytes(archive, trailer_.RegistryOffset, Temp)) {
    Raise(zlbmsg::kUnableToOpen, archive_name_);
  }
}

void TZLBArchive::ReplaceArchive(const std::string& TempName) {
  struct stat st;
  const mode_t mode =
      ::stat(archive_name_.c_str(), &st) == 0 ? (st.st_mode & 07777) : NewFileMode();
  ::chmod(TempName.c_str(), mode);
  if (::rename(TempName.c_str(), archive_name_.c_str()) == 0) return;
  if (errno != EXDEV) Raise(zlbmsg::kUnableToWrite, archive_name_);
  // The temporary folder is on another file system: copy next to the archive, then rename.
  std::string pattern = archive_name_ + ".XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) Raise(zlbmsg::kUnableToWrite, archive_name_);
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
    Raise(zlbmsg::kUnableToWrite, archive_name_);
  }
  ::unlink(TempName.c_str());
}

void TZLBArchive::AppendFile(TZLBFile& Temp, const std::string& FileName, bool MayUseTempFile) {
  TZLBFile source;
  if (!source.OpenRead(FileName)) Raise(zlbmsg::kUnableToOpen, FileName);
  int64_t size = 0;
  try {
    size = source.Size();
  } catch (const std::system_error&) {
    Raise(zlbmsg::kUnableToOpen, FileName);
  }
  if (size > kMaxOffset) throw TTooLarge(FileName);
  SetPhase(ppCompress, Format("Updating %s", FileName), size);

  // The compressed block waits in memory, or for large sources in a temporary file.
  std::vector<uint8_t> memory;
  std::string spill_name;
  if (MayUseTempFile && size > kInMemoryLimit) spill_name = GetTempFile();
  TTempFile spill_owner(spill_name);
  if (!spill_name.empty()) {
    if (!spill_owner.file.OpenReadWrite(spill_name)) Raise(zlbmsg::kUnableToOpen, spill_name);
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
      Raise(zlbmsg::kUnableToOpen, FileName);
    }
    if (got == 0) break;
    consumed += static_cast<int64_t>(got);
    if (consumed > kMaxOffset) throw TTooLarge(FileName);
    crc = ZLBCrc32(crc, block.get(), got);
    deflater.Write(block.get(), got);
  }
  deflater.Finish();

  const bool compressed = packed < consumed;
  const int64_t stored = compressed ? packed : consumed;
  const int64_t offset = Temp.Position();
  if (offset + stored > kMaxOffset) throw TTooLarge(FileName);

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
    if (!complete) Raise(zlbmsg::kUnableToOpen, FileName);
  } catch (...) {
    Temp.Truncate(offset);
    throw;
  }
  AppendEntry(entry);
}

void TZLBArchive::ExtractFiles(const std::string& DestDir) {
  TBusy busy(*this);
  RequireArchive();
  TZLBFile archive;
  if (!archive.OpenRead(archive_name_)) Raise(zlbmsg::kUnableToOpen, archive_name_);
  try {
    std::string made_folder;
    for (size_t i = 0; i < registry_.size(); ++i) ExtractEntry(archive, i, DestDir, made_folder);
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

void TZLBArchive::ExtractEntry(const TZLBFile& Archive, size_t Index, const std::string& DestDir,
                               std::string& MadeFolder) {
  const TZLBFileEntry entry = registry_[Index];
  const long long index = static_cast<long long>(Index);
  const std::string name = entry.NameText();
  const std::string folder_text = ExtractWithPath ? entry.PathText() : std::string();
  if (!zlbpath::IsSafeName(name) || !zlbpath::IsSafeFolder(folder_text)) {
    throw std::runtime_error(
        Format(Format(zlbmsg::kUnsafeName, index), zlbpath::Printable(entry.PathText() + name)));
  }
  const std::string folder = zlbpath::TargetFolder(DestDir, folder_text);
  if (folder != MadeFolder) {
    if (!zlbpath::ForceFolders(folder)) Raise(zlbmsg::kUnableToCreatePath);
    MadeFolder = folder;
  }
  const std::string target = zlbpath::Join(folder, name);
  bool replace = true;
  if (OnReplaceFile && zlbpath::FileExists(target)) {
    replace = false;
    OnReplaceFile(target, replace);
  }
  if (!replace) return;
  if (entry.UnpackedSize < 0) Raise(zlbmsg::kFileCorrupt, index);

  // The archive being read is never overwritten by one of its own entries.
  TZLBFile out;
  if (Archive.IsSameFile(target) || !out.Create(target)) Raise(zlbmsg::kUnableToCreate, target);
  SetPhase(ppExtract, "Extracting " + name, entry.UnpackedSize);
  TZLBBlockReader reader(Archive, entry.DataOffset, entry.Stored != 0);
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
      Raise(zlbmsg::kFileCorrupt, index);
    }
    for (size_t at = 0; at < got; at += kChunk) {
      progress_count_ += static_cast<int64_t>(std::min(kChunk, got - at));
      DoProgress();
    }
    try {
      out.Write(buffer.get(), got);
    } catch (const std::system_error&) {
      Raise(zlbmsg::kUnableToWrite, target);
    }
    if (CheckCRC) crc = ZLBCrc32(crc, buffer.get(), got);
    if (got < want) Raise(zlbmsg::kFileCorrupt, index);
    remaining -= static_cast<int64_t>(got);
  }
  if (CheckCRC && crc != entry.FileCRC) Raise(zlbmsg::kFileCorrupt, index);
  out.Close();
  if (OnFileExtracted) OnFileExtracted(DestDir + name);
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
  std::error_code error;
  std::string folder = std::filesystem::temp_directory_path(error).string();
  if (error || folder.empty()) folder = "/tmp";
  std::string name = zlbpath::Join(folder, "ZLBXXXXXX");
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) Raise(zlbmsg::kNoTempFile);
  ::close(fd);
  return name;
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
    const std::string path = zlbpath::Join(folder, name);
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (RecursePaths) ScanFolder(path, List);
    } else if (!S_ISLNK(st.st_mode) || !zlbpath::IsFolder(path)) {
      // A link to a folder is not followed, so that a loop of links cannot recurse forever.
      collected.push_back(path);
    }
  }
  List.insert(List.end(), collected.begin(), collected.end());
}

void TZLBArchive::WriteRegistry(TZLBFile& Stream) {
  const int64_t offset = Stream.Size();
  if (offset > kMaxOffset) throw TTooLarge(archive_name_);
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
  } catch (const TZLBDeflateError&) {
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
