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
  using TSink = std::function<void(const uint8_t* Data, size_t Count)>;
  using TProgress = std::function<void(uint64_t Consumed)>;

  TZLBDeflater(int ZlibLevel, TSink Sink, TProgress Progress);
  ~TZLBDeflater();
  TZLBDeflater(const TZLBDeflater&) = delete;
  TZLBDeflater& operator=(const TZLBDeflater&) = delete;

  void Write(const uint8_t* Data, size_t Count);
  // Ends the stream and hands the rest of the output to the sink.
  void Finish();

 private:
  void Run(int Flush);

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
  TZLBBlockReader(const TZLBFile& Archive, int64_t Offset, int64_t Size, bool Stored);
  ~TZLBBlockReader();
  TZLBBlockReader(const TZLBBlockReader&) = delete;
  TZLBBlockReader& operator=(const TZLBBlockReader&) = delete;

  // Gives up to Count bytes; fewer means the block ended or is damaged.
  size_t Read(uint8_t* Buffer, size_t Count);

 private:
  size_t Inflate(uint8_t* Buffer, size_t Count);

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
