/*
 * Exercises TRegularExpression and TCompiledRE through gtest tables and single tests. The tables
 * cover which texts match and what group 0 holds, how groups are numbered and reported, and which
 * patterns raise which compile messages. They also cover how SetMatch rewrites the text while
 * keeping every group on its own span. Each table pairs a case struct with a PrintTo that names
 * the parameter by its quoted pattern and text, and a TEST_P that compiles and matches. Further
 * tests follow the compiled and match state through option, class and text changes, and check the
 * compiled program and the backtracking limit.
 */
#include "explorer/model/Regexpr.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/RaisedError.h"

namespace {

using Groups = std::vector<std::optional<std::string>>;

// Holds every byte value from 1 to 255 except those in `excluded`; byte 0 is never included, so
// CharsExcept(" ()") holds 255 - 3 = 252 characters, as the class-one test expects.
TCharSet CharsExcept(const std::string& excluded) {
  TCharSet set;
  for (int c = 1; c < 256; ++c)
    if (excluded.find(static_cast<char>(c)) == std::string::npos) set.Include(static_cast<char>(c));
  return set;
}

// Does the same as CharsExcept, but on the TRECharSet bitset that TCompiledRE takes directly: it
// sets all bits, then clears bit 0 and each excluded byte.
TRECharSet BitsExcept(const std::string& excluded) {
  TRECharSet set;
  set.set();
  set.reset(0);
  // Casting through unsigned char keeps bytes above 127 from becoming negative bit indexes.
  for (char c : excluded) set.reset(static_cast<unsigned char>(c));
  return set;
}

// A text in double quotes with line breaks and other control characters escaped, for the names
// of the test cases.
std::string Quoted(const std::string& text) {
  std::string result = "\"";
  // Reading bytes as unsigned char makes values of 128 and up compare as large, so they are
  // escaped rather than copied.
  for (unsigned char c : text) {
    if (c == '\n') {
      result += "\\n";
    } else if (c < 32 || c >= 127) {
      static const char digits[] = "0123456789ABCDEF";
      result += "\\x";
      // The high nibble comes first, then the low one, so byte 0xC3 is written as \xC3.
      result += digits[c >> 4];
      result += digits[c & 15];
    } else {
      result += static_cast<char>(c);
    }
  }
  return result + "\"";
}

// Compiles `pattern` and matches it against "x".
void CompileAndMatch(const std::string& pattern) {
  // Building the object does not compile the pattern, as
  // AFailedCompileLeavesNoProgramAndFailsAgain shows, so this Match call is what surfaces a
  // compile error.
  TRegularExpression re(pattern);
  re.Match("x");
}

// --- Which texts match, and what the whole match is -------------------------------------------

struct MatchCase {
  const char* pattern;
  const char* text;
  std::optional<const char*> match;  // group 0, or nullopt when there is no match
  bool caseInsensitive = false;
};

void PrintTo(const MatchCase& c, std::ostream* os) {
  *os << Quoted(c.pattern) << (c.caseInsensitive ? " ignoring case" : "") << " on "
      << Quoted(c.text);
}

class RegexprMatch : public testing::TestWithParam<MatchCase> {};

TEST_P(RegexprMatch, FindsTheLeftmostFirstMatch) {
  const MatchCase& c = GetParam();
  TREOptions options;
  // The options start empty; only the case-insensitive rows add reCaseInsensitive.
  if (c.caseInsensitive) options = {reCaseInsensitive};
  TRegularExpression re(c.pattern, options);
  // ASSERT stops the test before GetMatch(0), which raises EREError when there is no match.
  ASSERT_EQ(re.Match(c.text), c.match.has_value()) << c.pattern << " on " << c.text;
  EXPECT_EQ(re.GetIsMatch(), c.match.has_value());
  if (c.match) {
    EXPECT_EQ(re.GetMatch(0), *c.match) << c.pattern << " on " << c.text;
  }
}

// The rows show that the leftmost start wins, then the earlier alternative ("a|ab" on "ab" gives
// "a"), and that repeats take as much as the rest allows. "." also matches a line break, and ^ and
// $ anchor to the whole text rather than to lines: "^b" fails on "a\nb". \_ and \w use character
// classes 0 and 1 with their default contents.
INSTANTIATE_TEST_SUITE_P(
    Syntax, RegexprMatch,
    testing::Values(
        // literals and repeats after a literal run
        MatchCase{"abc", "xxabcxx", "abc"}, MatchCase{"abc", "abx", std::nullopt},
        MatchCase{"ab*", "a", "a"}, MatchCase{"ab*", "ab", "ab"}, MatchCase{"ab*", "abbb", "abbb"},
        MatchCase{"ab+", "a", std::nullopt}, MatchCase{"ab+", "abbc", "abb"},
        MatchCase{"ab?c", "ac", "ac"}, MatchCase{"ab?c", "abc", "abc"},
        MatchCase{"ab?c", "abbc", std::nullopt}, MatchCase{"", "abc", ""},
        // a leading literal whose occurrences overlap, or that fails only near its end
        MatchCase{"abac", "ababac", "abac"}, MatchCase{"aab", "aaab", "aab"},
        MatchCase{"aab*c", "aaac", "aac"}, MatchCase{"aaab", "aabaaaab", "aaab"},
        MatchCase{"abcabd", "abcabcabd", "abcabd"}, MatchCase{"aaab", "aaaa", std::nullopt},
        MatchCase{"x*abab", "abaabab", "abab"}, MatchCase{"x*abab", "abaaba", std::nullopt},
        // any character, anchors
        MatchCase{"a.", "a", std::nullopt}, MatchCase{"a.", "ab", "ab"},
        MatchCase{"a.c", "a\nc", "a\nc"}, MatchCase{"x$", "abx", "x"},
        MatchCase{"x$", "axb", std::nullopt}, MatchCase{"^a", "ab", "a"},
        MatchCase{"^a", "ba", std::nullopt}, MatchCase{"^b", "a\nb", std::nullopt},
        MatchCase{"a$", "a\nb", std::nullopt}, MatchCase{"^$", "", ""},
        MatchCase{"b*$", "abb", "bb"},
        // sets
        MatchCase{"[-a]", "-", "-"}, MatchCase{"[-a]", "a", "a"},
        MatchCase{"[-a]", "b", std::nullopt}, MatchCase{"[a-]", "-", "-"},
        MatchCase{"[]a]", "]", "]"}, MatchCase{"[a-c]+", "xbcay", "bca"},
        MatchCase{"[^a-c]+", "abxyc", "xy"}, MatchCase{"[^]]", "]x", "x"},
        MatchCase{"[a-a]", "a", "a"}, MatchCase{"[a-cx-z]*q", "abyq", "abyq"},
        // escapes
        MatchCase{"\\.", "a.b", "."}, MatchCase{"\\.", "ab", std::nullopt},
        MatchCase{"a\\*", "aa*", "a*"}, MatchCase{"\\\\", "a\\b", "\\"},
        MatchCase{"\\(x\\)", "(x)", "(x)"},
        // default classes
        MatchCase{"a\\_b", "a b", "a b"}, MatchCase{"a\\_b", "a\nb", "a\nb"},
        MatchCase{"a\\_b", "axb", std::nullopt}, MatchCase{"\\w+", "  ab(c) d", "ab(c)"},
        MatchCase{"\\W+", "  ab d", "ab"},
        // alternatives and groups: leftmost, then first alternative, then longest repeat
        MatchCase{"a|ab", "ab", "a"}, MatchCase{"ab|a", "ab", "ab"}, MatchCase{"b|a", "ab", "a"},
        MatchCase{"(a|ab)c", "abc", "abc"}, MatchCase{"a*ab", "aaab", "aaab"},
        MatchCase{"(ab)*", "ababa", "abab"}, MatchCase{"(ab)+c", "abababc", "abababc"},
        MatchCase{"(ab)+c", "c", std::nullopt}, MatchCase{"(a|b)*c", "xabbac", "abbac"},
        MatchCase{"x(a|)y", "xy", "xy"}, MatchCase{"(a*)?b", "aab", "aab"},
        MatchCase{".*x", "axbxc", "axbx"}, MatchCase{"a.*b.*c", "aXbYbZc", "aXbYbZc"},
        MatchCase{"(a|b)+b", "aabb", "aabb"},
        // case-insensitive
        MatchCase{"select", "SELECT", "SELECT", true},
        MatchCase{"select", "xSelectx", "Select", true},
        MatchCase{"SeLeCt", "select", "select", true}, MatchCase{"select", "SELECT", std::nullopt},
        MatchCase{"[a-c]+", "xAbCx", "AbC", true}, MatchCase{"\\w+", "ab cd", "ab", true},
        MatchCase{"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", "\xC3\x89T\xC3\x89", true},
        // a lead byte without its trail byte leaves the next character as it is
        MatchCase{"a", "\xC3\x61", "a", true},
        MatchCase{"x\xC3\x62", "X\xC3\x42", "X\xC3\x42", true}));

// --- Groups -----------------------------------------------------------------------------------

struct GroupCase {
  const char* pattern;
  const char* text;
  Groups groups;  // groups 1 ... MatchCount-1; nullopt: did not take part
};

void PrintTo(const GroupCase& c, std::ostream* os) {
  *os << Quoted(c.pattern) << " on " << Quoted(c.text);
}

class RegexprGroups : public testing::TestWithParam<GroupCase> {};

// A group that did not take part reads as the empty string with position -1 and length 0. A group
// that took part but matched nothing also reads as empty, yet keeps a real position.
TEST_P(RegexprGroups, RecordsTheLastPassThroughEachGroup) {
  const GroupCase& c = GetParam();
  TRegularExpression re(c.pattern);
  ASSERT_TRUE(re.Match(c.text));
  // GetMatchCount includes group 0, so it is one more than the number of expected groups.
  ASSERT_EQ(re.GetMatchCount(), static_cast<int>(c.groups.size()) + 1);
  for (std::size_t i = 0; i < c.groups.size(); ++i) {
    int n = static_cast<int>(i) + 1;
    const auto& expected = c.groups[i];
    EXPECT_EQ(re.GetMatch(n), expected.value_or("")) << c.pattern << " group " << n;
    if (!expected) {
      EXPECT_EQ(re.GetMatchPos(n), -1);
      EXPECT_EQ(re.GetMatchLen(n), 0);
    } else {
      EXPECT_EQ(re.GetMatchLen(n), static_cast<int>(expected->size()));
    }
  }
}

// A group inside a repeat keeps its last pass. In "((a)|b)+" on "ab", group 1 ends as "b", while
// group 2 keeps "a" from the first round because the second round took the other alternative. Nine
// groups are accepted here; ten are rejected in the error table.
INSTANTIATE_TEST_SUITE_P(
    Numbering, RegexprGroups,
    testing::Values(GroupCase{"(A)|(B)", "B", {std::nullopt, "B"}},
                    GroupCase{"a(b)c", "abc", {"b"}}, GroupCase{"(a|b)*", "ab", {"b"}},
                    GroupCase{"((a)|b)+", "ab", {"b", "a"}},
                    GroupCase{"(a)*b", "b", {std::nullopt}}, GroupCase{"(a*)b", "b", {""}},
                    GroupCase{"((a)(b))(c)", "abc", {"ab", "a", "b", "c"}},
                    GroupCase{"(\\w+)\\_*=\\_*(.*)", "Name = value x", {"Name", "value x"}},
                    GroupCase{"(a)(b)(c)(d)(e)(f)(g)(h)(i)",
                              "abcdefghi",
                              {"a", "b", "c", "d", "e", "f", "g", "h", "i"}},
                    GroupCase{"(ab|a)(bc|c)", "abc", {"ab", "c"}},
                    GroupCase{"(a+)(a+)", "aaaa", {"aaa", "a"}}));

TEST(Regexpr, MatchPositionsAreOffsetsIntoTheOriginalText) {
  // The case-insensitive option checks that positions are not taken from a case-folded copy.
  TRegularExpression re("(b+)(c)", {reCaseInsensitive});
  ASSERT_TRUE(re.Match("aaBbC"));
  // "b+" matches "Bb" starting at offset 2, and group 0 spans "BbC", which gives length 3. Group 2
  // then starts at offset 4.
  EXPECT_EQ(re.GetMatchPos(0), 2);
  EXPECT_EQ(re.GetMatchLen(0), 3);
  EXPECT_EQ(re.GetMatch(1), "Bb");
  EXPECT_EQ(re.GetMatchPos(2), 4);
  EXPECT_EQ(re.GetMatch(2), "C");
}

TEST(Regexpr, AskingForAGroupNeedsAMatchAndAValidIndex) {
  TRegularExpression re("(A)|(B)");
  // Without reAutoMatch, SetText only stores the text, so the GetMatch call below runs the match
  // itself.
  re.SetText("B");
  EXPECT_EQ(re.GetMatchCount(), 3);
  EXPECT_EQ(re.GetMatch(2), "B");  // matches on demand
  // An index outside 0 to MatchCount-1 raises the same message as a missing match.
  for (int index : {-1, 3, 10}) {
    EXPECT_EQ(RaisedMessage<EREError>([&] { re.GetMatch(index); }),
              "No match found for regular expression");
  }
  EXPECT_THROW(re.GetMatchPos(3), EREError);
  EXPECT_THROW(re.GetMatchLen(-1), EREError);
  // "C" fits neither alternative, so every query that needs a match raises, including SetMatch.
  re.SetText("C");
  EXPECT_FALSE(re.GetIsMatch());
  EXPECT_THROW(re.GetMatch(0), EREError);
  EXPECT_THROW(re.SetMatch(0, "x"), EREError);
}

TEST(Regexpr, MatchCountIsTenUntilCompiled) {
  // The pattern leaves a group unclosed, so any call that compiles it raises. The failure leaves
  // GetCompiled false, and SetPattern then gives a pattern that compiles to group 0 plus one
  // group.
  TRegularExpression re("(a)(b");
  EXPECT_FALSE(re.GetCompiled());
  EXPECT_THROW(re.GetMatchCount(), EREError);
  EXPECT_FALSE(re.GetCompiled());
  re.SetPattern("(a)b");
  EXPECT_EQ(re.GetMatchCount(), 2);
  EXPECT_TRUE(re.GetCompiled());
}

// --- Compile errors ---------------------------------------------------------------------------

struct ErrorCase {
  const char* pattern;
  const char* message;
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
  *os << Quoted(c.pattern);
}

class RegexprErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(RegexprErrors, RaisesTheMessageOfTheTable) {
  const std::string pattern = GetParam().pattern;
  // RaisedMessage runs the lambda and yields the text of the EREError it raises, so the test
  // compares the exact message.
  EXPECT_EQ(RaisedMessage<EREError>([&] { CompileAndMatch(pattern); }), GetParam().message)
      << pattern;
}

// A repeat applied straight to another repeat gives "Nested repeats not allowed". A repeat with
// nothing before it, after ^, or on a group that can match empty gives "Invalid use of a repeat".
// Ten groups are too many whether they are in a row or nested.
INSTANTIATE_TEST_SUITE_P(
    Table, RegexprErrors,
    testing::Values(
        ErrorCase{"a**", "Nested repeats not allowed"},
        ErrorCase{"a*?", "Nested repeats not allowed"},
        ErrorCase{"(ab)+*", "Nested repeats not allowed"},
        ErrorCase{"*", "Invalid use of a repeat"}, ErrorCase{"a|*b", "Invalid use of a repeat"},
        ErrorCase{"(+a)", "Invalid use of a repeat"}, ErrorCase{"(a*)*", "Invalid use of a repeat"},
        ErrorCase{"(a|)+", "Invalid use of a repeat"}, ErrorCase{"^*", "Invalid use of a repeat"},
        ErrorCase{"[z-a]", "Invalid range specifier"},
        ErrorCase{"[b-a]", "Invalid range specifier"}, ErrorCase{"[abc", "Unmatched \"[\""},
        ErrorCase{"[", "Unmatched \"[\""}, ErrorCase{"[a-", "Unmatched \"[\""},
        ErrorCase{"abc\\", "Trailing \"\\\" not allowed"}, ErrorCase{"(ab", "Unmatched \"(\""},
        ErrorCase{"ab)", "Unmatched \"(\""}, ErrorCase{"(a))", "Unmatched \"(\""},
        ErrorCase{"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", "Too many sub-expressions"},
        ErrorCase{"((((((((((a))))))))))", "Too many sub-expressions"}));

TEST(Regexpr, ErrorsAreAllowedRepeatsOfGroupsWithWidth) {
  // These repeats are allowed: "(a*)?" is accepted although "(a*)*" is rejected, and groups that
  // always consume text may take * or +.
  EXPECT_NO_THROW(CompileAndMatch("(ab)*"));
  EXPECT_NO_THROW(CompileAndMatch("(a*)?"));
  EXPECT_NO_THROW(CompileAndMatch("(a*b)+"));
}

TEST(Regexpr, AFailedCompileLeavesNoProgramAndFailsAgain) {
  // A failed compile is not cached. Each later use tries again and raises again, and GetCompiled
  // stays false.
  TRegularExpression re("a**");
  EXPECT_THROW(re.Match("a"), EREError);
  EXPECT_FALSE(re.GetCompiled());
  EXPECT_THROW(re.GetIsMatch(), EREError);
  EXPECT_FALSE(re.GetCompiled());
}

// --- Replacing groups -------------------------------------------------------------------------

TEST(Regexpr, SetMatchReplacesAGroupAndMovesThePositionsAfterIt) {
  TRegularExpression re("a(b)c");
  ASSERT_TRUE(re.Match("abc"));
  // Replacing "b" with "XYZ" rewrites Text() and stretches group 0 from length 3 to 5.
  re.SetMatch(1, "XYZ");
  EXPECT_EQ(re.Text(), "aXYZc");
  EXPECT_EQ(re.GetMatch(0), "aXYZc");
  EXPECT_EQ(re.GetMatchLen(0), 5);
  EXPECT_EQ(re.GetMatch(1), "XYZ");
}

TEST(Regexpr, SetMatchKeepsSiblingGroupsInPlaceForFurtherReplacements) {
  TRegularExpression re("(\\w+)\\_(\\w+)\\_(\\w+)");
  ASSERT_TRUE(re.Match("  one two three  "));
  // Shrinking "two" to "2" moves group 3 left by two, so it still covers "three" when the next two
  // calls replace groups 1 and 3.
  re.SetMatch(2, "2");
  EXPECT_EQ(re.Text(), "  one 2 three  ");
  re.SetMatch(1, "first");
  re.SetMatch(3, "3");
  EXPECT_EQ(re.Text(), "  first 2 3  ");
  EXPECT_EQ(re.GetMatch(0), "first 2 3");
  EXPECT_EQ(re.GetMatch(1), "first");
  EXPECT_EQ(re.GetMatch(2), "2");
  EXPECT_EQ(re.GetMatch(3), "3");
  // Emptying group 0 removes only the matched span, leaving the two leading and two trailing
  // blanks.
  re.SetMatch(0, "");
  EXPECT_EQ(re.Text(), "    ");
}

TEST(Regexpr, SetMatchOfAnEmptyGroupGrowsItAndShiftsTheGroupsAfterIt) {
  // Groups 2 and 3 are both empty at offset 1, and the outer group 1 spans both of them. Filling
  // group 3 first and group 2 second leaves "X" before "YY", and group 1 grows to cover "XYY".
  TRegularExpression re("((x*)(y*))(b)");
  ASSERT_TRUE(re.Match("ab"));
  ASSERT_EQ(re.GetMatch(2), "");
  re.SetMatch(3, "YY");
  re.SetMatch(2, "X");
  EXPECT_EQ(re.Text(), "aXYYb");
  EXPECT_EQ(re.GetMatch(0), "XYYb");
  EXPECT_EQ(re.GetMatch(1), "XYY");
  EXPECT_EQ(re.GetMatch(2), "X");
  EXPECT_EQ(re.GetMatch(3), "YY");
  EXPECT_EQ(re.GetMatch(4), "b");
}

struct SetMatchCase {
  const char* pattern;
  const char* text;
  int index;
  const char* replacement;
  const char* newText;
  std::vector<const char*> groups;  // groups 0 ... MatchCount-1 after the replacement
};

void PrintTo(const SetMatchCase& c, std::ostream* os) {
  *os << Quoted(c.pattern) << " on " << Quoted(c.text) << ", group " << c.index
      << " := " << Quoted(c.replacement);
}

class RegexprSetMatch : public testing::TestWithParam<SetMatchCase> {};

// After one replacement, every group from 0 to MatchCount-1 must still read its own text.
TEST_P(RegexprSetMatch, KeepsEveryGroupOnItsOwnText) {
  const SetMatchCase& c = GetParam();
  TRegularExpression re(c.pattern);
  ASSERT_TRUE(re.Match(c.text));
  re.SetMatch(c.index, c.replacement);
  EXPECT_EQ(re.Text(), c.newText);
  ASSERT_EQ(re.GetMatchCount(), static_cast<int>(c.groups.size()));
  for (int n = 0; n < re.GetMatchCount(); ++n)
    EXPECT_EQ(re.GetMatch(n), c.groups[n]) << c.pattern << " group " << n;
}

// A nested group lies inside the replaced one, so it shrinks with it: replacing group 1 of
// "(a(b)c)d" with "" empties group 2 as well.
INSTANTIATE_TEST_SUITE_P(
    Positions, RegexprSetMatch,
    testing::Values(
        SetMatchCase{"a(b)c", "abc", 1, "XYZ", "aXYZc", {"aXYZc", "XYZ"}},
        // a group that ends where the replaced one starts stays before the new text, also when
        // it comes later in the pattern (its last pass was an earlier round of the repeat)
        SetMatchCase{"((b)|(a))*", "ab", 2, "XX", "aXX", {"aXX", "XX", "XX", "a"}},
        SetMatchCase{"((b)|(a))*", "ab", 3, "YY", "YYb", {"YYb", "b", "b", "YY"}},
        SetMatchCase{"(x*)(b)", "b", 2, "YY", "YY", {"YY", "", "YY"}},
        SetMatchCase{"(b)(x*)", "b", 1, "YY", "YY", {"YY", "YY", ""}},
        SetMatchCase{"(a(x*))", "a", 2, "X", "aX", {"aX", "aX", "X"}},
        SetMatchCase{"(a(b)c)d", "abcd", 1, "", "d", {"d", "", ""}}));

TEST(Regexpr, SetMatchOfAGroupThatDidNotTakePartRaises) {
  // Group 1 did not take part in matching "B", so SetMatch raises and the text stays as it was.
  TRegularExpression re("(A)|(B)");
  ASSERT_TRUE(re.Match("B"));
  EXPECT_EQ(RaisedMessage<EREError>([&] { re.SetMatch(1, "x"); }),
            "No match found for regular expression");
  EXPECT_EQ(re.Text(), "B");
}

TEST(Regexpr, SetMatchWithAutoMatchMatchesTheNewTextAgain) {
  // With reAutoMatch, SetText matches at once and SetMatch matches the rewritten text again.
  // "xacx" has no "b" left, so the match is gone.
  TRegularExpression re("a(b+)c", {reAutoMatch});
  re.SetText("xabbcx");
  ASSERT_TRUE(re.GetIsMatch());
  re.SetMatch(1, "");
  EXPECT_EQ(re.Text(), "xacx");
  EXPECT_FALSE(re.GetIsMatch());
}

// --- Options, classes and the match state -----------------------------------------------------

TEST(Regexpr, AutoMatchMatchesWheneverSomethingChanges) {
  // Each change below, whether to the text, the pattern, the options or a class, triggers a new
  // match. "b" in "abc" is at 1, then "c" at 2, and ignoring case lets "C" find "c". Once class 1
  // lacks c and C, \w+ stops at "ab".
  TRegularExpression re("b", {reAutoMatch});
  re.SetText("abc");
  EXPECT_TRUE(re.GetCompiled());
  EXPECT_EQ(re.GetMatchPos(0), 1);
  re.SetPattern("c");
  EXPECT_EQ(re.GetMatchPos(0), 2);
  re.SetREOptions({reAutoMatch, reCaseInsensitive});
  re.SetPattern("C");
  EXPECT_EQ(re.GetMatch(0), "c");
  re.SetCharSet(1, CharsExcept("cC"));
  re.SetPattern("\\w+");
  EXPECT_EQ(re.GetMatch(0), "ab");
}

TEST(Regexpr, WithoutAutoMatchChangesForgetTheMatch) {
  TRegularExpression re("b");
  EXPECT_TRUE(re.Match("abc"));
  // Without reAutoMatch, a new text drops the match state, so "xyz" is never searched for "b".
  re.SetText("xyz");
  EXPECT_FALSE(re.GetIsMatch());
  re.SetText("b");
  // New options or a new class drop the compiled program, and GetIsMatch then compiles and matches
  // on demand against "b".
  re.SetREOptions({reCaseInsensitive});
  EXPECT_FALSE(re.GetCompiled());
  EXPECT_TRUE(re.GetIsMatch());
  re.SetCharSet(0, CharsExcept(""));
  EXPECT_FALSE(re.GetCompiled());
}

TEST(Regexpr, ClassOneSetToAllButBlanksAndParenthesesStopsAtThem) {
  TRegularExpression re("\\w+");
  // Class 1 is what \w matches. Without blank and parentheses it holds 252 characters, and it
  // still includes '=', which gives "k=v".
  re.SetCharSet(1, CharsExcept(" ()"));
  EXPECT_EQ(re.GetCharCount(1), 252);
  ASSERT_TRUE(re.Match("abc(def) x"));
  EXPECT_EQ(re.GetMatch(0), "abc");
  ASSERT_TRUE(re.Match("  k=v w"));
  EXPECT_EQ(re.GetMatch(0), "k=v");
}

TEST(Regexpr, ClassZeroCanBeRedefined) {
  TRegularExpression re("a\\_+b");
  // Class 0 is what \_ matches. Once it is set to ",;", a blank no longer counts.
  re.SetCharSet(0, TCharSet(",;"));
  EXPECT_EQ(re.GetCharCount(0), 2);
  EXPECT_TRUE(re.GetCharSet(0).Contains(';'));
  EXPECT_TRUE(re.Match("a,;,b"));
  EXPECT_FALSE(re.Match("a b"));
  // An empty class makes \_ use its default set again, which includes the blank, CR and LF, as the
  // compiled program in the next test shows.
  re.SetCharSet(0, TCharSet());
  EXPECT_TRUE(re.Match("a \r\nb"));
}

TEST(Regexpr, ALargeClassCompilesToTheShorterNegatedSet) {
  // A class with more members than non-members compiles to tnANYBUT over its complement. Here the
  // complement is NUL, blank and both parentheses, and the three nodes are the leading branch, the
  // class node and the end.
  TCompiledRE large("\\w", false, {TRECharSet(), BitsExcept(" ()")});
  ASSERT_EQ(large.Program().size(), 3u);
  EXPECT_EQ(large.Program()[1].kind, tnANYBUT);
  // The length 4 is given explicitly because the operand begins with a NUL byte, which would end a
  // plain C string.
  EXPECT_EQ(large.Program()[1].operand, std::string("\0 ()", 4));

  TCompiledRE small("\\w", false, {TRECharSet(), TRECharSet().set('a').set('b')});
  EXPECT_EQ(small.Program()[1].kind, tnANYOF);
  EXPECT_EQ(small.Program()[1].operand, "ab");

  // Empty bitsets make both classes use their defaults: \_ becomes tnANYOF of LF, CR and blank,
  // and \w becomes a tnANYBUT node.
  TCompiledRE byDefault("\\_\\w", false, {TRECharSet(), TRECharSet()});
  EXPECT_EQ(byDefault.Program()[1].kind, tnANYOF);
  EXPECT_EQ(byDefault.Program()[1].operand, "\n\r ");
  EXPECT_EQ(byDefault.Program()[2].kind, tnANYBUT);
}

TEST(Regexpr, ClassIndexOutsideZeroAndOneIsAnInvalidParameter) {
  TRegularExpression re("a");
  // Only classes 0 and 1 exist, so any other index raises "Invalid parameter" on both setting and
  // reading.
  EXPECT_EQ(RaisedMessage<EREError>([&] { re.SetCharSet(2, TCharSet()); }), "Invalid parameter");
  EXPECT_THROW(re.GetCharCount(-1), EREError);
}

TEST(Regexpr, ProgramOfARepeatAfterALiteralRun) {
  TCompiledRE compiled("ab*", false, {TRECharSet(), TRECharSet()});
  std::vector<TNodeKind> kinds;
  for (const TNode& node : compiled.Program()) kinds.push_back(node.kind);
  // The star binds only to the last literal, so the run "ab" is split: "a" becomes one tnEXACTLY,
  // then tnSTAR, then a tnEXACTLY for "b". MatchCount is 1 because the pattern has no groups.
  EXPECT_EQ(kinds, (std::vector<TNodeKind>{tnBRANCH, tnEXACTLY, tnSTAR, tnEXACTLY, tnEND}));
  EXPECT_EQ(compiled.Program()[1].operand, "a");
  EXPECT_EQ(compiled.MatchCount(), 1);
}

// --- Limits -----------------------------------------------------------------------------------

TEST(Regexpr, LongSimpleRepeatsNeedNoBacktrackingStack) {
  // 5,000,000 copies of 'a' plus 'x' must match as a whole, 5,000,001 characters long.
  std::string text(5'000'000, 'a');
  text += 'x';
  TRegularExpression re("a*x");
  ASSERT_TRUE(re.Match(text));
  EXPECT_EQ(re.GetMatchLen(0), static_cast<int>(text.size()));
}

TEST(Regexpr, GroupRepeatsOverALongTextMatchWithinTheLimit) {
  std::string text;
  // 200,000 passes of (ab) followed by "c" match all 400,001 characters. Group 1 keeps its last
  // pass, at offset 400,000 - 2 = 399,998.
  for (int i = 0; i < 200'000; ++i) text += "ab";
  TRegularExpression re("(ab)*c");
  ASSERT_TRUE(re.Match(text + "c"));
  EXPECT_EQ(re.GetMatchLen(0), static_cast<int>(text.size()) + 1);
  EXPECT_EQ(re.GetMatchPos(1), static_cast<int>(text.size()) - 2);
}

TEST(Regexpr, BacktrackingBeyondTheLimitRaisesInsteadOfOverflowing) {
  std::string text;
  // kMaxBacktrack + 10 passes of the repeated group exceed the backtracking limit. The match
  // raises "Out of memory" instead, and the same object still matches a short text afterwards.
  for (std::size_t i = 0; i < TCompiledRE::kMaxBacktrack + 10; ++i) text += "ab";
  TRegularExpression re("(ab)*");
  EXPECT_EQ(RaisedMessage<EREError>([&] { re.Match(text); }), "Out of memory");
  EXPECT_TRUE(re.Match("abab"));
  EXPECT_EQ(re.GetMatch(0), "abab");
}

}  // namespace
