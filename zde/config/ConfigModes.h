// ConfigModes: the three configuration modes of the engine and sets of them. A session's
// mode set limits every alias call: persistent aliases live in zde.cfg, session aliases in
// the process only, virtual aliases are the data sources another layer supplies.
#pragma once

#include <cstdint>
#include <initializer_list>

enum TConfigMode { cmVirtual, cmPersistent, cmSession };

class TConfigModes {
 public:
  TConfigModes() = default;
  TConfigModes(std::initializer_list<TConfigMode> modes) {
    for (TConfigMode m : modes) Include(m);
  }
  static TConfigModes All() { return {cmVirtual, cmPersistent, cmSession}; }

  bool Contains(TConfigMode m) const { return (bits_ >> m) & 1u; }
  void Include(TConfigMode m) { bits_ |= static_cast<std::uint8_t>(1u << m); }
  void Exclude(TConfigMode m) { bits_ &= static_cast<std::uint8_t>(~(1u << m)); }
  bool Empty() const { return bits_ == 0; }
  std::uint8_t Bits() const { return bits_; }
  static TConfigModes FromBits(std::uint32_t bits) {
    TConfigModes r;
    r.bits_ = static_cast<std::uint8_t>(bits & 7u);
    return r;
  }
  bool operator==(const TConfigModes&) const = default;

 private:
  std::uint8_t bits_ = 0;
};

const char* ConfigModeName(TConfigMode mode);
