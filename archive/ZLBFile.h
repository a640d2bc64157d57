// A file handle for archive work: opening regular files only, positioned and sequential reads,
// appending writes, size and truncation. I/O errors raise std::system_error; callers turn them
// into the archive's messages.
// The platform's Files.h reads and writes whole files in memory; archives and their sources are
// read and written in blocks at given offsets, hence this handle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class TZLBFile {
 public:
  TZLBFile() = default;
  ~TZLBFile();
  TZLBFile(const TZLBFile&) = delete;
  TZLBFile& operator=(const TZLBFile&) = delete;

  // Opens an existing regular file for reading. False when it does not exist, cannot be opened
  // or is not a regular file (a pipe or device is never opened, so a read cannot block).
  bool OpenRead(const std::string& file_name);
  // Opens an existing regular file for reading and writing, positioned at its end.
  bool OpenReadWrite(const std::string& file_name);
  // Creates a new file named Name in the open folder Folder for writing. False, with errno set,
  // when the name is taken (EEXIST) or the file cannot be made; a link of that name is never
  // followed.
  bool CreateNewAt(int folder, const std::string& name);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  int64_t Size() const;
  int64_t Position() const { return position_; }
  void Seek(int64_t position) { position_ = position; }

  // Reads up to Count bytes at the current position and advances it; fewer only at the end.
  size_t Read(void* buffer, size_t count);
  // Reads up to Count bytes at Offset without moving the position; fewer only at the end.
  size_t ReadAt(int64_t offset, void* buffer, size_t count) const;
  // Writes Count bytes at the current position and advances it.
  void Write(const void* buffer, size_t count);
  // Cuts the file to Size bytes and moves the position there.
  void Truncate(int64_t size);
  // True when Name in the open folder Folder is this file, opened by OpenRead or OpenReadWrite,
  // itself (the same file, not a symbolic link to it).
  bool IsSameFileAt(int folder, const std::string& name) const;
  // Sets the permission bits.
  void SetMode(unsigned mode);

  // Starts keeping the CRC-32 of an empty file while it is written from its start onwards, so
  // that its checksum needs no second pass. Any other write or a truncation stops it.
  void TrackCRC();
  // The kept CRC-32 and the number of bytes it covers; false when none is kept.
  bool TrackedCRC(uint32_t& crc, int64_t& length) const;

 private:
  // Opens a regular file that exists (never a pipe or device) with the access mode O_RDONLY or
  // O_RDWR, positioned at its start or its end.
  bool OpenExisting(const std::string& file_name, int access, bool at_end);

  int fd_ = -1;
  int64_t position_ = 0;
  uint64_t device_ = 0;  // identity of the open file
  uint64_t inode_ = 0;
  bool tracking_ = false;
  uint32_t crc_ = 0;
  int64_t tracked_ = 0;  // bytes covered by crc_
};
