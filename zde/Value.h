// Value: the engine's cell value, the form in which drivers hand column values to the
// dataset layer and take parameter values from it. Kept small and allocation-free for
// numbers, so that fetching rows stays cheap.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zde {

// The kinds a cell can hold. Dates and times travel as kDateTime: days since
// 1899-12-30 with the time of day as fraction.
enum class TValueKind : std::uint8_t { kNull, kInt, kFloat, kText, kBytes, kDateTime };

struct TValue {
  TValueKind kind = TValueKind::kNull;  // what the cell holds
  union {
    std::int64_t i = 0;  // kInt (Booleans are 0 or 1)
    double f;            // kFloat, kDateTime
  };
  std::string s;  // kText (UTF-8), kBytes (raw bytes)

  bool IsNull() const { return kind == TValueKind::kNull; }
  void SetNull() { kind = TValueKind::kNull; }
  void SetInt(std::int64_t v) {
    kind = TValueKind::kInt;
    i = v;
  }
  void SetFloat(double v) {
    kind = TValueKind::kFloat;
    f = v;
  }
  void SetDateTime(double v) {
    kind = TValueKind::kDateTime;
    f = v;
  }
  void SetText(std::string_view v) {
    kind = TValueKind::kText;
    s.assign(v.data(), v.size());
  }
  void SetBytes(std::string_view v) {
    kind = TValueKind::kBytes;
    s.assign(v.data(), v.size());
  }

  static TValue Null() { return TValue{}; }
  static TValue Int(std::int64_t v) {
    TValue r;
    r.SetInt(v);
    return r;
  }
  static TValue Float(double v) {
    TValue r;
    r.SetFloat(v);
    return r;
  }
  static TValue DateTime(double v) {
    TValue r;
    r.SetDateTime(v);
    return r;
  }
  static TValue Text(std::string_view v) {
    TValue r;
    r.SetText(v);
    return r;
  }
  static TValue Bytes(std::string_view v) {
    TValue r;
    r.SetBytes(v);
    return r;
  }
};

// One row of a cursor: one value per column, in column order.
using TRow = std::vector<TValue>;

}  // namespace zde
