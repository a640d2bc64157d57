/*
 * Checks TStringList, an ordered list of strings each with an optional object: editing by index
 * with bounds checks, case-aware lookup, name=value lines, sorted mode with its duplicate rules,
 * text split at any line end, delimited text with quoting, owned objects freed on removal, change
 * notices batched by BeginUpdate and EndUpdate, and loading and saving files.
 */
#include "platform/StringList.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Files.h"

namespace {

using Lines = std::vector<std::string>;

// Returns the EListError message, or "no error" when the action does not throw; any other
// exception passes on to the test.
std::string ListErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EListError& e) {
    return e.what();
  }
  return "no error";
}

// Counts live instances so that tests can see which objects a list freed.
class TCounted : public TObject {
 public:
  // live is held by reference, so it must outlive every instance; it goes up on construction and
  // down on destruction.
  explicit TCounted(int& live) : live_(live) { ++live_; }
  ~TCounted() override { --live_; }

 private:
  int& live_;
};

}  // namespace

TEST(StringListTest, AddInsertDeleteMoveExchange) {
  TStringList list;
  EXPECT_EQ(list.Add("b"), 0);
  EXPECT_EQ(list.Add("c"), 1);
  list.Insert(0, "a");
  // Inserting at Count appends: 3 equals the list's size here.
  list.Insert(3, "d");
  EXPECT_EQ(list.ToVector(), (Lines{"a", "b", "c", "d"}));
  // Move takes the item out and puts it at the target index, so "a" ends up last.
  list.Move(0, 3);
  EXPECT_EQ(list.ToVector(), (Lines{"b", "c", "d", "a"}));
  list.Exchange(0, 3);
  EXPECT_EQ(list.ToVector(), (Lines{"a", "c", "d", "b"}));
  list.Delete(1);
  EXPECT_EQ(list.ToVector(), (Lines{"a", "d", "b"}));
  EXPECT_EQ(list[2], "b");
  list.SetStrings(2, "e");
  EXPECT_EQ(list.Strings(2), "e");
  EXPECT_EQ(list.ClassName(), "TStringList");
}

TEST(StringListTest, BadIndexesRaise) {
  TStringList list{"a", "b"};
  EXPECT_EQ(ListErrorOf([&] { list.Strings(2); }), "List index out of bounds (2)");
  EXPECT_EQ(ListErrorOf([&] { list.Delete(-1); }), "List index out of bounds (-1)");
  // The list has two items, so 3 is past the append position.
  EXPECT_EQ(ListErrorOf([&] { list.Insert(3, "x"); }), "List index out of bounds (3)");
  EXPECT_EQ(ListErrorOf([&] { list.GetObject(5); }), "List index out of bounds (5)");
  // The target index is checked as well as the source.
  EXPECT_EQ(ListErrorOf([&] { list.Move(0, 2); }), "List index out of bounds (2)");
}

TEST(StringListTest, IndexOfHonoursCaseSensitivity) {
  TStringList list{"Alpha", "beta"};
  // Lookup ignores case until SetCaseSensitive(true).
  EXPECT_EQ(list.IndexOf("ALPHA"), 0);
  EXPECT_EQ(list.IndexOf("gamma"), -1);
  list.SetCaseSensitive(true);
  EXPECT_EQ(list.IndexOf("ALPHA"), -1);
  EXPECT_EQ(list.IndexOf("Alpha"), 0);
}

TEST(StringListTest, NamesAndValues) {
  // "User = sys" has the name "User " with its space kept, as the Values lookup below shows.
  TStringList list{"Server=local", "User = sys", "plain", "Path=a=b", "EMPTY="};
  EXPECT_EQ(list.Names(0), "Server");
  EXPECT_EQ(list.ValueFromIndex(0), "local");
  // A line without the separator has neither a name nor a value.
  EXPECT_EQ(list.Names(2), "");
  EXPECT_EQ(list.ValueFromIndex(2), "");
  EXPECT_EQ(list.Values("server"), "local");
  EXPECT_EQ(list.Values("Path"), "a=b");
  EXPECT_EQ(list.Values("User "), " sys");
  EXPECT_EQ(list.Values("missing"), "");
  EXPECT_EQ(list.IndexOfName("empty"), 4);
  // Setting a value replaces an existing line or appends a new one, an empty value deletes the
  // line, and an empty value for a missing name does nothing.
  list.SetValues("Server", "remote");
  list.SetValues("New", "1");
  list.SetValues("Path", "");
  list.SetValues("nothing", "");
  EXPECT_EQ(list.ToVector(), (Lines{"Server=remote", "User = sys", "plain", "EMPTY=", "New=1"}));
  // After the separator changes, lookup still ignores case.
  list.SetNameValueSeparator(':');
  list.Add("key:value");
  EXPECT_EQ(list.Values("KEY"), "value");
}

