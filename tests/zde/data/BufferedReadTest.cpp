// Reading a buffered record of a dataset without moving to it, over a table of a real SQLite
// file: in browse state and while another record is inserted or edited, with the current
// record and the record being edited left as they were.
#include <gtest/gtest.h>

#include <string>

#include "platform/StringList.h"
#include "tests/support/TempFolder.h"
#include "zde/DbiErrors.h"
#include "zde/data/Query.h"
#include "zde/data/Session.h"
#include "zde/data/Table.h"

namespace {

class BufferedRead : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    Session.SetConfigMode({cmSession});
    TStringList params;
    params.Add("PATH=" + PathOf("buffered.db"));
    params.Add("OPEN MODE=CREATE");
    Session.AddAlias("BUFFERED", "SQLITE", params);
    Session.SetConfigMode(AllConfigModes());
    for (const char* sql :
         {"CREATE TABLE item (id integer PRIMARY KEY, name text)",
          "INSERT INTO item VALUES (1, 'one'), (2, 'two'), (3, 'three'), (4, 'four')"}) {
      TQuery query;
      query.SetDatabaseName("BUFFERED");
      query.SQL().SetText(sql);
      try {
        query.Open();
      } catch (const ENoResultSet&) {
      }
    }
    table_.SetDatabaseName("BUFFERED");
    table_.SetTableName("item");
    table_.Open();
  }

  void TearDown() override {
    table_.Close();
    Session.Close();
    Session.SetConfigMode({cmSession});
    Session.DeleteAlias("BUFFERED");
    Session.SetConfigMode(AllConfigModes());
    TempFolderTest::TearDown();
  }

  // The name of buffered record `recno` as the fields show it there; "-" when it is not buffered.
  std::string NameAt(int recno) {
    std::string name = "-";
    table_.ReadBuffered(recno, [&] { name = table_.FieldByName("name")->AsString(); });
    return name;
  }

  TTable table_;
};

TEST_F(BufferedRead, ABufferedRecordIsReadWhereTheCursorStaysAndNoOtherIs) {
  table_.Next();
  ASSERT_EQ(table_.RecNo(), 2);
  int buffered = table_.BufferedCount();
  ASSERT_GE(buffered, 2);
  EXPECT_EQ(NameAt(1), "one");
  EXPECT_EQ(table_.RecNo(), 2);
  EXPECT_EQ(table_.FieldByName("name")->AsString(), "two");
  EXPECT_EQ(NameAt(0), "-");
  EXPECT_EQ(NameAt(buffered + 1), "-");
  EXPECT_EQ(table_.BufferedCount(), buffered);  // reading fetches nothing
}

TEST_F(BufferedRead, OtherRecordsAreReadWhileOneIsInsertedOrEditedAndTheEditStays) {
  table_.Next();
  table_.Insert();
  table_.FieldByName("name")->SetAsString("new");
  EXPECT_EQ(NameAt(1), "one");
  EXPECT_EQ(NameAt(2), "two");
  EXPECT_EQ(table_.State(), dsInsert);
  EXPECT_EQ(table_.FieldByName("name")->AsString(), "new");
  table_.Cancel();

  table_.Edit();
  table_.FieldByName("name")->SetAsString("zwei");
  EXPECT_EQ(NameAt(2), "two");  // the stored record, not the edit
  EXPECT_EQ(table_.FieldByName("name")->AsString(), "zwei");
  table_.Post();
  EXPECT_EQ(NameAt(2), "zwei");
}

}  // namespace
