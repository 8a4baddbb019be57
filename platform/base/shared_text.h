#pragma once
// A text that its copies share: the rows made of one record (a message and each of its
// attachments) hold its text once, however many rows there are. It reads as a const string;
// assigning a text gives this copy a text of its own and leaves the others theirs.
#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

class TSharedText {
 public:
  TSharedText() = default;
  TSharedText(std::string text)  // NOLINT: a text stands wherever a string was
      : text_(text.empty() ? nullptr : std::make_shared<const std::string>(std::move(text))) {}
  TSharedText(const char* text) : TSharedText(std::string(text)) {}  // NOLINT
  TSharedText(std::string_view text) : TSharedText(std::string(text)) {}  // NOLINT

  const std::string& str() const { return text_ ? *text_ : Empty(); }
  operator const std::string&() const { return str(); }  // NOLINT
  operator std::string_view() const { return str(); }    // NOLINT

  void clear() { text_.reset(); }
  bool empty() const { return str().empty(); }
  std::size_t size() const { return str().size(); }
  const char* c_str() const { return str().c_str(); }
  std::string substr(std::size_t position, std::size_t count = std::string::npos) const {
    return str().substr(position, count);
  }
  std::size_t find(std::string_view what, std::size_t position = 0) const { return str().find(what, position); }
  bool starts_with(std::string_view what) const { return str().starts_with(what); }
  bool ends_with(std::string_view what) const { return str().ends_with(what); }
  // Whether two copies share one text (for the tests of what is shared).
  bool SharesWith(const TSharedText& other) const { return text_ != nullptr && text_ == other.text_; }

  friend bool operator==(const TSharedText& a, std::string_view b) { return a.str() == b; }
  friend std::string operator+(std::string a, const TSharedText& b) { return a += b.str(); }
  friend std::ostream& operator<<(std::ostream& out, const TSharedText& text) { return out << text.str(); }

 private:
  static const std::string& Empty() {
    static const std::string empty;
    return empty;
  }

  std::shared_ptr<const std::string> text_;
};
