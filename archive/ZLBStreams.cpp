/*
 * Drives zlib in both directions over 64 KiB buffers. TZLBDeflater pushes input through deflate,
 * gives each full output buffer to the sink, and then reports the total input to the progress
 * callback. Finish drains the rest of the output and resets the buffer. TZLBBlockReader reads a
 * block through the archive file's ReadAt, either copying stored bytes or inflating them, and
 * never asks for more than the bytes left in the block.
 */
#include "archive/ZLBStreams.h"

#include <algorithm>
#include <utility>

namespace {

constexpr size_t kBufferSize = 64 * 1024;

}  // namespace

TZLBDeflater::TZLBDeflater(int zlib_level, TSink sink, TProgress progress)
    : sink_(std::move(sink)),
      progress_(std::move(progress)),
      out_(std::make_unique_for_overwrite<uint8_t[]>(kBufferSize)) {
  if (deflateInit(&stream_, zlib_level) != Z_OK) throw EZLBDeflateError("deflateInit failed");
  stream_.next_out = out_.get();
  stream_.avail_out = static_cast<uInt>(kBufferSize);
}

TZLBDeflater::~TZLBDeflater() {
  deflateEnd(&stream_);
}

void TZLBDeflater::Write(const uint8_t* data, size_t count) {
  while (count > 0) {
    // Input goes to zlib in pieces of at most 1 GiB because avail_in is a zlib uInt, so a 3 GiB
    // buffer takes three passes.
    const size_t part = std::min<size_t>(count, 1u << 30);
    stream_.next_in = const_cast<uint8_t*>(data);
    stream_.avail_in = static_cast<uInt>(part);
    Run(Z_NO_FLUSH);
    data += part;
    count -= part;
  }
}

void TZLBDeflater::Finish() {
  stream_.next_in = nullptr;
  stream_.avail_in = 0;
  Run(Z_FINISH);
  const size_t rest = kBufferSize - stream_.avail_out;
  if (rest > 0) sink_(out_.get(), rest);
  stream_.next_out = out_.get();
  stream_.avail_out = static_cast<uInt>(kBufferSize);
}

void TZLBDeflater::Run(int flush) {
  for (;;) {
    const int ret = deflate(&stream_, flush);
    if (ret == Z_STREAM_ERROR) throw EZLBDeflateError("deflate failed");
    if (stream_.avail_out == 0) {
      sink_(out_.get(), kBufferSize);
      stream_.next_out = out_.get();
      stream_.avail_out = static_cast<uInt>(kBufferSize);
      if (progress_) progress_(stream_.total_in);
      continue;
    }
    // With Z_FINISH the loop stops only at Z_STREAM_END; otherwise it stops once all input is
    // consumed. Z_BUF_ERROR while output space is left means deflate could not advance.
    if (flush == Z_FINISH ? ret == Z_STREAM_END : stream_.avail_in == 0) return;
    if (ret == Z_BUF_ERROR) throw EZLBDeflateError("deflate made no progress");
  }
}

TZLBBlockReader::TZLBBlockReader(const TZLBFile& archive, int64_t offset, int64_t size, bool stored)
    : archive_(archive), offset_(offset), left_(std::max<int64_t>(size, 0)), stored_(stored) {
  if (stored_) return;
  // The buffer is at least one byte, so an empty block still gets one; a 10 KiB block gets a 10
  // KiB buffer instead of 64 KiB.
  in_size_ = static_cast<size_t>(std::clamp<int64_t>(left_, 1, kBufferSize));
  in_ = std::make_unique_for_overwrite<uint8_t[]>(in_size_);
  // When inflateInit fails, ended_ is set, so Read returns 0 and the destructor skips inflateEnd.
  if (inflateInit(&stream_) != Z_OK) {
    ended_ = true;
    return;
  }
  initialised_ = true;
}

TZLBBlockReader::~TZLBBlockReader() {
  if (initialised_) inflateEnd(&stream_);
}

size_t TZLBBlockReader::Read(uint8_t* buffer, size_t count) {
  if (ended_ || count == 0) return 0;
  if (!stored_) return Inflate(buffer, count);
  const size_t want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(count), left_));
  const size_t got = archive_.ReadAt(offset_, buffer, want);
  offset_ += static_cast<int64_t>(got);
  left_ -= static_cast<int64_t>(got);
  if (got < count) ended_ = true;
  return got;
}

size_t TZLBBlockReader::Inflate(uint8_t* buffer, size_t count) {
  size_t done = 0;
  while (done < count && !ended_) {
    if (stream_.avail_in == 0) {
      const size_t want = static_cast<size_t>(std::min<int64_t>(in_size_, left_));
      const size_t got = archive_.ReadAt(offset_, in_.get(), want);
      offset_ += static_cast<int64_t>(got);
      left_ -= static_cast<int64_t>(got);
      stream_.next_in = in_.get();
      stream_.avail_in = static_cast<uInt>(got);
    }
    const uInt in_before = stream_.avail_in;
    const size_t want = std::min<size_t>(count - done, 1u << 30);
    stream_.next_out = buffer + done;
    stream_.avail_out = static_cast<uInt>(want);
    const int ret = inflate(&stream_, Z_NO_FLUSH);
    const size_t produced = want - stream_.avail_out;
    done += produced;
    if (ret == Z_STREAM_END) {
      ended_ = true;
    } else if (ret != Z_OK && ret != Z_BUF_ERROR) {
      ended_ = true;  // damaged stream, dictionary request or no memory
    } else if (produced == 0 && stream_.avail_in == in_before) {
      ended_ = true;  // no input left that could make progress
    }
  }
  return done;
}