TEST(StringListTest, SortedListKeepsOrderAndHandlesDuplicates) {
  TStringList list;
  list.SetSorted(true);
  for (const char* s : {"pear", "Apple", "fig", "apple"}) list.Add(s);
  EXPECT_EQ(list.ToVector(), (Lines{"Apple", "fig", "pear"}));  // dupIgnore, case-insensitive
  // Adding an ignored duplicate returns the index of the one already there.
  EXPECT_EQ(list.Add("PEAR"), 2);
  EXPECT_EQ(list.IndexOf("FIG"), 1);
  int index;
  EXPECT_FALSE(list.Find("grape", index));
  // A failed Find still sets index to where the string would go: after "fig" at 1, before "pear"
  // at 2.
  EXPECT_EQ(index, 2);

  list.SetDuplicates(dupAccept);
  // The new "FIG" lands at 2, just past the "fig" at 1.
  EXPECT_EQ(list.Add("FIG"), 2);  // after the equal ones already there
  EXPECT_EQ(list.ToVector(), (Lines{"Apple", "fig", "FIG", "pear"}));

  list.SetDuplicates(dupError);
  EXPECT_EQ(ListErrorOf([&] { list.Add("apple"); }), "String list does not allow duplicates");
  // Insert and Exchange would break the order, so a sorted list refuses them.
  EXPECT_EQ(ListErrorOf([&] { list.Insert(0, "x"); }), "Operation not allowed on sorted list");
  EXPECT_EQ(ListErrorOf([&] { list.Exchange(0, 1); }), "Operation not allowed on sorted list");

  list.SetCaseSensitive(true);
  // Turning case sensitivity on re-sorts by byte, which puts upper-case letters before lower-case.
  EXPECT_EQ(list.ToVector(), (Lines{"Apple", "FIG", "fig", "pear"}));
  // SetValues adds the line "b=2" at its sorted place.
  list.SetValues("b", "2");
  EXPECT_EQ(list.IndexOf("b=2"), 2);  // byte order: "FIG" < "b=2" < "fig"
}

TEST(StringListTest, SortAndCustomSort) {
  TStringList list{"b", "C", "a", "B"};
  list.Sort();
  // "b" stays before "B" because it came first in the input.
  EXPECT_EQ(list.ToVector(), (Lines{"a", "b", "B", "C"}));  // stable for equal strings
  // The result is positive when b's first byte is larger, so larger bytes go first: 'b' 98, 'a'
  // 97, 'C' 67, 'B' 66.
  list.CustomSort([](const TStringList& l, int a, int b) {
    return static_cast<int>(l[b][0]) - static_cast<int>(l[a][0]);  // descending by byte
  });
  EXPECT_EQ(list.ToVector(), (Lines{"b", "a", "C", "B"}));
}

TEST(StringListTest, TextSplitsEveryLineEnd) {
  TStringList list;
  // CRLF, LF and a lone CR each end a line; the final LF adds no empty item, while "\n\n" gives
  // one.
  list.SetText("one\r\ntwo\nthree\rfour\n\nsix\n");
  EXPECT_EQ(list.ToVector(), (Lines{"one", "two", "three", "four", "", "six"}));
  // Text joins the items with LF and ends every line with one.
  EXPECT_EQ(list.Text(), "one\ntwo\nthree\nfour\n\nsix\n");
  list.SetText("");
  EXPECT_EQ(list.Count(), 0);
  list.SetText("last without end");
  // A last line without an end gets one on output.
  EXPECT_EQ(list.Text(), "last without end\n");
}

TEST(StringListTest, DelimitedTextQuotesWhatNeedsIt) {
  TStringList list{"plain", "with space", "a,b", "say \"hi\"", ""};
  // Items with a space, a comma or a quote are quoted, with inner quotes doubled; the empty last
  // item adds nothing after its comma.
  EXPECT_EQ(list.CommaText(), "plain,\"with space\",\"a,b\",\"say \"\"hi\"\"\",");
  TStringList back;
  back.SetCommaText(list.CommaText());
  EXPECT_EQ(back.ToVector(), list.ToVector());

  TStringList single{""};
  // A lone empty item is quoted, since empty text would read back as no items at all.
  EXPECT_EQ(single.CommaText(), "\"\"");
  back.SetCommaText("\"\"");
  EXPECT_EQ(back.ToVector(), (Lines{""}));
}

