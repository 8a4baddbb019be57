// String lists: sorting, loading and saving, owned objects.
#include <gtest/gtest.h>

#include <string>

#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "platform/vcl/string_list.h"

TEST(StringList, SortedListsFindAndKeepOrder) {
  // The handler-free list starts empty; SetSorted comes before the first Add, so each string is
  // placed by order as it arrives.
  TStringList list;
  list.SetSorted(true);
  // "apple" comes last and equals "Apple" when case is ignored, so the spelling added first stays
  // and three entries remain.
  for (const char* s : {"pear", "Apple", "fig", "apple"}) list.Add(s);
  // Duplicates are ignored by default (case ignored too).
  EXPECT_EQ(list.ToVector(), (std::vector<std::string>{"Apple", "fig", "pear"}));
  int index = -1;
  EXPECT_TRUE(list.Find("FIG", index));
  EXPECT_EQ(index, 1);
  // A failed Find still sets index, to the place where the string would go: "grape" sorts after
  // "fig" at 1 and before "pear", which gives 2.
  EXPECT_FALSE(list.Find("grape", index));
  EXPECT_EQ(index, 2);
  // A position chosen by the caller could break the order, so a sorted list refuses Insert even at
  // 0.
  EXPECT_THROW(list.Insert(0, "x"), EListError);
  list.SetDuplicates(dupError);
  EXPECT_THROW(list.Add("PEAR"), EListError);
  list.SetCaseSensitive(true);
  list.SetDuplicates(dupAccept);
  list.Add("PEAR");
  // The three entries plus "PEAR" make four, which also shows that the refused Insert and Add left
  // nothing behind.
  EXPECT_EQ(list.Count(), 4);
}

TEST(StringList, ValuesByName) {
  TStringList list;
  list.Add("Language=English");
  list.Add("Size=12");
  EXPECT_EQ(list.Values("language"), "English");
  EXPECT_EQ(list.Names(1), "Size");
  EXPECT_EQ(list.ValueFromIndex(1), "12");
  list.SetValues("Size", "14");
  // A name not yet in the list is appended as a new pair. Only the first = divides an entry, so
  // "New=x=y" reads back as "x=y".
  list.SetValues("New", "x=y");
  EXPECT_EQ(list.Values("New"), "x=y");
  list.SetValues("Language", "");  // an empty value removes the pair
  EXPECT_EQ(list.ToVector(), (std::vector<std::string>{"Size=14", "New=x=y"}));
  EXPECT_EQ(list.Values("missing"), "");
}

TEST(StringList, ChangeEventsOncePerUpdate) {
  TStringList list;
  int changes = 0;
  int changing = 0;
  list.OnChange = [&](TObject*) { ++changes; };
  list.OnChanging = [&](TObject*) { ++changing; };
  list.Add("a");
  EXPECT_EQ(changes, 1);
  // The three edits up to EndUpdate count as one: both counters go from 1 to 2.
  list.BeginUpdate();
  list.Add("b");
  list.Add("c");
  list.Delete(0);
  list.EndUpdate();
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(changing, 2);
  // CR LF, LF and a lone CR each end a line, and the last break opens no empty fifth entry.
  // Replacing the whole text raises one change, from 2 to 3.
  list.SetText("one\r\ntwo\nthree\rfour\n");
  EXPECT_EQ(list.ToVector(), (std::vector<std::string>{"one", "two", "three", "four"}));
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(list.Text(), "one\r\ntwo\r\nthree\r\nfour\r\n");
  EXPECT_EQ(list.CommaText(), "one,two,three,four");
}

TEST(StringList, FilesReadByTheirMarkAndWrittenBackAlike) {
  ScopedTempFolder folder;
  struct TCase {
    std::string bytes;
    TTextEncoding encoding;
  };
  // The mark and the text are separate literals because a hex escape would swallow the letters c,
  // a and f as digits. The UTF-16 case gives its length since it holds zero bytes: 2 for the mark
  // and 10 characters of 2 bytes make 22.
  const std::vector<TCase> cases = {
      {"\xEF\xBB\xBF" "caf\xC3\xA9\r\nzwei", TTextEncoding::kUtf8Bom},
      {std::string("\xFF\xFE" "c\0a\0f\0\xE9\0\r\0\n\0z\0w\0e\0i\0", 22), TTextEncoding::kUtf16Le},
      {"caf\xE9\r\nzwei", TTextEncoding::kPlain},  // not UTF-8: read as Windows-1252
      {"caf\xC3\xA9\nzwei", TTextEncoding::kPlain},
  };
  for (const TCase& c : cases) {
    const std::string path = JoinPath(folder.Path(), "list.txt");
    WriteFileAtomic(path, c.bytes);
    TStringList list;
    list.LoadFromFile(path);
    EXPECT_EQ(list.ToVector(), (std::vector<std::string>{"caf\xC3\xA9", "zwei"}));
    EXPECT_EQ(list.Encoding(), c.encoding);
    // No encoding is passed here: the list uses what it kept from loading, and a second list reads
    // the file to prove it.
    list.SaveToFile(path);
    TStringList again;
    again.LoadFromFile(path);
    EXPECT_EQ(again.ToVector(), list.ToVector());
    EXPECT_EQ(again.Encoding(), c.encoding);
  }
  TStringList missing;
  EXPECT_THROW(missing.LoadFromFile(JoinPath(folder.Path(), "none.txt")), EOSError);
}

TEST(StringList, OwnedObjectsAreFreedWithTheirEntries) {
  // The counter lives outside the object and the list, so it can still be read after both are
  // gone.
  struct TTracked : TObject {
    explicit TTracked(int* alive) : alive_(alive) { ++*alive_; }
    ~TTracked() override { --*alive_; }
    int* alive_;
  };
  int alive = 0;
  {
    // True makes the list own its objects: Delete frees the first (2 to 1), and the end of the
    // scope frees the other.
    TStringList list(true);
    list.AddObject("a", new TTracked(&alive));
    list.AddObject("b", new TTracked(&alive));
    list.Delete(0);
    EXPECT_EQ(alive, 1);
  }
  EXPECT_EQ(alive, 0);
}
