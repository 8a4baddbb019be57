#pragma once
// The little JSON the fixture oracles need: a value tree, a writer and a reader.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

class TJsonValue {
 public:
  using TArray = std::vector<TJsonValue>;
  using TObject = std::map<std::string, TJsonValue>;

  TJsonValue() = default;
  TJsonValue(std::nullptr_t) {}
  TJsonValue(bool value) : value_(value) {}
  TJsonValue(std::int64_t value) : value_(value) {}
  TJsonValue(int value) : value_(static_cast<std::int64_t>(value)) {}
  TJsonValue(std::string value) : value_(std::move(value)) {}
  TJsonValue(const char* value) : value_(std::string(value)) {}
  TJsonValue(TArray value) : value_(std::make_shared<TArray>(std::move(value))) {}
  TJsonValue(TObject value) : value_(std::make_shared<TObject>(std::move(value))) {}

  bool IsNull() const { return std::holds_alternative<std::monostate>(value_); }
  bool AsBool() const;
  std::int64_t AsInt() const;
  const std::string& AsString() const;
  const TArray& AsArray() const;
  const TObject& AsObject() const;
  // A member of an object; a null value when missing.
  const TJsonValue& operator[](const std::string& key) const;

  std::string Write(int indent = 0) const;

 private:
  void WriteTo(std::string& out, int indent, int depth) const;
  std::variant<std::monostate, bool, std::int64_t, std::string, std::shared_ptr<TArray>, std::shared_ptr<TObject>>
      value_;
};

// Parses a JSON text (integers only, no floating point); raises std::runtime_error on bad input.
TJsonValue ParseJson(std::string_view text);
