// Error functions and the message table.
#include <gtest/gtest.h>

#include "explorer/model/Mrqconst.h"
#include "explorer/model/Mrqerror.h"
#include "platform/Format.h"
#include "platform/StringList.h"
#include "tests/explorer/model/TestNodes.h"
#include "tests/support/RaisedError.h"

namespace {

// MrqErrorFmt fills a table string's placeholders in order, with strings and integers mixed, and
// MrqErrorCxt adds its context to the table message.
TEST(Mrqerror, RaisingFunctions) {
  EXPECT_EQ(RaisedMessage<EMrqError>([] { MrqError("plain"); }), "plain");
  EXPECT_EQ(RaisedMessage<EMrqError>([] { MrqErrorFmt(SErrorNoProperty, {"Size"}); }),
            "Property Size does not exist");
  EXPECT_EQ(RaisedMessage<EMrqError>([] { MrqErrorCxt(SErrorMapping, "detail"); }),
            "Mapping error: detail");
  EXPECT_EQ(RaisedMessage<EMrqError>([] {
              MrqErrorFmt(SErrorMissingStringAt, {"'", 12});
            }),
            "A closing ' is missing after character 12");
}

TEST(Mrqerror, EMrqReturnsWithoutRaising) {
  // EMrq builds the error without raising it, so it can be handed to LogEMrq; its help context is
  // 0.
  TMrqErrorPtr error = EMrq(SErrorInvalidName, {""});
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->Message(), "\"\" is not a valid name");
  EXPECT_EQ(error->HelpContext(), 0);
}

TEST(Mrqerror, LogEMrqCollectsIntoAList) {
  TStringList messages;
  TStringList owner;  // any object
  // A null error adds nothing, and each logged line carries the owner passed in as its object.
  LogEMrq(&messages, &owner, EMrq(SErrorNameNotUnique, {"T1"}));
  LogEMrq(&messages, &owner, nullptr);
  ASSERT_EQ(messages.Count(), 1);
  EXPECT_EQ(messages[0], "\"T1\" is not a unique name");
  EXPECT_EQ(messages.GetObject(0), &owner);
}

TEST(Mrqerror, LogEMrqRaisesWithoutAList) {
  // Both a null list and ValidationMarker make LogEMrq raise instead of collecting, and the marker
  // stays empty afterwards.
  for (TStringList* list : {static_cast<TStringList*>(nullptr), ValidationMarker()}) {
    EXPECT_EQ(
        RaisedMessage<EMrqError>([&] { LogEMrq(list, nullptr, EMrq(SErrorCannotEdit, {"Name"})); }),
        "Cannot edit Name");
  }
  EXPECT_EQ(ValidationMarker()->Count(), 0);
  // With no error to report, LogEMrq does not raise even without a list.
  EXPECT_NO_THROW(LogEMrq(nullptr, nullptr, nullptr));
}

TEST(Mrqerror, AbortOpIsSilent) {
  // AbortOp raises EAbortOp with an empty message.
  EXPECT_EQ(RaisedMessage<EAbortOp>([] { AbortOp(); }), "");
}

TEST(Mrqerror, MessageTableFormats) {
  // Format takes strings and integers in placeholder order.
  EXPECT_EQ(Format(SErrorFieldMismatch, {"Size", "Integer", 4, "SIZE", "SmallInt", 2}),
            "Field mismatch between Size = Integer(4) and DB SIZE = SmallInt(2)");
  EXPECT_EQ(Format(SErrorTooMany, {1, "primary", "key"}), "There may only be 1 primary key");
  EXPECT_EQ(Format(SErrorBadDbDictVersion, {"Mrq.DbI", "3.00", "2.00"}),
            "Mrq.DbI version mismatch: expecting 3.00, found 2.00");
  EXPECT_STREQ(SErrorXactActive, "A transaction is in progress.  First commit or rollback");
  EXPECT_STREQ(SConfirmExists, "%s already exists.  Replace it?");
  EXPECT_STREQ(SUnknownVersion, ": Unknown Version: ");
  EXPECT_STREQ(SNone, "<none>");
}

}  // namespace
