#pragma once
// The layout of a binary property list ("bplist00"): its trailer, the offset table and the
// objects the table points at, read over the bytes without trusting any number in them.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

inline constexpr std::string_view kBinaryPlistSignature = "bplist00";

// Whether the bytes begin as a binary list does (and hold more than the signature).
bool IsBinaryPlist(std::span<const std::uint8_t> bytes);

class TBinaryPlist {
 public:
  explicit TBinaryPlist(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  // Reads the trailer; "" when it is sound, else what is wrong ("a damaged offset table").
  std::string Open();

  std::uint64_t Top() const { return top_; }
  std::uint64_t Objects() const { return objects_; }

  // Where the object begins: false when its offset lies outside the objects' area.
  bool ObjectOffset(std::uint64_t object, std::uint64_t& offset) const;

  // An object's marker and the count its marker gives (the low nibble, or the integer object
  // that follows a nibble of 0xF), with where the object's content begins: false when the
  // count does not lie within the objects' area.
  bool MarkerAndCount(std::uint64_t offset, std::uint8_t& marker, std::uint64_t& count, std::uint64_t& content_at) const;

  // The object's container: whether it is one, and where its references begin and how many
  // there are. False when the object lies outside the file.
  bool Container(std::uint64_t object, bool& container, std::uint64_t& refs_at, std::uint64_t& refs) const;

  std::uint64_t Ref(std::uint64_t refs_at, std::uint64_t index) const;

  // Where the objects' area ends (the offset table's start is within it).
  std::uint64_t End() const { return end_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t offset_size_ = 0;
  std::size_t ref_size_ = 0;
  std::uint64_t objects_ = 0;
  std::uint64_t top_ = 0;
  std::uint64_t table_ = 0;
  std::uint64_t end_ = 0;
};

// The unsigned big-endian number of `bytes` bytes at `at`.
std::uint64_t BigEndianNumber(const std::uint8_t* at, std::size_t bytes);
