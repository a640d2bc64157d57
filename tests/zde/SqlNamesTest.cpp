/*
 * Checks the helpers for dotted SQL names: QuoteSqlName quotes each part, SplitSqlName reads the
 * parts back and unquotes them, and SqlNamePart spells one name as a single part. The last test
 * ties them together: a part made by SqlNamePart must split back into exactly that name, whether
 * it stands alone or follows a prefix.
 */
#include "zde/SqlNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A part that already sits in well-formed quotes keeps its spelling, so "a.b" is not split at its
// dot. A plain part gets quotes with its inner quotes doubled, and a trailing dot yields an empty
// quoted part.
TEST(SqlNames, QuotesEachPartAndKeepsWellFormedQuotedParts) {
  const struct {
    const char* name;
    const char* quoted;
  } cases[] = {
      {"orders", "\"orders\""},
      {"sales.orders", "\"sales\".\"orders\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"a.b\"", "\"a.b\""},
      {"\"Sales\".orders", "\"Sales\".\"orders\""},
      {"sales.\"Order \"\"Lines\"\"\"", "\"sales\".\"Order \"\"Lines\"\"\""},
      {"", "\"\""},
      {"a.", "\"a\".\"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(zde::QuoteSqlName(c.name), c.quoted) << c.name;
}

// When a quote does not close exactly at the end of a part, the whole part counts as plain. All
// its quotes are then doubled, so the text stays inside one quoted identifier.
TEST(SqlNames, ANameCannotCloseItsQuotesEarly) {
  const struct {
    const char* name;
    const char* quoted;
  } cases[] = {
      {"\"x\"; drop table t; --\"", "\"\"\"x\"\"; drop table t; --\"\"\""},
      {"\"x\" or 1=1", "\"\"\"x\"\" or 1=1\""},
      {"\"unclosed", "\"\"\"unclosed\""},
      {"s.\"t\"x", "\"s\".\"\"\"t\"\"x\""},
  };
  for (const auto& c : cases) EXPECT_EQ(zde::QuoteSqlName(c.name), c.quoted) << c.name;
}

TEST(SqlNames, SplitReadsPlainAndQuotedParts) {
  const struct {
    const char* name;
    std::vector<std::string> parts;
  } cases[] = {
      {"orders", {"orders"}},
      {"sales.orders", {"sales", "orders"}},
      {"\"a.b\"", {"a.b"}},
      {"\"we\"\"ird;name\"", {"we\"ird;name"}},
      {"\"Sales\".\"a.b\"", {"Sales", "a.b"}},
      {"a.", {"a", ""}},
      {"", {""}},
      {"\"x\" or 1=1", {"\"x\" or 1=1"}},
      {"s.\"t\"x", {"s", "\"t\"x"}},
      {"\"unclosed.x", {"\"unclosed.x"}},
  };
  for (const auto& c : cases) EXPECT_EQ(zde::SplitSqlName(c.name), c.parts) << c.name;
}

// In these cases a name comes back quoted only when it holds a dot or starts with a quote; spaces,
// semicolons and inner quotes elsewhere stay plain.
TEST(SqlNames, APartReadsBackAsTheOneNameItSpells) {
  const struct {
    const char* name;
    const char* part;
  } cases[] = {
      {"orders", "orders"},
      {"Order Lines", "Order Lines"},
      {"we\"ird;name", "we\"ird;name"},
      {"a.b", "\"a.b\""},
      {"\"quoted\"", "\"\"\"quoted\"\"\""},
      {"\"", "\"\"\"\""},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(zde::SqlNamePart(c.name), c.part) << c.name;
    EXPECT_EQ(zde::SplitSqlName(zde::SqlNamePart(c.name)), std::vector<std::string>{c.name})
        << c.name;
    EXPECT_EQ(zde::SplitSqlName("s." + zde::SqlNamePart(c.name)),
              (std::vector<std::string>{"s", c.name}))
        << c.name;
  }
}

}  // namespace
