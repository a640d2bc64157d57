// zlib streams of a ZLB archive: a deflater that feeds a sink and reports progress every 64 KiB
// of output, and a reader that gives back the bytes of a data block, stored or inflated, without
// reading past the block's end.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "archive/ZLBError.h"
#include "archive/ZLBFile.h"

// Raised by TZLBDeflater when zlib itself fails.
KVL_EXCEPTION(EZLBDeflateError, EZLBError);

// One deflate run producing one zlib stream (RFC 1950). Output goes to the sink in blocks of at
// most 64 KiB; after each full block the progress callback gets the bytes consumed so far.
class TZLBDeflater {
 public:
  using TSink = std::function<void(const uint8_t* data, size_t count)>;
  using TProgress = std::function<void(uint64_t consumed)>;

  TZLBDeflater(int zlib_level, TSink sink, TProgress progress);
  ~TZLBDeflater();
  TZLBDeflater(const TZLBDeflater&) = delete;
  TZLBDeflater& operator=(const TZLBDeflater&) = delete;

  void Write(const uint8_t* data, size_t count);
  // Ends the stream and hands the rest of the output to the sink.
  void Finish();

 private:
  void Run(int flush);

  z_stream stream_{};
  TSink sink_;
  TProgress progress_;
  std::unique_ptr<uint8_t[]> out_;
};

// The bytes of one data block read from an archive file: the Size bytes of the file from Offset
// when Stored, else the output of one inflate run over them. Never reads past the block or the
// end of the file and never loops without progress; damaged data only ends the output early.
class TZLBBlockReader {
 public:
  TZLBBlockReader(const TZLBFile& archive, int64_t offset, int64_t size, bool stored);
  ~TZLBBlockReader();
  TZLBBlockReader(const TZLBBlockReader&) = delete;
  TZLBBlockReader& operator=(const TZLBBlockReader&) = delete;

  // Gives up to Count bytes; fewer means the block ended or is damaged.
  size_t Read(uint8_t* buffer, size_t count);

 private:
  size_t Inflate(uint8_t* buffer, size_t count);

  const TZLBFile& archive_;
  int64_t offset_;  // next byte of the file to read
  int64_t left_;    // bytes of the block not read yet
  bool stored_;
  bool ended_ = false;
  bool initialised_ = false;
  z_stream stream_{};
  std::unique_ptr<uint8_t[]> in_;  // input buffer: 64 KiB, or the whole block when smaller
  size_t in_size_ = 0;
};
