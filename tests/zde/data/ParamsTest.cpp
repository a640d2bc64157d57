// Parsing ":name" parameters out of SQL text.
#include <gtest/gtest.h>

#include "zde/data/Params.h"

namespace {

// Renders the parsed SQL with each parameter replaced by $ and its 1-based number.
std::string Numbered(const TParsedSql& p) {
  return p.Build([](int n) { return "$" + std::to_string(n); });
}

TEST(ParseSqlParams, FindsParametersOutsideQuotesAndComments) {
  struct TCase {
    const char* sql;
    const char* built;
    std::vector<std::string> names;
  };
  // Names match without case, so :x and :X share $1 and the first spelling is kept. Quotes,
  // comments, '::' casts, array slices and dollar-quoted bodies hide colons, and a double-quoted
  // name may hold a blank.
  const TCase cases[] = {
      {"SELECT * FROM t WHERE a = :a AND b = :b",
       "SELECT * FROM t WHERE a = $1 AND b = $2",
       {"a", "b"}},
      {"WHERE a = :x OR b = :X", "WHERE a = $1 OR b = $1", {"x"}},
      {"SELECT ':no', \":no\" FROM t -- :no\n/* :no */ WHERE c = :yes",
       "SELECT ':no', \":no\" FROM t -- :no\n/* :no */ WHERE c = $1",
       {"yes"}},
      {"SELECT x::int, arr[1:2] FROM t", "SELECT x::int, arr[1:2] FROM t", {}},
      {"SELECT 'it''s :no' || :p", "SELECT 'it''s :no' || $1", {"p"}},
      {"DO $body$ :no $body$; SELECT :q", "DO $body$ :no $body$; SELECT $1", {"q"}},
      {"UPDATE t SET v = :\"odd name\"", "UPDATE t SET v = $1", {"odd name"}},
      {"VALUES (:dingang_prm, :scode_mat)", "VALUES ($1, $2)", {"dingang_prm", "scode_mat"}},
  };
  for (const TCase& c : cases) {
    TParsedSql p = ParseSqlParams(c.sql);
    EXPECT_EQ(Numbered(p), c.built) << c.sql;
    EXPECT_EQ(p.names, c.names) << c.sql;
  }
}

// Each setter fixes the data type, and lookup ignores case ("a" is found as "A"). SetAsDate drops
// the time part, so 45000.75 reads back as 45000. Clear marks the parameter bound with a null
// value, and an unknown name raises with the name quoted.
TEST(Params, SettersSetTheDataType) {
  TParams params;
  params.CreateParam(ftUnknown, "a", ptInput);
  TParam& a = params.ParamByName("A");
  EXPECT_FALSE(a.Bound());
  a.SetAsFloat(1.5);
  EXPECT_EQ(a.DataType(), ftFloat);
  a.SetAsDate(45000.75);
  EXPECT_EQ(a.DataType(), ftDate);
  EXPECT_DOUBLE_EQ(a.AsDateTime(), 45000);
  a.Clear();
  EXPECT_TRUE(a.Bound());
  EXPECT_TRUE(a.BindValue().IsNull());
  try {
    params.ParamByName("nope");
    FAIL() << "no error";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Parameter 'nope' not found");
  }
}

}  // namespace
