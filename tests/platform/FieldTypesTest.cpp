/*
 * Checks the table of field types: each type's name maps back to the type, lookup by name is
 * exact, and each type has a byte size and a variant kind.
 */
#include "platform/FieldTypes.h"

#include <gtest/gtest.h>

TEST(FieldTypesTest, NamesRoundTripForEveryType) {
  // The cast assumes the types are numbered 0 to kFieldTypeCount - 1 with no gaps.
  for (int i = 0; i < kFieldTypeCount; ++i) {
    auto type = static_cast<TFieldType>(i);
    EXPECT_EQ(FieldTypeOf(FieldTypeStrOf(type)), type) << FieldTypeStrOf(type);
  }
  EXPECT_EQ(FieldTypeStrOf(ftSmallint), "SmallInt");
  EXPECT_EQ(FieldTypeStrOf(ftLargeint), "Largeint");
  EXPECT_EQ(FieldTypeStrOf(ftFMTBcd), "FMTBcd");
  EXPECT_EQ(FieldTypeStrOf(ftOraInterval), "OraInterval");
}

TEST(FieldTypesTest, LookupIsExact) {
  EXPECT_EQ(FieldTypeOf("Integer"), ftInteger);
  EXPECT_EQ(FieldTypeOf("integer"), ftUnknown);
  EXPECT_EQ(FieldTypeOf("Smallint"), ftUnknown);
  EXPECT_EQ(FieldTypeOf(""), ftUnknown);
}

TEST(FieldTypesTest, SizesByType) {
  struct Case {
    TFieldType type;
    int size;
  };
  // String, Largeint and Blob all report a size of 0.
  const Case cases[] = {{ftSmallint, 2}, {ftWord, 2},     {ftBoolean, 2}, {ftInteger, 4},
                        {ftDate, 4},     {ftTime, 4},     {ftAutoInc, 4}, {ftFloat, 8},
                        {ftCurrency, 8}, {ftDateTime, 8}, {ftBCD, 18},    {ftString, 0},
                        {ftLargeint, 0}, {ftBlob, 0}};
  for (const Case& c : cases) EXPECT_EQ(FieldTypeSize(c.type), c.size) << FieldTypeStrOf(c.type);
}

TEST(FieldTypesTest, VariantKinds) {
  struct Case {
    TFieldType type;
    TVarType var;
  };
  // BCD reads as a double and a blob as a string, while ftUnknown and ftCursor get the general
  // vtVariant.
  const Case cases[] = {
      {ftString, vtString},     {ftMemo, vtString},     {ftWideString, vtOleStr},
      {ftSmallint, vtSmallint}, {ftInteger, vtInteger}, {ftAutoInc, vtInteger},
      {ftWord, vtWord},         {ftLargeint, vtInt64},  {ftBoolean, vtBoolean},
      {ftFloat, vtDouble},      {ftBCD, vtDouble},      {ftCurrency, vtCurrency},
      {ftDateTime, vtDate},     {ftTimeStamp, vtDate},  {ftBlob, vtString},
      {ftUnknown, vtVariant},   {ftCursor, vtVariant},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FieldTypeToVarType(c.type), c.var) << FieldTypeStrOf(c.type);
  }
}
