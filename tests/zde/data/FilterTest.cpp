// Filter expressions evaluated by the engine over a query's rows, and the ones it rejects.
#include <gtest/gtest.h>

#include "zde/DbiErrors.h"
#include "zde/data/Query.h"
#include "zde/data/Session.h"

namespace {

// All tests share one in-memory SQLite alias added in session mode. The IsAlias check keeps a
// repeated suite setup in the same process from adding it twice.
class FilterTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    Session.SetConfigMode({cmSession});
    TStringList params;
    params.Add("PATH=:memory:");
    if (!Session.IsAlias("FILTERS")) Session.AddAlias("FILTERS", "SQLITE", params);
  }

  // Four literal rows, with a NULL tag in row 1 and a NULL age in row 3, so comparisons with null
  // can be checked.
  void SetUp() override {
    q_.SetDatabaseName("FILTERS");
    q_.SQL().SetText(
        "SELECT 1 AS id, 'Anna' AS name, 30 AS age, NULL AS tag UNION ALL "
        "SELECT 2, 'bert', 45, 'x' UNION ALL SELECT 3, 'Bea', NULL, 'y' UNION ALL "
        "SELECT 4, 'Carl', 30, 'x'");
  }

  // The ids of the rows that pass filter, joined by commas.
  std::string Ids(const std::string& filter, TFilterOptions options = {}) {
    // The filter and its options are set while the query is closed and take effect on Open. The
    // ids are read in row order.
    q_.Close();
    q_.SetFilter(filter);
    q_.SetFilterOptions(options);
    q_.SetFiltered(true);
    q_.Open();
    std::string ids;
    for (; !q_.Eof(); q_.Next()) ids += (ids.empty() ? "" : ",") + q_.Fields()[0]->AsString();
    return ids;
  }

  TQuery q_;
};

TEST_F(FilterTest, ExpressionsSelectRows) {
  struct TCase {
    const char* filter;
    TFilterOptions options;
    const char* ids;
  };
  // By default, a quoted value ending in '*' matches as a case-sensitive prefix (Bea, not bert).
  // foCaseInsensitive adds bert, and with foNoPartialCompare nothing matches. A blank filter
  // passes every row, and field names may be bracketed or double-quoted.
  const TCase cases[] = {
      {"age = 30", {}, "1,4"},
      {"age <> 30", {}, "2"},
      {"age >= 30 and not (name = 'Carl')", {}, "1,2"},
      {"age < 31 or tag = 'y'", {}, "1,3,4"},
      {"tag is null", {}, "1"},
      {"tag is not null and age is null", {}, "3"},
      {"name = 'B*'", {}, "3"},
      {"name = 'B*'", {foCaseInsensitive}, "2,3"},
      {"name = 'B*'", {foNoPartialCompare}, ""},
      {"name like '%r%'", {}, "2,4"},
      {"name not like 'A%'", {}, "2,3,4"},
      {"[name] = 'Anna' AND \"id\" = 1", {}, "1"},
      {"  ", {}, "1,2,3,4"},
  };
  for (const TCase& c : cases) EXPECT_EQ(Ids(c.filter, c.options), c.ids) << c.filter;
}

// SetFilter on an open query checks the text at once, raising DBIERR_FILTERSYNTAX. Positions count
// from 1: the ')' in "age = 1)" is the eighth character. The active query keeps its earlier empty
// filter.
TEST_F(FilterTest, RejectedExpressionsRaiseEngineErrors) {
  q_.Open();
  q_.SetFiltered(true);
  struct TCase {
    const char* filter;
    const char* problem;
  };
  const TCase cases[] = {
      {"age = ", "the expression ends too early"},
      {"age = 'x", "a text without its closing quote"},
      {"(age = 1", "the expression ends too early"},
      {"age = 1)", "unexpected \")\" at position 8"},
      {"weight > 3", "field 'weight' not found"},
      {"age ! 3", "an unknown operator at position 5"},
      {"age = 3 ; drop", "an unexpected character ';' at position 9"},
  };
  for (const TCase& c : cases) {
    try {
      q_.SetFilter(c.filter);
      ADD_FAILURE() << "accepted " << c.filter;
    } catch (const EDBEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), DBIERR_FILTERSYNTAX);
      EXPECT_EQ(std::string(e.what()),
                "Invalid filter expression \"" + std::string(c.filter) + "\": " + c.problem);
    }
  }
  EXPECT_EQ(q_.Filter(), "") << "a rejected filter leaves the old one";
  EXPECT_TRUE(q_.Active());
}

}  // namespace
