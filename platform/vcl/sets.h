/*
 * Packs a set of enumeration values into one 64-bit word, one bit for each value, so that tests,
 * unions, differences and intersections are plain integer operations that also work in constant
 * expressions. Include, Exclude and the assigning operators change the set in place, while +, -
 * and * leave their operands alone and return a new set.
 */
#pragma once
// Sets of enumeration values, as the class library keeps states and styles
// (ComponentState, ControlStyle, Anchors, Font.Style): TSet<TAnchorKind>{akLeft, akTop}.
#include <cstdint>
#include <initializer_list>
#include <type_traits>

template <class E>
class TSet {
  static_assert(std::is_enum_v<E>, "TSet holds enumeration values");

 public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> values) {
    for (E v : values) bits_ |= Bit(v);
  }

  constexpr bool Contains(E v) const { return (bits_ & Bit(v)) != 0; }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr TSet& Include(E v) {
    bits_ |= Bit(v);
    return *this;
  }
  constexpr TSet& Exclude(E v) {
    bits_ &= ~Bit(v);
    return *this;
  }
  constexpr void Set(E v, bool on) { on ? Include(v) : Exclude(v); }
  constexpr std::uint64_t Bits() const { return bits_; }

  constexpr TSet operator+(TSet o) const { return FromBits(bits_ | o.bits_); }
  constexpr TSet operator-(TSet o) const { return FromBits(bits_ & ~o.bits_); }
  // Intersection, handy for testing several values at once: {akLeft, akTop} * {akLeft, akRight} is
  // {akLeft}.
  constexpr TSet operator*(TSet o) const { return FromBits(bits_ & o.bits_); }
  constexpr TSet operator+(E v) const { return FromBits(bits_ | Bit(v)); }
  constexpr TSet operator-(E v) const { return FromBits(bits_ & ~Bit(v)); }
  constexpr TSet& operator+=(TSet o) {
    bits_ |= o.bits_;
    return *this;
  }
  constexpr TSet& operator-=(TSet o) {
    bits_ &= ~o.bits_;
    return *this;
  }
  constexpr TSet& operator+=(E v) { return Include(v); }
  constexpr TSet& operator-=(E v) { return Exclude(v); }
  friend constexpr bool operator==(TSet a, TSet b) { return a.bits_ == b.bits_; }

 private:
  // The enumerator's value is the bit number, so 3 gives 8. Values must lie from 0 to 63, as a
  // shift by 64 or more is undefined.
  static constexpr std::uint64_t Bit(E v) { return std::uint64_t{1} << static_cast<unsigned>(v); }
  static constexpr TSet FromBits(std::uint64_t bits) {
    TSet s;
    s.bits_ = bits;
    return s;
  }
  std::uint64_t bits_ = 0;
};
