// String, list and arithmetic helpers.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "explorer/model/Mrqerror.h"
#include "explorer/model/Strutil.h"
#include "platform/DateTime.h"
#include "platform/StringList.h"
#include "tests/support/RaisedError.h"

namespace {

// These are the expected results of LeftOfFirst, RightOfFirst, LeftOfLast and RightOfLast for s
// split at c.
struct SplitCase {
  const char* s;
  char c;
  const char* left_of_first;
  const char* right_of_first;
  const char* left_of_last;
  const char* right_of_last;
};

TEST(Strutil, SplitsAroundFirstAndLastCharacter) {
  // When c is not in s, LeftOfFirst gives all of s and the other three give "". A c at either end
  // gives an empty side.
  const SplitCase cases[] = {
      {"a.b.c", '.', "a", "b.c", "a.b", "c"},
      {"abc", '.', "abc", "", "", ""},
      {"", '.', "", "", "", ""},
      {".x", '.', "", "x", "", "x"},
      {"x.", '.', "x", "", "x", ""},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.s);
    EXPECT_EQ(LeftOfFirst(c.s, c.c), c.left_of_first);
    EXPECT_EQ(RightOfFirst(c.s, c.c), c.right_of_first);
    EXPECT_EQ(LeftOfLast(c.s, c.c), c.left_of_last);
    EXPECT_EQ(RightOfLast(c.s, c.c), c.right_of_last);
  }
}

TEST(Strutil, NamedPartsOfDefinitionEntries) {
  // NameOf and ValueOf split at the first '=', so any later '=' stays in the value, and without
  // '=' the name is the whole entry. TableOf and ColumnOf split at the last '.', and both are
  // empty when there is none. ArgOf takes the part before ':'.
  EXPECT_EQ(NameOf("Size=Integer:4"), "Size");
  EXPECT_EQ(ValueOf("Size=Integer:4=x"), "Integer:4=x");
  EXPECT_EQ(NameOf("NoEquals"), "NoEquals");
  EXPECT_EQ(ValueOf("NoEquals"), "");
  EXPECT_EQ(TableOf("owner.table.column"), "owner.table");
  EXPECT_EQ(ColumnOf("owner.table.column"), "column");
  EXPECT_EQ(TableOf("column"), "");
  EXPECT_EQ(ColumnOf("column"), "");
  EXPECT_EQ(ArgOf("String:20"), "String");
}

TEST(Strutil, NextArgOfTakesAColonListApart) {
  std::string s = "String:20:X";
  // NextArgOf returns the piece before the first ':' and removes both that piece and the colon
  // from s. Once s is empty it keeps returning "".
  EXPECT_EQ(NextArgOf(s), "String");
  EXPECT_EQ(s, "20:X");
  EXPECT_EQ(NextArgOf(s), "20");
  EXPECT_EQ(NextArgOf(s), "X");
  EXPECT_EQ(s, "");
  EXPECT_EQ(NextArgOf(s), "");
  EXPECT_EQ(NextArgOf(s), "");
}

TEST(Strutil, DQuoteAndDeDQuoteAreInverse) {
  // DQuote doubles each inner '"' and wraps the text in quotes. DeDQuote undoes that, ignores
  // whatever follows the closing quote, returns unquoted text unchanged, and for an unclosed quote
  // returns the rest after it.
  EXPECT_EQ(DQuote("a\"b"), "\"a\"\"b\"");
  EXPECT_EQ(DQuote(""), "\"\"");
  EXPECT_EQ(DeDQuote("\"a\"\"b\""), "a\"b");
  EXPECT_EQ(DeDQuote("\"abc\" rest"), "abc");
  EXPECT_EQ(DeDQuote("plain"), "plain");
  EXPECT_EQ(DeDQuote("\"open"), "open");
  for (const char* s : {"", "x", "\"", "a\"\"b", "/:x"}) EXPECT_EQ(DeDQuote(DQuote(s)), s);
}

