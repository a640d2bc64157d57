// ParadoxDoc: a pxlib document owned by the code that opens it, whose errors are kept and
// raised as engine errors instead of being printed. A file it creates may be kept in memory
// while pxlib writes it (KeepInMemory) and written out whole when it closes, and a file it reads
// may be read from memory (ReadInMemory): pxlib asks its stream for the position before and
// after every field it reads or writes, a system call each on a file, which would dominate the
// time a large table takes.
#pragma once

// pxlib declares its functions without C linkage.
extern "C" {
#include <paradox.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "zde/DbiErrors.h"

namespace zde::standard {

// A pxlib document with an error handler that keeps the last message.
class TPxDoc {
 public:
  TPxDoc() {
    PX_boot();
    doc_ = PX_new3(&TPxDoc::OnError, nullptr, nullptr, nullptr, this);
    if (!doc_) RaiseEngine(DBIERR_INTERNAL, "pxlib could not start");
  }
  ~TPxDoc() {
    if (opened_) PX_close(doc_);
    PX_delete(doc_);
  }

  // Moves the file pxlib has just created at path into memory; pxlib reads and writes it there
  // from now on, and Close writes it to path. DBIERR_FILEWRITE when the file cannot be read.
  void KeepInMemory(const std::string& path) {
    pxstream_t* stream = doc_->px_stream;
    if (!stream || stream->type != pxfIOFile || !stream->s.fp) return;
    std::fflush(stream->s.fp);
    auto memory = std::make_unique<TMemoryFile>();
    memory->path = path;
    memory->position = std::ftell(stream->s.fp);
    std::ifstream in(path, std::ios::binary);
    memory->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) RaiseEngine(DBIERR_FILEWRITE, "Cannot read back " + path);
    UseMemory(std::move(memory));
  }
  // Lets pxlib read the file it has just opened from bytes, the file's contents, instead.
  void ReadInMemory(std::string bytes) {
    pxstream_t* stream = doc_->px_stream;
    if (!stream || stream->type != pxfIOFile || !stream->s.fp) return;
    auto memory = std::make_unique<TMemoryFile>();
    memory->position = std::ftell(stream->s.fp);
    memory->bytes = std::move(bytes);
    UseMemory(std::move(memory));
  }
  TPxDoc(const TPxDoc&) = delete;
  TPxDoc& operator=(const TPxDoc&) = delete;

  pxdoc_t* operator->() const { return doc_; }
  pxdoc_t* get() const { return doc_; }
  void SetOpened() { opened_ = true; }
  // Closes the document: its files are complete afterwards.
  void Close() {
    if (opened_) PX_close(doc_);
    opened_ = false;
    if (!memory_ || memory_->path.empty()) return;
    std::unique_ptr<TMemoryFile> memory = std::move(memory_);
    std::ofstream out(memory->path, std::ios::binary | std::ios::trunc);
    out.write(memory->bytes.data(), static_cast<std::streamsize>(memory->bytes.size()));
    out.close();
    if (!out) RaiseEngine(DBIERR_FILEWRITE, "Cannot write " + memory->path);
  }
  const std::string& LastError() const { return error_; }
  // Raises code with what and pxlib's last message.
  [[noreturn]] void Fail(DBIResult code, const std::string& what) const {
    RaiseEngine(code, error_.empty() ? what : what + ": " + error_);
  }

 private:
  // A file held in memory while pxlib reads or writes it.
  struct TMemoryFile {
    std::string path;   // where Close writes it, empty for a file only read
    std::string bytes;  // its contents
    long position = 0;  // pxlib's position in it
  };

  static void OnError(pxdoc_t*, int, const char* message, void* self) {
    static_cast<TPxDoc*>(self)->error_ = message ? message : "";
  }
  // Points pxlib's stream at memory instead of its file, which is closed.
  void UseMemory(std::unique_ptr<TMemoryFile> memory) {
    pxstream_t* stream = doc_->px_stream;
    if (stream->close) std::fclose(stream->s.fp);
    stream->close = 0;
    stream->s.stream = memory.get();
    stream->read = &TPxDoc::MemoryRead;
    stream->seek = &TPxDoc::MemorySeek;
    stream->tell = &TPxDoc::MemoryTell;
    stream->write = &TPxDoc::MemoryWrite;
    memory_ = std::move(memory);
  }
  static TMemoryFile& Memory(pxstream_t* stream) {
    return *static_cast<TMemoryFile*>(stream->s.stream);
  }
  static size_t MemoryRead(pxdoc_t*, pxstream_t* stream, size_t size, void* buffer) {
    TMemoryFile& m = Memory(stream);
    std::size_t at = static_cast<std::size_t>(m.position);
    std::size_t n = at < m.bytes.size() ? std::min(size, m.bytes.size() - at) : 0;
    if (n) std::memcpy(buffer, m.bytes.data() + at, n);
    m.position += static_cast<long>(n);
    return n;
  }
  static size_t MemoryWrite(pxdoc_t*, pxstream_t* stream, size_t size, void* buffer) {
    TMemoryFile& m = Memory(stream);
    std::size_t at = static_cast<std::size_t>(m.position);
    if (at + size > m.bytes.size()) m.bytes.resize(at + size);
    if (size) std::memcpy(m.bytes.data() + at, buffer, size);
    m.position += static_cast<long>(size);
    return size;
  }
  static int MemorySeek(pxdoc_t*, pxstream_t* stream, long offset, int whence) {
    TMemoryFile& m = Memory(stream);
    long base = whence == SEEK_CUR ? m.position
                : whence == SEEK_END ? static_cast<long>(m.bytes.size())
                                     : 0;
    if (base + offset < 0) return -1;
    m.position = base + offset;
    return 0;
  }
  static long MemoryTell(pxdoc_t*, pxstream_t* stream) { return Memory(stream).position; }

  pxdoc_t* doc_ = nullptr;
  bool opened_ = false;
  std::string error_;
  std::unique_ptr<TMemoryFile> memory_;  // the file while pxlib uses it in memory, or null
};

}  // namespace zde::standard
