/*
 * Keeps an ordered list of strings, each with an optional object pointer, and builds text,
 * name/value and file handling on a few basic calls such as Get, Insert and Delete. TStrings holds
 * the general algorithms; TStringList stores the entries in items_ and, while sorted_ is set,
 * keeps them in CompareStrings order so that Find can search by halving. Edits are bracketed by
 * Changing and Changed, and BeginUpdate and EndUpdate fold a run of them into one pair of
 * notifications. Loading goes from stream bytes through decoding to SetText, and saving reverses
 * that path.
 */
#include "platform/vcl/string_list.h"

#include <algorithm>
#include <cctype>

#include "platform/base/streams.h"

namespace {

// Compares byte by byte in lower case. When one string is a prefix of the other the shorter comes
// first, so "ab" sorts before "ABC".
int CompareNoCase(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int ca = std::tolower(static_cast<unsigned char>(a[i]));
    const int cb = std::tolower(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

int CompareCase(std::string_view a, std::string_view b) {
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

// TStrings

void TStrings::Error(const std::string& message, int index) const {
  if (index >= 0) RaiseListIndexError(index);
  throw EListError(message);
}

void TStrings::Put(int index, const std::string& text) {
  TObject* object = GetObject(index);
  Delete(index);
  InsertObject(index, text, object);
}

int TStrings::CompareStrings(std::string_view a, std::string_view b) const { return CompareNoCase(a, b); }

int TStrings::IndexOf(std::string_view text) const {
  for (int i = 0; i < Count(); ++i) {
    if (CompareStrings(Get(i), text) == 0) return i;
  }
  return -1;
}

int TStrings::Add(const std::string& text) {
  const int index = Count();
  Insert(index, text);
  return index;
}

int TStrings::AddObject(const std::string& text, TObject* object) {
  const int index = Add(text);
  // On a sorted TStringList with dupIgnore, Add may return the index of an entry that was already
  // there, and that entry then gets the new object.
  if (index >= 0) PutObject(index, object);
  return index;
}

void TStrings::InsertObject(int index, const std::string& text, TObject* object) {
  Insert(index, text);
  PutObject(index, object);
}

void TStrings::AddStrings(const TStrings& strings) {
  BeginUpdate();
  try {
    for (int i = 0; i < strings.Count(); ++i) AddObject(strings.Get(i), strings.GetObject(i));
  } catch (...) {
    // Without this the update count would stay raised after a throw, and later edits would send no
    // notifications.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::AddStrings(const std::vector<std::string>& strings) {
  BeginUpdate();
  try {
    for (const std::string& s : strings) Add(s);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// Swaps through Put and PutObject. This depends on TStringList::PutObject not freeing the pointer
// it overwrites, since both objects are still needed.
void TStrings::Exchange(int a, int b) {
  BeginUpdate();
  try {
    const std::string ta = Get(a);
    TObject* oa = GetObject(a);
    Put(a, Get(b));
    PutObject(a, GetObject(b));
    Put(b, ta);
    PutObject(b, oa);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// The target index counts after the removal: in a, b, c, d, Move(0, 2) first leaves b, c, d and
// then gives b, c, a, d.
void TStrings::Move(int from, int to) {
  if (from == to) return;
  BeginUpdate();
  try {
    const std::string text = Get(from);
    TObject* object = GetObject(from);
    Delete(from);
    InsertObject(to, text, object);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

int TStrings::IndexOfObject(const TObject* object) const {
  for (int i = 0; i < Count(); ++i) {
    if (GetObject(i) == object) return i;
  }
  return -1;
}

std::string TStrings::Names(int index) const {
  const std::string text = Get(index);
  const std::size_t at = text.find(name_value_separator_);
  return at == std::string::npos ? std::string() : text.substr(0, at);
}

std::string TStrings::ValueFromIndex(int index) const {
  const std::string text = Get(index);
  // Only the first separator splits the entry: with '=' as separator, "a=b=c" has the name "a" and
  // the value "b=c".
  const std::size_t at = text.find(name_value_separator_);
  return at == std::string::npos ? std::string() : text.substr(at + 1);
}

int TStrings::IndexOfName(std::string_view name) const {
  for (int i = 0; i < Count(); ++i) {
    const std::string text = Get(i);
    const std::size_t at = text.find(name_value_separator_);
    if (at != std::string::npos && CompareStrings(std::string_view(text).substr(0, at), name) == 0) return i;
  }
  return -1;
}

// A missing name and a name with an empty value both give an empty string.
std::string TStrings::Values(std::string_view name) const {
  const int index = IndexOfName(name);
  return index < 0 ? std::string() : ValueFromIndex(index);
}

void TStrings::SetValues(std::string_view name, const std::string& value) {
  const int index = IndexOfName(name);
  if (!value.empty()) {
    const std::string text = std::string(name) + name_value_separator_ + value;
    if (index < 0) {
      Add(text);
    } else {
      Put(index, text);
    }
  } else if (index >= 0) {
    Delete(index);
  }
}

std::string TStrings::Text() const {
  std::string text;
  for (int i = 0; i < Count(); ++i) {
    text += Get(i);
    text += line_break_;
  }
  return text;
}

void TStrings::SetText(std::string_view text) {
  BeginUpdate();
  try {
    Clear();
    for (const std::string& line : SplitTextLines(text)) Add(line);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

std::string TStrings::CommaText() const {
  std::string out;
  for (int i = 0; i < Count(); ++i) {
    const std::string s = Get(i);
    if (i > 0) out += ',';
    // An empty entry is quoted so that a list holding one empty string gives "" in quotes, while
    // an empty list gives no text. Inner quotes are doubled: the entries a b, x"y and z become "a
    // b","x""y",z.
    const bool quote = s.empty() || s.find_first_of(", \"") != std::string::npos;
    if (!quote) {
      out += s;
      continue;
    }
    out += '"';
    for (char c : s) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  return out;
}

std::vector<std::string> TStrings::ToVector() const {
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(Count()));
  for (int i = 0; i < Count(); ++i) out.push_back(Get(i));
  return out;
}

void TStrings::BeginUpdate() {
  // The state call comes before the count is raised, because Changing stays silent unless the
  // count is zero. EndUpdate lowers the count first for the same reason, so only the outermost
  // pair notifies.
  if (update_count_ == 0) SetUpdateState(true);
  ++update_count_;
}

void TStrings::EndUpdate() {
  if (update_count_ == 0) return;
  if (--update_count_ == 0) SetUpdateState(false);
}

void TStrings::LoadFromStream(TStream& stream) {
  const std::vector<std::uint8_t> bytes = stream.ReadRemaining(kMaxStringListFileBytes);
  // Reading and decoding finish before SetText clears the list, so a throw from either leaves the
  // entries as they were. The detected encoding is kept as the default for saving.
  const TDecodedText decoded =
      DecodeText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  encoding_ = decoded.encoding;
  SetText(decoded.text);
}

void TStrings::LoadFromFile(const std::string& path) {
  TFileStream file(path, TFileStream::fmOpenRead);
  LoadFromStream(file);
}

void TStrings::SaveToStream(TStream& stream) const { SaveToStream(stream, encoding_); }

void TStrings::SaveToStream(TStream& stream, TTextEncoding encoding) const {
  const std::string bytes = EncodeText(Text(), encoding);
  stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

void TStrings::SaveToFile(const std::string& path) const { SaveToFile(path, encoding_); }

void TStrings::SaveToFile(const std::string& path, TTextEncoding encoding) const {
  TFileStream file(path, TFileStream::fmCreate);
  SaveToStream(file, encoding);
}

void TStrings::Assign(TPersistent* source) {
  if (auto* other = dynamic_cast<TStrings*>(source)) {
    // Clearing below would empty the source as well if both were the same list.
    if (other == this) return;
    BeginUpdate();
    try {
      Clear();
      name_value_separator_ = other->name_value_separator_;
      line_break_ = other->line_break_;
      encoding_ = other->encoding_;
      AddStrings(*other);
    } catch (...) {
      EndUpdate();
      throw;
    }
    EndUpdate();
    return;
  }
  TPersistent::Assign(source);
}

// Compares texts exactly and in order, whatever CompareStrings says, so "A" and "a" differ even in
// a list that ignores case. Objects are not compared.
bool TStrings::Equals(const TStrings& other) const {
  if (Count() != other.Count()) return false;
  for (int i = 0; i < Count(); ++i) {
    if (Get(i) != other.Get(i)) return false;
  }
  return true;
}

// TStringList

TStringList::~TStringList() {
  OnChange = nullptr;
  OnChanging = nullptr;
  if (owns_objects_) {
    for (TItem& item : items_) FreeObject(item.object);
  }
}

void TStringList::FreeObject(TObject* object) {
  if (object == nullptr) return;
  if (auto* component = dynamic_cast<TComponent*>(object)) {
    component->Free();
  } else {
    delete object;
  }
}

void TStringList::CheckIndex(int index) const {
  // Callers index items_ straight after this check, so they count on RaiseListIndexError not
  // returning.
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
}

std::string TStringList::Get(int index) const { return StringAt(index); }

// The reference points into items_ and may dangle once the list is edited; Get hands out a copy
// instead.
const std::string& TStringList::StringAt(int index) const {
  CheckIndex(index);
  return items_[static_cast<std::size_t>(index)].text;
}

void TStringList::Put(int index, const std::string& text) {
  // Replacing text in place could break the order that Find depends on. PutObject has no such
  // check because order rests on the text alone.
  if (sorted_) throw EListError("Operation not allowed on sorted list");
  CheckIndex(index);
  Changing();
  items_[static_cast<std::size_t>(index)].text = text;
  Changed();
}

TObject* TStringList::GetObject(int index) const {
  CheckIndex(index);
  return items_[static_cast<std::size_t>(index)].object;
}

void TStringList::PutObject(int index, TObject* object) {
  CheckIndex(index);
  Changing();
  items_[static_cast<std::size_t>(index)].object = object;
  Changed();
}

void TStringList::Insert(int index, const std::string& text) {
  if (sorted_) throw EListError("Operation not allowed on sorted list");
  if (index < 0 || index > Count()) RaiseListIndexError(index);
  InsertItem(index, text, nullptr);
}

void TStringList::InsertItem(int index, const std::string& text, TObject* object) {
  Changing();
  items_.insert(items_.begin() + index, TItem{text, object});
  Changed();
}

int TStringList::Add(const std::string& text) {
  if (!sorted_) {
    InsertItem(Count(), text, nullptr);
    return Count() - 1;
  }
  int index = 0;
  // Find also yields the insertion point, so a new text goes straight to its sorted place.
  // Duplicates are checked only here, never for an unsorted list.
  if (Find(text, index)) {
    if (duplicates_ == dupIgnore) return index;
    if (duplicates_ == dupError) throw EListError("String list does not allow duplicates");
  }
  InsertItem(index, text, nullptr);
  return index;
}

void TStringList::Delete(int index) {
  CheckIndex(index);
  Changing();
  // The pointer is saved and the entry erased before the object is freed, so a destructor that
  // looks at the list no longer finds it. Clear swaps the entries out for the same effect.
  TObject* object = items_[static_cast<std::size_t>(index)].object;
  items_.erase(items_.begin() + index);
  if (owns_objects_) FreeObject(object);
  Changed();
}

void TStringList::Clear() {
  if (items_.empty()) return;
  Changing();
  std::vector<TItem> old;
  old.swap(items_);
  if (owns_objects_) {
    for (TItem& item : old) FreeObject(item.object);
  }
  Changed();
}

int TStringList::CompareStrings(std::string_view a, std::string_view b) const {
  return case_sensitive_ ? CompareCase(a, b) : CompareNoCase(a, b);
}

int TStringList::IndexOf(std::string_view text) const {
  if (!sorted_) return TStrings::IndexOf(text);
  int index = 0;
  return Find(text, index) ? index : -1;
}

// Binary search that needs the entries in CompareStrings order. When nothing matches, index is
// where the text belongs: looking for d in a, c, e ends with index 2. An empty list gives index 0.
bool TStringList::Find(std::string_view text, int& index) const {
  int low = 0;
  int high = Count() - 1;
  bool found = false;
  while (low <= high) {
    const int mid = low + (high - low) / 2;
    const int c = CompareStrings(items_[static_cast<std::size_t>(mid)].text, text);
    if (c < 0) {
      low = mid + 1;
    } else {
      high = mid - 1;
      if (c == 0) {
        found = true;
        // Setting low above high stops at the first hit. With dupAccept the search goes on
        // leftwards to the first equal entry: for b in a, b, b, c it hits 1, then checks 0 and
        // ends with index 1.
        if (duplicates_ != dupAccept) low = mid;
      }
    }
  }
  index = low;
  return found;
}

void TStringList::Sort() {
  Changing();
  std::stable_sort(items_.begin(), items_.end(),
                   [this](const TItem& a, const TItem& b) { return CompareStrings(a.text, b.text) < 0; });
  Changed();
}

void TStringList::CustomSort(const std::function<int(TStringList&, int, int)>& compare) {
  // A sorted list is left alone, since another order would mislead Find.
  if (sorted_ || Count() < 2) return;
  Changing();
  // Sort positions, then rearrange, so the compare function sees the list as it was.
  std::vector<int> order(items_.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(*this, a, b) < 0; });
  std::vector<TItem> sorted;
  sorted.reserve(items_.size());
  // order holds old positions in their new sequence: c, a, b sorted alphabetically gives 1, 2, 0,
  // which copies out a, b, c.
  for (int i : order) sorted.push_back(items_[static_cast<std::size_t>(i)]);
  items_.swap(sorted);
  Changed();
}

void TStringList::SetSorted(bool sorted) {
  if (sorted_ == sorted) return;
  // Sorting comes before the flag is set, so a handler called by Sort still sees an unsorted list
  // and its IndexOf scans every entry in turn. Existing duplicates stay, whatever duplicates_
  // says.
  if (sorted) Sort();
  sorted_ = sorted;
}

void TStringList::SetCaseSensitive(bool case_sensitive) {
  if (case_sensitive_ == case_sensitive) return;
  case_sensitive_ = case_sensitive;
  // The two comparisons order entries differently: "B" comes before "a" when case counts and after
  // it when not. Without a new sort, Find would search in the wrong order.
  if (sorted_) Sort();
}

void TStringList::Changed() {
  if (UpdateCount() == 0 && OnChange) OnChange(this);
}

void TStringList::Changing() {
  if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

void TStringList::SetUpdateState(bool updating) {
  if (updating) {
    Changing();
  } else {
    Changed();
  }
}
