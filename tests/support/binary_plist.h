#pragma once
// Binary property lists written byte by byte, for tests that need shapes no list writer makes:
// nesting far past any parser's stack, objects shared by many references, objects that refer
// to themselves.
//
//   TBinaryPlistWriter w;
//   const auto name = w.String("x");
//   const auto top = w.Dict({{w.String("Name"), name}});
//   const std::string bytes = w.Bytes(top);
//
// Objects refer to objects added before them (or, through Next(), to themselves).
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TBinaryPlistWriter {
 public:
  using TRef = std::uint32_t;

  // The reference the next object added gets.
  TRef Next() const { return static_cast<TRef>(objects_.size()); }
  TRef String(std::string_view ascii);
  // A text of UTF-16 code units (written big-endian).
  TRef Utf16String(std::u16string_view units);
  TRef Array(const std::vector<TRef>& items);
  // Keys and values, each a reference.
  TRef Dict(const std::vector<std::pair<TRef, TRef>>& entries);
  // An object given as its encoded bytes (marker, counts and content), for shapes no writer
  // makes: a string that declares more bytes than the list holds.
  TRef Encoded(std::string bytes) { return Add(std::move(bytes)); }
  // The whole list with `top` as its top object.
  std::string Bytes(TRef top) const;

 private:
  TRef Add(std::string encoded);
  static void PutCount(std::string& out, std::uint8_t type, std::size_t count);

  std::vector<std::string> objects_;
};