TEST(StringListTest, DelimitedTextReading) {
  struct Case {
    const char* text;
    bool strict;
    Lines items;
  };
  // Without strict delimiting, spaces also split and are trimmed; empty fields between delimiters
  // or at either end are kept; a doubled quote inside quotes is one quote; empty text gives no
  // items.
  const Case cases[] = {
      {"a;b;c", false, {"a", "b", "c"}},
      {"a b;c", false, {"a", "b", "c"}},
      {"a b;c", true, {"a b", "c"}},
      {" a ; b ", false, {"a", "b"}},
      {"a;;b", false, {"a", "", "b"}},
      {"a;", false, {"a", ""}},
      {";a", false, {"", "a"}},
      {"'x;y';'it''s'", false, {"x;y", "it's"}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    TStringList list;
    list.SetDelimiter(';');
    list.SetQuoteChar('\'');
    list.SetStrictDelimiter(c.strict);
    list.SetDelimitedText(c.text);
    EXPECT_EQ(list.ToVector(), c.items) << c.text;
  }
  TStringList strict{"a b", "c"};
  strict.SetDelimiter('|');
  strict.SetStrictDelimiter(true);
  // Strict mode writes "a b" unquoted, since a space no longer splits.
  EXPECT_EQ(strict.DelimitedText(), "a b|c");
}

TEST(StringListTest, OwnedObjectsAreFreed) {
  int live = 0;
  {
    // true makes the list own its objects.
    TStringList list(true);
    list.AddObject("a", new TCounted(live));
    list.AddObject("b", new TCounted(live));
    list.AddObject("c", new TCounted(live));
    list.AddObject("d", new TCounted(live));
    EXPECT_EQ(live, 4);
    TObject* c = list.GetObject(2);
    EXPECT_EQ(list.IndexOfObject(c), 2);
    // Deleting an item frees its object.
    list.Delete(0);
    EXPECT_EQ(live, 3);
    list.SetObject(0, new TCounted(live));  // replaces and frees b's object
    EXPECT_EQ(live, 3);
    list.SetValues("d", "");  // no name=value line: nothing removed
    EXPECT_EQ(live, 3);
  }
  // Destroying the list frees the objects still in it.
  EXPECT_EQ(live, 0);

  TCounted kept(live);
  {
    TStringList borrowing;
    borrowing.AddObject("k", &kept);
    // A list that does not own its objects leaves them alive on Clear.
    borrowing.Clear();
  }
  EXPECT_EQ(live, 1);
}

TEST(StringListTest, AssignAndAddStrings) {
  TStringList source{"x=1", "y=2"};
  source.SetDelimiter(';');
  TStringList target{"old"};
  // Assign replaces the old items and also copies settings such as the delimiter.
  target.Assign(source);
  EXPECT_EQ(target.ToVector(), source.ToVector());
  EXPECT_EQ(target.Delimiter(), ';');
  // Adding a list to itself appends its two items once, giving four.
  target.AddStrings(target);
  EXPECT_EQ(target.Count(), 4);
  target.AddStrings(Lines{"z"});
  EXPECT_EQ(target[4], "z");
}

TEST(StringListTest, ChangeNotificationWaitsForEndUpdate) {
  TStringList list;
  int changes = 0;
  list.OnChange = [&](TStringList&) { ++changes; };
  list.Add("a");
  EXPECT_EQ(changes, 1);
  list.BeginUpdate();
  list.Add("b");
  list.Add("c");
  // Update calls nest, and only the outermost EndUpdate sends the one notice.
  list.BeginUpdate();
  list.Delete(0);
  list.EndUpdate();
  EXPECT_EQ(changes, 1);
  list.EndUpdate();
  EXPECT_EQ(changes, 2);
  // An update with no change sends nothing.
  list.BeginUpdate();
  list.EndUpdate();
  EXPECT_EQ(changes, 2);
  // Replacing the whole text counts as one change.
  list.SetText("p\nq");
  EXPECT_EQ(changes, 3);
}

TEST(StringListTest, FilesRoundTrip) {
  char folder[] = "/tmp/platform_tests_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  std::string path = std::string(folder) + "/lines.txt";
  // The three bytes before "one" must not reach the first item, and CRLF ends must be read.
  WriteFileBytes(path, "\xEF\xBB\xBFone\r\ntwo\r\n");
  TStringList list;
  list.LoadFromFile(path);
  EXPECT_EQ(list.ToVector(), (Lines{"one", "two"}));
  list.Add("three");
  list.SaveToFile(path);
  // Saving writes LF line ends and none of the leading bytes.
  EXPECT_EQ(ReadFileBytes(path), "one\ntwo\nthree\n");
  std::remove(path.c_str());
  rmdir(folder);
  try {
    // Loading a missing file raises with the system's reason after the path.
    list.LoadFromFile(path);
    FAIL();
  } catch (const EFOpenError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot open file \"" + path + "\". No such file or directory");
  }
}
