// Small sets of enumeration values (bit n for the n-th value) as the model's attribute, state and
// type sets use them, with the usual set operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

template <class E>
class TEnumSet {
 public:
  constexpr TEnumSet() = default;
  constexpr TEnumSet(std::initializer_list<E> values) {
    for (E value : values) bits_ |= Bit(value);
  }

  static constexpr TEnumSet FromBits(uint64_t bits) {
    TEnumSet set;
    set.bits_ = bits;
    return set;
  }
  constexpr uint64_t Bits() const { return bits_; }

  constexpr bool Contains(E value) const { return (bits_ & Bit(value)) != 0; }
  constexpr bool Empty() const { return bits_ == 0; }
  // True when every value of `other` is in this set.
  constexpr bool ContainsAll(TEnumSet other) const { return (bits_ & other.bits_) == other.bits_; }
  // True when at least one value of `other` is in this set.
  constexpr bool ContainsAny(TEnumSet other) const { return (bits_ & other.bits_) != 0; }

  constexpr TEnumSet& Include(E value) {
    bits_ |= Bit(value);
    return *this;
  }
  constexpr TEnumSet& Exclude(E value) {
    bits_ &= ~Bit(value);
    return *this;
  }

  // Union, difference and intersection.
  friend constexpr TEnumSet operator+(TEnumSet a, TEnumSet b) {
    return FromBits(a.bits_ | b.bits_);
  }
  friend constexpr TEnumSet operator-(TEnumSet a, TEnumSet b) {
    return FromBits(a.bits_ & ~b.bits_);
  }
  friend constexpr TEnumSet operator*(TEnumSet a, TEnumSet b) {
    return FromBits(a.bits_ & b.bits_);
  }
  constexpr TEnumSet& operator+=(TEnumSet other) { return *this = *this + other; }
  constexpr TEnumSet& operator-=(TEnumSet other) { return *this = *this - other; }
  friend constexpr bool operator==(TEnumSet a, TEnumSet b) = default;

 private:
  static constexpr uint64_t Bit(E value) { return uint64_t{1} << static_cast<unsigned>(value); }

  uint64_t bits_ = 0;  // bit n set: the n-th value of E is in the set
};

// A letter that names one value of an enumeration in definition texts.
template <class E>
struct TEnumLetter {
  char letter;  // the letter, case-sensitive
  E value;      // the value it names
};

// Starts from `defaults`; "+" switches to adding (the initial mode) and "-" to removing; each
// letter of `table` adds or removes its value; other characters are ignored.
template <class E, std::size_t N>
TEnumSet<E> ApplyEnumLetters(std::string_view letters, TEnumSet<E> defaults,
                             const TEnumLetter<E> (&table)[N]) {
  TEnumSet<E> result = defaults;
  bool adding = true;
  for (char c : letters) {
    if (c == '+' || c == '-') {
      adding = c == '+';
      continue;
    }
    for (const TEnumLetter<E>& entry : table) {
      if (entry.letter != c) continue;
      if (adding) {
        result.Include(entry.value);
      } else {
        result.Exclude(entry.value);
      }
    }
  }
  return result;
}

// The letters of the values in `set`, in the order of `table`.
template <class E, std::size_t N>
std::string EnumLetters(TEnumSet<E> set, const TEnumLetter<E> (&table)[N]) {
  std::string letters;
  for (const TEnumLetter<E>& entry : table) {
    if (set.Contains(entry.value)) letters += entry.letter;
  }
  return letters;
}