TEST(Strutil, StrToCharAndCharToStr) {
  // StrToChar accepts "", a single character, a quoted character, or '#' followed by a decimal
  // code from 0 to 255, with leading zeros allowed. Any other longer text gives '\0'.
  EXPECT_EQ(StrToChar(""), '\0');
  EXPECT_EQ(StrToChar(";"), ';');
  EXPECT_EQ(StrToChar("#59"), ';');
  EXPECT_EQ(StrToChar("';'"), ';');
  EXPECT_EQ(StrToChar("''"), '\0');
  EXPECT_EQ(StrToChar("ab"), '\0');
  EXPECT_EQ(StrToChar("#255"), '\xFF');
  EXPECT_EQ(StrToChar("#009"), '\t');
  // After '#', non-decimal digits, codes above 255, signs, blanks and hex prefixes all raise
  // EConvertError.
  for (const char* bad : {"#x", "#256", "#300", "#-1", "#$3B", "#0x3B", "# 59", "#59 ", "#+59"}) {
    EXPECT_THROW(StrToChar(bad), EConvertError) << bad;
  }
  // CharToStr writes control characters and the blank as '#' plus the decimal code, and every
  // other character as itself.
  EXPECT_EQ(CharToStr('\0'), "#0");
  EXPECT_EQ(CharToStr('\t'), "#9");
  EXPECT_EQ(CharToStr(' '), "#32");
  EXPECT_EQ(CharToStr(';'), ";");
  for (int code = 0; code < 128; ++code) {
    char c = static_cast<char>(code);
    EXPECT_EQ(StrToChar(CharToStr(c)), c) << code;
  }
}

TEST(Strutil, MatchAtPosition) {
  // The third argument is a 1-based position in the text, and a last argument of true compares
  // without case, so "GO" matches "go" at 2 only then. Position 0 lies before the text. An empty
  // pattern matches at 4, one past the end of "xgo", but not at 5.
  EXPECT_TRUE(Match("GO", "xgo", 2, true));
  EXPECT_FALSE(Match("GO", "xgo", 2, false));
  EXPECT_TRUE(Match("go", "xgo", 2, false));
  EXPECT_FALSE(Match("go", "xgo", 3, false));  // rest too short
  EXPECT_FALSE(Match("x", "xgo", 0, false));
  EXPECT_TRUE(Match("", "xgo", 4, false));
  EXPECT_FALSE(Match("", "xgo", 5, false));
}

TEST(Strutil, StripContainsRepeat) {
  // Strip removes every character that appears in the set.
  EXPECT_EQ(Strip("a-b_c-", "-_"), "abc");
  // ContainsChars searches from a 1-based start; '/' is at 4, so a search starting at 5 finds
  // nothing.
  EXPECT_TRUE(ContainsChars("abc/d", 1, "/"));
  EXPECT_FALSE(ContainsChars("abc/d", 5, "/"));
  EXPECT_TRUE(ContainsChars("abc/d", 4, "/"));
  EXPECT_EQ(StrRepeat(3, '-'), "---");
  EXPECT_EQ(StrRepeat(0, '-'), "");
}

TEST(Strutil, ContainsCharsSkipsMultiByteCharacters) {
  // U+00AF is C2 AF; a set holding 0xAF must not match its trail byte.
  TCharSet set;
  set.Include(static_cast<char>(0xAF));
  std::string text = "a\xC2\xAF";
  EXPECT_FALSE(ContainsChars(text, 1, set));
  EXPECT_FALSE(ContainsChars(text, 3, set));  // start on the trail byte moves past it
  set.Include('x');
  // The 'x' after the two-byte character is still found.
  EXPECT_TRUE(ContainsChars(std::string("\xC2\xAFx"), 1, set));
  std::string with_slash = "\xC2\xAF/";
  // Starting at 2, on the trail byte, the search moves on and finds the '/' at 3.
  EXPECT_TRUE(ContainsChars(with_slash, 2, "/"));
}

