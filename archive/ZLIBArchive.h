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
  using TReplaceFileEvent = std::function<void(const std::string& Filename, bool& Replace)>;
  using TFileExtractedEvent = std::function<void(const std::string& Filename)>;
  using TNotifyEvent = std::function<void(TZLBArchive& Sender)>;
  using TErrorLogEvent = std::function<void(const std::string& psMsg)>;
  using TProgressEvent = std::function<void(const std::string& psMsg, int Percentage)>;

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
  bool OpenArchive(const std::string& FileName);
  // Starts a new archive that the first add writes.
  void CreateArchive(const std::string& FileName);
  // Forgets archive, registry and trailer.
  void CloseArchive();

  int FileCount() const;
  void GetFileInfo(int Index, TZLBFileEntry& Entry) const;
  // The first entry whose stored folder and name match FileName (either separator, A-Z without
  // regard to case), else -1.
  int IndexOfFile(const std::string& FileName) const;

  // Adds one file; a name already in the archive raises "File already exists".
  void AddFile(const std::string& FileName);
  // Adds files and folders (a folder's files when RecursePaths is on). Problems with single
  // files go to OnErrorLogged; the list ends empty.
  void AddFiles(std::vector<std::string>& List);
  // Extracts every entry below DestDir (made when missing). Stored folders are walked from DestDir
  // without following a symbolic link; each file is written under a temporary name beside its
  // own and renamed into place, so an entry that fails leaves the file it would replace as it
  // was. A folder, pipe or device of an entry's name is refused, never opened.
  void ExtractFiles(const std::string& DestDir);

  // CRC-32 of the first (size - SkipTail) bytes of Stream; 0 when there are none.
  uint32_t CalcCRC(const TZLBFile& Stream, int64_t SkipTail) const;
  // Creates a new empty file with a unique name in the temporary folder and returns its name.
  virtual std::string GetTempFile();
  // Appends the files of Folder (and, with RecursePaths, of its subfolders first) to List.
  virtual void ScanFolder(const std::string& Folder, std::vector<std::string>& List);
  // Appends the registry and the trailer to a new archive file positioned at its end.
  void WriteRegistry(TZLBFile& Stream);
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
  void DoOpenArchive(const std::string& FileName);
  void ReadRegistry(const TZLBFile& File, int64_t FileSize);
  // True when every data block lies in the data area and no two blocks share a byte.
  bool BlocksFitTheDataArea() const;
  void DoCloseArchive();
  std::string SearchName(const std::string& FileName) const;
  // Registry changes keep index_ in step.
  static std::string SearchKey(const TZLBFileEntry& Entry);
  void AppendEntry(const TZLBFileEntry& Entry);
  void TruncateRegistry(size_t Count);
  void ClearRegistry();
  void Rewrite(const std::function<void(TZLBFile& Temp)>& AddBlocks);
  void CopyDataArea(TZLBFile& Temp);
  void ReplaceArchive(const std::string& TempName);
  void AppendFile(TZLBFile& Temp, const std::string& FileName, bool MayUseTempFile);
  // Extracts one entry into the folders Extraction keeps open.
  void ExtractEntry(TExtraction& Extraction, size_t Index);
  // The folder below the destination that entry Index with the stored folder FolderText goes to,
  // opened (and made) without following a link; the previous entry's when it is the same.
  const TZLBFolder& EntryFolder(TExtraction& Extraction, int Index, const std::string& FolderText);
  // Writes the unpacked bytes of entry Index to Out, checking its CRC-32 when CheckCRC is on.
  void WriteEntryData(const TZLBFile& Archive, const TZLBFileEntry& Entry, int Index, TZLBFile& Out,
                      const std::string& Target);
  void LogError(const std::string& Message);
  void SetPhase(TProgressPhase Phase, std::string Text, int64_t Total);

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
