// TZLBArchive: opens, lists, extracts and writes ZLB archives (the format is described in
// ZLBFormat.h). Works synchronously on the caller's thread and reports through events: progress
// per phase, per-file problems while adding, replacement questions and extracted files.
//
// States:
//   no archive  ArchiveName() empty      OpenArchive -> open, CreateArchive -> new
//   new         IsNew(), nothing on disk  the first AddFile/AddFiles writes it -> open
//   open        registry and trailer in memory; every add rewrites the file and reopens it
// CloseArchive, OpenArchive, CreateArchive and the destructor end the current state first.
//
// Failures raise EZLBError (ZLBError.h) with the texts of ZLBMessages.h; damaged entry data
// found by ExtractFiles raises EZLBCorruptEntry, which names the entry.
//
// What an archive can make the reader hold is bounded: at most kMaxEntries entries, read one by
// one from the registry, and data blocks that lie in the data area without overlapping, so that
// neither a small registry nor a few shared blocks can stand for gigabytes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "archive/ZLBDestination.h"
#include "archive/ZLBError.h"
#include "archive/ZLBFile.h"
#include "archive/ZLBFormat.h"

class TZLBArchive {
 public:
  using TReplaceFileEvent = std::function<void(const std::string& filename, bool& replace)>;
  using TFileExtractedEvent = std::function<void(const std::string& filename)>;
  using TNotifyEvent = std::function<void(TZLBArchive& sender)>;
  using TErrorLogEvent = std::function<void(const std::string& ps_msg)>;
  using TProgressEvent = std::function<void(const std::string& ps_msg, int percentage)>;

  enum TProgressPhase { ppIdle, ppReadRegistry, ppExtract, ppCompress, ppWriteRegistry };

  // Sources above this size are compressed into a temporary file by AddFiles, not in memory.
  static constexpr int64_t kInMemoryLimit = 20971520;
  // The most entries an archive may have; an archive claiming more cannot be opened. A real
  // archive holds the files of one program folder, a few thousand at most.
  static constexpr int64_t kMaxEntries = 65536;

  TZLBArchive();
  virtual ~TZLBArchive();
  TZLBArchive(const TZLBArchive&) = delete;
  TZLBArchive& operator=(const TZLBArchive&) = delete;

  // Settings.
  TFileCompressionLevel CompressionLevel = fcDefault;
  bool ExtractWithPath = false;
  bool CheckCRC = false;
  bool SavePaths = false;
  bool RecursePaths = false;

  // Events.
  TReplaceFileEvent OnReplaceFile;
  TFileExtractedEvent OnFileExtracted;
  TNotifyEvent OnArchiveOpened;
  TErrorLogEvent OnErrorLogged;
  TProgressEvent OnProgress;

  // Opens an existing archive and reads its registry; false only for an empty name. Any failure
  // leaves no archive open.
  bool OpenArchive(const std::string& file_name);
  // Starts a new archive that the first add writes.
  void CreateArchive(const std::string& file_name);
  // Forgets archive, registry and trailer.
  void CloseArchive();

  int FileCount() const;
  void GetFileInfo(int index, TZLBFileEntry& entry) const;
  // The first entry whose stored folder and name match FileName (either separator, A-Z without
  // regard to case), else -1.
  int IndexOfFile(const std::string& file_name) const;

  // Adds one file; a name already in the archive raises "File already exists".
  void AddFile(const std::string& file_name);
  // Adds files and folders (a folder's files when RecursePaths is on). Problems with single
  // files go to OnErrorLogged; the list ends empty.
  void AddFiles(std::vector<std::string>& list);
  // Extracts every entry below DestDir (made when missing). Stored folders are walked from DestDir
  // without following a symbolic link; each file is written under a temporary name beside its
  // own and renamed into place, so an entry that fails leaves the file it would replace as it
  // was. A folder, pipe or device of an entry's name is refused, never opened.
  void ExtractFiles(const std::string& dest_dir);

  // CRC-32 of the first (size - SkipTail) bytes of Stream; 0 when there are none.
  uint32_t CalcCRC(const TZLBFile& stream, int64_t skip_tail) const;
  // Creates a new empty file with a unique name in the temporary folder and returns its name.
  virtual std::string GetTempFile();
  // Appends the files of Folder (and, with RecursePaths, of its subfolders first) to List.
  virtual void ScanFolder(const std::string& folder, std::vector<std::string>& list);
  // Appends the registry and the trailer to a new archive file positioned at its end.
  void WriteRegistry(TZLBFile& stream);
  // Raises OnProgress for the current phase.
  void DoProgress();

  const std::string& ArchiveName() const { return archive_name_; }
  bool IsNew() const { return is_new_; }
  const TZLBTrailer& Trailer() const { return trailer_; }
  TProgressPhase ProgressPhase() const { return phase_; }

 private:
  class TBusy;
  struct TExtraction;

  void RequireArchive() const;
  void DoOpenArchive(const std::string& file_name);
  void ReadRegistry(const TZLBFile& file, int64_t file_size);
  // True when every data block lies in the data area and no two blocks share a byte.
  bool BlocksFitTheDataArea() const;
  void DoCloseArchive();
  std::string SearchName(const std::string& file_name) const;
  // Registry changes keep index_ in step.
  static std::string SearchKey(const TZLBFileEntry& entry);
  void AppendEntry(const TZLBFileEntry& entry);
  void TruncateRegistry(size_t count);
  void ClearRegistry();
  void Rewrite(const std::function<void(TZLBFile& temp)>& add_blocks);
  void CopyDataArea(TZLBFile& temp);
  void ReplaceArchive(const std::string& temp_name);
  void AppendFile(TZLBFile& temp, const std::string& file_name, bool may_use_temp_file);
  // Extracts one entry into the folders Extraction keeps open.
  void ExtractEntry(TExtraction& extraction, size_t position);
  // The folder below the destination that entry Index with the stored folder FolderText goes to,
  // opened (and made) without following a link; the previous entry's when it is the same.
  const TZLBFolder& EntryFolder(TExtraction& extraction, int index, const std::string& folder_text);
  // Writes the unpacked bytes of entry Index to Out, checking its CRC-32 when CheckCRC is on.
  void WriteEntryData(const TZLBFile& archive, const TZLBFileEntry& entry, int index, TZLBFile& out,
                      const std::string& target);
  void LogError(const std::string& message);
  void SetPhase(TProgressPhase phase, std::string text, int64_t total);

  std::string archive_name_;
  bool is_new_ = false;
  TZLBTrailer trailer_;
  std::vector<TZLBFileEntry> registry_;
  // Stored folder and name, A-Z lower-cased, to the first entry holding them.
  std::unordered_map<std::string, size_t> index_;
  TProgressPhase phase_ = ppIdle;
  std::string progress_text_;
  int64_t progress_total_ = 0;
  int64_t progress_count_ = 0;
  bool busy_ = false;
  bool destroying_ = false;
};
