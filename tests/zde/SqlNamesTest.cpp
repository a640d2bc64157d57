#include "zde/SqlNames.h"

#include <gtest/gtest.h>

namespace {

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

}  // namespace
