// TCSVReader: splitting lines with and without quoting.
#include <gtest/gtest.h>

#include "platform/Files.h"
#include "tests/support/RaisedError.h"
#include "tests/support/TempFolder.h"
#include "updater/CSVReader.h"

namespace {

class CSVReaderTest : public TempFolderTest {
 protected:
  // Writes text to list.csv and gives a reader on it with ';' as the separator; the delimiter
  // defaults to a space.
  TCSVReader Reader(const std::string& text, char delimiter = ' ') {
    WriteFileBytes(PathOf("list.csv"), text);
    TCSVReader reader;
    reader.CSVFile = PathOf("list.csv");
    reader.Separator = ';';
    reader.Delimiter = delimiter;
    return reader;
  }
};

}  // namespace

TEST_F(CSVReaderTest, EightValuesWithoutQuotingGiveEightFields) {
  TCSVReader reader;
  // The first line ends in CRLF and the second in LF; both must split the same way.
  WriteFileBytes(PathOf("list.csv"), "a;b;c;d;e;f;g;h\r\n1;2\n");
  reader.CSVFile = PathOf("list.csv");
  reader.Separator = ';';
  reader.Open();
  // CountFields gives 7 for these eight values, one less than the NoOfFields that Open sets.
  EXPECT_EQ(reader.CountFields("a;b;c;d;e;f;g;h"), 7);
  EXPECT_EQ(reader.NoOfFields, 8);
  ASSERT_EQ(reader.FieldCount(), 8);
  EXPECT_EQ(reader.Field(7), "h");
  reader.Next();
  // The short line "1;2" still reports eight fields, and the missing ones read as empty.
  ASSERT_EQ(reader.FieldCount(), 8);
  EXPECT_EQ(reader.Field(1), "2");
  EXPECT_EQ(reader.Field(7), "");
  reader.Next();
  EXPECT_TRUE(reader.Eof());
}

TEST_F(CSVReaderTest, WithADelimiterOnlyQuotedPartsBecomeFields) {
  TCSVReader reader = Reader("\"one;x\";\"two\" tail\n", '"');
  // With '"' as the delimiter, the two quoted parts become the fields even though NoOfFields is 1,
  // and the unquoted tail is dropped.
  reader.NoOfFields = 1;
  reader.Open();
  ASSERT_EQ(reader.FieldCount(), 2);
  EXPECT_EQ(reader.Field(0), "one;x");
  EXPECT_EQ(reader.Field(1), "two");
  EXPECT_EQ(reader.CountFields("\"one;x\";\"two\""), 1);
}

TEST_F(CSVReaderTest, AMissingFileRaisesItsMessage) {
  TCSVReader reader;
  reader.CSVFile = PathOf("none.csv");
  EXPECT_EQ(RaisedMessage<ECSVError>([&] { reader.Open(); }),
            "File " + PathOf("none.csv") + " not found!");
  // An Open that fails leaves the reader inactive.
  EXPECT_FALSE(reader.Active());
}

TEST_F(CSVReaderTest, AFieldBeyondTheLineRaises) {
  TCSVReader reader = Reader("a;b\n");
  reader.Open();
  EXPECT_EQ(RaisedClass([&] { reader.Field(5); }), "ECSVError");
}