TEST(Strutil, FindStringAndStringOrd) {
  std::vector<std::string> names = {"Alpha", "Beta", "Gamma"};
  // FindString ignores case and gives a 0-based index, or -1 when the name is absent. StringOrd
  // raises in that case instead.
  EXPECT_EQ(FindString("beta", names), 1);
  EXPECT_EQ(FindString("gamma", names, 1), -1);
  EXPECT_EQ(FindString("delta", names), -1);
  EXPECT_EQ(StringOrd("GAMMA", names), 2);
  EXPECT_EQ(RaisedMessage<EMrqError>([&] { StringOrd("Delta", names); }),
            "Mapping error: Delta not found in string list");
}

struct DelimCase {
  const char* text;
  std::vector<std::string> pieces;
};

TEST(Strutil, DelimListKeepsInnerAndLeadingEmptyPieces) {
  // DelimList first empties the list, so the "old" entry is gone. It then splits at any character
  // of the set and keeps empty pieces except a final one: "a," gives one piece, "," gives one
  // empty piece, and "" gives none.
  const DelimCase cases[] = {
      {"a,,b", {"a", "", "b"}},   {"a,", {"a"}}, {",a", {"", "a"}}, {"", {}}, {",", {""}},
      {"a;b,c", {"a", "b", "c"}},
  };
  for (const DelimCase& c : cases) {
    SCOPED_TRACE(c.text);
    TStringList list;
    list.Add("old");
    DelimList(c.text, ",;", list);
    EXPECT_EQ(list.ToVector(), c.pieces);
  }
  TStringList list{"a", "", "b"};
  // UnDelimList joins the entries with the separator and keeps empty entries.
  EXPECT_EQ(UnDelimList(list, ','), "a,,b");
}

// Counts how many of its instances are alive.
class TCounted : public TObject {
 public:
  // The instance holds a reference to the test's counter, so the counter must outlive it.
  explicit TCounted(int& alive) : alive_(alive) { ++alive_; }
  ~TCounted() override { --alive_; }

 private:
  int& alive_;
};

TEST(Strutil, ClearAndFreeStringsFreeTheObjects) {
  int alive = 0;
  auto* list = new TStringList;
  list->AddObject("a", new TCounted(alive));
  list->AddObject("b", nullptr);
  list->AddObject("c", new TCounted(alive));
  // ClearStrings frees each attached object, skipping nullptr, and empties the list.
  ClearStrings(list);
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(list->Count(), 0);
  list->AddObject("d", new TCounted(alive));
  // FreeStrings also frees the objects, then frees the list and sets the pointer to nullptr. Both
  // functions accept a null list.
  FreeStrings(list);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(alive, 0);
  ClearStrings(nullptr);
  FreeStrings(list);

  // A list built with true owns its objects; ClearStrings on it still leaves no instance alive.
  TStringList owning(true);
  owning.AddObject("x", new TCounted(alive));
  ClearStrings(&owning);
  EXPECT_EQ(alive, 0);
}

TEST(Strutil, ObjectAndListLifetimeHelpers) {
  int alive = 0;
  auto* single = new TCounted(alive);
  // FreeObject deletes the object and sets the pointer to nullptr.
  FreeObject(single);
  EXPECT_EQ(single, nullptr);
  auto* list = new std::vector<TCounted*>{new TCounted(alive), new TCounted(alive)};
  EXPECT_EQ(alive, 2);
  // FreeList deletes each element and then the vector, and sets the pointer to nullptr. A second
  // call on nullptr is allowed.
  FreeList(list);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(alive, 0);
  FreeList(list);
}

