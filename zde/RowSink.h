// RowSink: the encoded form in which a buffered dataset keeps its rows, and TRowSink, the writer
// of that form. A cursor that writes its cells into the sink straight from the server's buffers
// (TCursor::FetchBuffered) copies each value once on its way to the buffer.
//
// Encoding of a row: the cell count as a 2-byte number, then per cell (offset/size/meaning):
//   0  1    kind (TValueKind)
//   1  1-10 kInt: the value zigzag-encoded as a varint (7 bits a byte, low bits first)
//   1  8    kFloat, kDateTime: the 8 bytes of f
//   1  1-10 kText, kBytes: length n as a varint, then n bytes
//   -  0    kNull: nothing more
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "zde/Value.h"

namespace zde {

// Writes one row at a time into room its owner provides. A row is written by BeginRow and one
// Put per cell; the owner decides whether to keep it, and a row not kept is dropped by the next
// BeginRow.
class TRowSink {
 public:
  TRowSink(const TRowSink&) = delete;
  TRowSink& operator=(const TRowSink&) = delete;

  // Starts a row of count cells.
  void BeginRow(std::size_t count) {
    p_ = row_;
    Room(2);
    const auto n = static_cast<std::uint16_t>(count);
    std::memcpy(p_, &n, 2);
    p_ += 2;
  }
  void PutNull() {
    Room(1);
    *p_++ = static_cast<char>(TValueKind::kNull);
  }
  void PutInt(std::int64_t v) {
    Room(11);
    // A local cursor: the bytes written cannot change it, so it stays in a register.
    char* p = p_;
    *p++ = static_cast<char>(TValueKind::kInt);
    p = PutVarint(p, (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63));
    p_ = p;
  }
  void PutFloat(double v) { PutNumber(TValueKind::kFloat, v); }
  void PutDateTime(double v) { PutNumber(TValueKind::kDateTime, v); }
  void PutText(std::string_view v) { PutChars(TValueKind::kText, v); }
  void PutBytes(std::string_view v) { PutChars(TValueKind::kBytes, v); }
  // Writes a cell of any kind.
  void Put(const TValue& v);
  // Writes a whole row: BeginRow and one Put per cell.
  void PutRow(const TRow& row) {
    BeginRow(row.size());
    for (const TValue& v : row) Put(v);
  }

 protected:
  TRowSink() = default;
  ~TRowSink() = default;

  // Gives room for at least need more bytes after p_: moves the row begun so far (row_ to p_)
  // to new room when the present room is too small, and sets row_, p_ and end_ to it.
  virtual void Grow(std::size_t need) = 0;

  // Makes sure of need bytes of room after p_.
  void Room(std::size_t need) {
    if (static_cast<std::size_t>(end_ - p_) < need) Grow(need);
  }

  char* row_ = nullptr;  // start of the row being written; the rows before it are the owner's
  char* p_ = nullptr;    // where the next byte of the row goes
  char* end_ = nullptr;  // end of the room

 private:
  static char* PutVarint(char* p, std::uint64_t v) {
    while (v >= 0x80) {
      *p++ = static_cast<char>(v | 0x80);
      v >>= 7;
    }
    *p++ = static_cast<char>(v);
    return p;
  }
  void PutNumber(TValueKind kind, double v) {
    Room(9);
    char* p = p_;
    *p = static_cast<char>(kind);
    std::memcpy(p + 1, &v, 8);
    p_ = p + 9;
  }
  void PutChars(TValueKind kind, std::string_view v) {
    Room(11 + v.size());
    char* p = p_;
    *p++ = static_cast<char>(kind);
    p = PutVarint(p, v.size());
    if (!v.empty()) std::memcpy(p, v.data(), v.size());
    p_ = p + v.size();
  }
};

inline void TRowSink::Put(const TValue& v) {
  switch (v.kind) {
    case TValueKind::kNull:
      PutNull();
      break;
    case TValueKind::kInt:
      PutInt(v.i);
      break;
    case TValueKind::kFloat:
      PutFloat(v.f);
      break;
    case TValueKind::kDateTime:
      PutDateTime(v.f);
      break;
    case TValueKind::kText:
      PutText(v.s);
      break;
    case TValueKind::kBytes:
      PutBytes(v.s);
      break;
  }
}

}  // namespace zde
