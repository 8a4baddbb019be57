#pragma once
// String lists: TStrings, the abstract list of texts with attached objects, and TStringList,
// its plain implementation (sorted or not, with name=value pairs and change events). Texts
// are UTF-8. Files are read with their byte-order mark deciding the encoding (no mark: UTF-8,
// or Windows-1252 when the bytes are not UTF-8) and written back in the encoding they were read
// in (UTF-8 without a mark for a list that was never read).
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/text_file.h"
#include "platform/vcl/classes.h"

class TStream;

// Largest file a string list reads (a guard against reading a huge file into memory).
constexpr std::size_t kMaxStringListFileBytes = std::size_t{256} << 20;

class TStrings : public TPersistent {
 public:
  ~TStrings() override = default;

  virtual int Count() const = 0;
  virtual std::string Get(int index) const = 0;
  virtual void Put(int index, const std::string& text);
  virtual TObject* GetObject(int index) const { return nullptr; }
  virtual void PutObject(int index, TObject* object) {}
  virtual void Insert(int index, const std::string& text) = 0;
  virtual void Delete(int index) = 0;
  virtual void Clear() = 0;
  // Position of the text (ASCII case ignored unless the list says otherwise), -1 when absent.
  virtual int IndexOf(std::string_view text) const;

  std::string Strings(int index) const { return Get(index); }
  std::string operator[](int index) const { return Get(index); }
  void SetStrings(int index, const std::string& text) { Put(index, text); }
  TObject* Objects(int index) const { return GetObject(index); }
  void SetObjects(int index, TObject* object) { PutObject(index, object); }

  virtual int Add(const std::string& text);
  int AddObject(const std::string& text, TObject* object);
  void InsertObject(int index, const std::string& text, TObject* object);
  void Append(const std::string& text) { Add(text); }
  void AddStrings(const TStrings& strings);
  void AddStrings(const std::vector<std::string>& strings);
  void Exchange(int a, int b);
  void Move(int from, int to);
  int IndexOfObject(const TObject* object) const;

  // name=value pairs: the name is the text before the first separator.
  char NameValueSeparator() const { return name_value_separator_; }
  void SetNameValueSeparator(char separator) { name_value_separator_ = separator; }
  std::string Names(int index) const;
  std::string ValueFromIndex(int index) const;
  int IndexOfName(std::string_view name) const;
  std::string Values(std::string_view name) const;
  // Sets the value of the pair (adds it when missing); an empty value removes the pair.
  void SetValues(std::string_view name, const std::string& value);

  // All texts, each followed by LineBreak; setting splits at CR LF, LF and CR.
  std::string Text() const;
  virtual void SetText(std::string_view text);
  const std::string& LineBreak() const { return line_break_; }
  void SetLineBreak(std::string line_break) { line_break_ = std::move(line_break); }
  // Texts separated by commas, quoted with " where they hold a comma, a blank or a quote.
  std::string CommaText() const;
  std::vector<std::string> ToVector() const;

  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return update_count_; }

  void LoadFromStream(TStream& stream);
  void LoadFromFile(const std::string& path);
  // Saves in the list's encoding, or in the one given.
  void SaveToStream(TStream& stream) const;
  void SaveToStream(TStream& stream, TTextEncoding encoding) const;
  void SaveToFile(const std::string& path) const;
  void SaveToFile(const std::string& path, TTextEncoding encoding) const;
  TTextEncoding Encoding() const { return encoding_; }
  void SetEncoding(TTextEncoding encoding) { encoding_ = encoding; }

  void Assign(TPersistent* source) override;
  bool Equals(const TStrings& other) const;

 protected:
  // Compares two texts as the list does (ASCII case ignored here).
  virtual int CompareStrings(std::string_view a, std::string_view b) const;
  // Called when an update begins (true) or ends (false).
  virtual void SetUpdateState(bool updating) {}
  void Error(const std::string& message, int index) const;

 private:
  char name_value_separator_ = '=';
  std::string line_break_ = "\r\n";
  int update_count_ = 0;
  TTextEncoding encoding_ = TTextEncoding::kPlain;
};

enum TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList : public TStrings {
 public:
  TStringList() = default;
  explicit TStringList(bool owns_objects) : owns_objects_(owns_objects) {}
  ~TStringList() override;

  int Count() const override { return static_cast<int>(items_.size()); }
  std::string Get(int index) const override;
  // The stored text itself, without a copy; the list's index error outside the list.
  const std::string& StringAt(int index) const;
  void Put(int index, const std::string& text) override;
  TObject* GetObject(int index) const override;
  void PutObject(int index, TObject* object) override;
  void Insert(int index, const std::string& text) override;
  void Delete(int index) override;
  void Clear() override;
  int IndexOf(std::string_view text) const override;
  int Add(const std::string& text) override;

  // Binary search of a sorted list: true when found; `index` is where it is or would go.
  bool Find(std::string_view text, int& index) const;
  virtual void Sort();
  // Sorts with a compare function (negative: a before b).
  void CustomSort(const std::function<int(TStringList& list, int a, int b)>& compare);

  bool Sorted() const { return sorted_; }
  void SetSorted(bool sorted);
  TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates duplicates) { duplicates_ = duplicates; }
  bool CaseSensitive() const { return case_sensitive_; }
  void SetCaseSensitive(bool case_sensitive);
  bool OwnsObjects() const { return owns_objects_; }
  void SetOwnsObjects(bool owns) { owns_objects_ = owns; }

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

 protected:
  virtual void Changed();
  virtual void Changing();
  int CompareStrings(std::string_view a, std::string_view b) const override;
  void SetUpdateState(bool updating) override;

 private:
  struct TItem {
    std::string text;
    TObject* object = nullptr;
  };
  void InsertItem(int index, const std::string& text, TObject* object);
  void CheckIndex(int index) const;
  void FreeObject(TObject* object);

  std::vector<TItem> items_;
  bool sorted_ = false;
  bool case_sensitive_ = false;
  bool owns_objects_ = false;
  TDuplicates duplicates_ = dupIgnore;
};