TEST(Strutil, Arithmetic) {
  EXPECT_EQ(Sign(-5), -1);
  EXPECT_EQ(Sign(0), 0);
  EXPECT_EQ(Sign(7), 1);
  EXPECT_EQ(MaxIntOf(3, -4), 3);
  EXPECT_EQ(MinIntOf(3, -4), -4);
  EXPECT_EQ(MaxWordOf(65535, 1), 65535);
  EXPECT_EQ(MinWordOf(65535, 1), 1);
  EXPECT_EQ(MaxLongOf(int64_t{1} << 40, 1), int64_t{1} << 40);
  EXPECT_EQ(MinLongOf(-(int64_t{1} << 40), 1), -(int64_t{1} << 40));
  int i = 5;
  // PreInc adds and returns the new value (5+2=7). PostInc returns the old value, 7, and leaves i
  // at 7+3=10.
  EXPECT_EQ(PreInc(i, 2), 7);
  EXPECT_EQ(PostInc(i, 3), 7);
  EXPECT_EQ(i, 10);
  // CompareMem is true when the first n bytes are equal: two bytes "ab" match, but "abc" and "abd"
  // do not.
  EXPECT_TRUE(CompareMem("abc", "abd", 2));
  EXPECT_FALSE(CompareMem("abc", "abd", 3));
}

TEST(Strutil, CompareFunctions) {
  // CompareStr compares bytes, so 'B' (66) comes before 'a' (97). CompareText ignores case, so "B"
  // sorts after "a", and a prefix sorts first.
  EXPECT_LT(CompareStr("B", "a"), 0);
  EXPECT_GT(CompareText("B", "a"), 0);
  EXPECT_EQ(CompareText("abc", "ABC"), 0);
  EXPECT_TRUE(SameText("Index", "INDEX"));
  EXPECT_LT(CompareText("ab", "abc"), 0);
}

// Switches LC_CTYPE for one test and restores it.
class TCtypeLocale {
 public:
  // The previous name is copied into a string because the pointer returned by setlocale may be
  // overwritten by the next setlocale call.
  explicit TCtypeLocale(const char* name) : previous_(std::setlocale(LC_CTYPE, nullptr)) {
    // ok_ is false when the locale does not exist, and in that case setlocale leaves LC_CTYPE
    // unchanged.
    ok_ = std::setlocale(LC_CTYPE, name) != nullptr;
  }
  // The saved locale is restored even when the switch failed.
  ~TCtypeLocale() { std::setlocale(LC_CTYPE, previous_.c_str()); }
  bool ok() const { return ok_; }

 private:
  std::string previous_;
  bool ok_ = false;
};

TEST(Strutil, SameTextLocaleFoldsLettersOfTheLocale) {
  TCtypeLocale locale("C.UTF-8");
  // The test is skipped on systems that have no C.UTF-8 locale.
  if (!locale.ok()) GTEST_SKIP() << "no C.UTF-8 locale";
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // Letters fold by the locale's multibyte case rules. Bytes that are not valid UTF-8 compare as
  // they are, and a cut sequence never equals a whole one.
  const Case cases[] = {
      {"Size in bytes", "SIZE IN BYTES", true},
      {"Größe", "GRÖßE", true},
      {"été", "ÉTÉ", true},
      {"é", "e", false},
      {"ab", "abc", false},
      {"", "", true},
      {"\xFF-a", "\xFF-A", true},  // no valid UTF-8: the byte itself
      {"\xFF", "\xFE", false},
      {"\xC3", "\xC3\xA9", false},  // a cut sequence
  };
  for (const Case& c : cases) EXPECT_EQ(SameTextLocale(c.a, c.b), c.same) << c.a << " " << c.b;
}

TEST(Strutil, SameTextLocaleInTheCLocaleFoldsAsciiOnly) {
  TCtypeLocale locale("C");
  ASSERT_TRUE(locale.ok());
  // In the "C" locale only ASCII letters fold, so "é" and "É" differ.
  EXPECT_TRUE(SameTextLocale("Name", "NAME"));
  EXPECT_FALSE(SameTextLocale("é", "É"));
}

}  // namespace
