/*
 * Tests TMrqUnits, a set of named units that each have an order key and optional start and end
 * functions. Start runs the start functions in key order, and End runs the end functions of
 * started units in reverse. A failure during Start, raised as an exception or as a silent abort
 * through AbortOp, ends the units already started and leaves a message in StartupError. The step
 * functions below append to the shared steps list, which SetUp clears, and each test compares the
 * whole expected sequence.
 */
#include "explorer/model/Mrqunits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "explorer/model/Mrqerror.h"

namespace {

// Every start and end function appends here, so a test sees both which functions ran and in what
// order.
std::vector<std::string> steps;

void StartA() {
  steps.push_back("start A");
}
void EndA() {
  steps.push_back("end A");
}
void StartB() {
  steps.push_back("start B");
}
void EndB() {
  steps.push_back("end B");
}
void StartC() {
  steps.push_back("start C");
}
void EndC() {
  steps.push_back("end C");
}
// Set by the test before Start, because a plain function pointer carries no set of its own.
TMrqUnits* reporting = nullptr;  // the set that StartReporting reports to
void StartReporting() {
  steps.push_back("start reporting");
  // A message reported before the abort becomes the StartupError instead of the default text that
  // names the unit.
  reporting->ReportStartupError("told the user");
  // Stops the start without an exception message; whatever was reported just before is kept.
  AbortOp();
}
void StartAborting() {
  steps.push_back("start aborting");
  AbortOp();
}
void StartFailing() {
  // The exception's text becomes the StartupError, and this unit counts as not started.
  throw std::runtime_error("broken unit");
}
// Throws after logging; the test expects End to go on to the remaining units anyway.
void EndFailing() {
  steps.push_back("end failing");
  throw std::runtime_error("ignored");
}

class Mrqunits : public testing::Test {
 protected:
  void SetUp() override { steps.clear(); }
};

TEST_F(Mrqunits, StartInOrderOfTheirKeysAndEndInReverse) {
  TMrqUnits units;
  // Added out of key order; Names and Start follow the keys, and of the two uoRoot units "Aa"
  // comes before "B", the reverse of the order they were added.
  units.Add(uoDatabases, "C", StartC, EndC);
  units.Add(uoExplore, "A", StartA, EndA);
  // A null end function is skipped at End; Aa's null start leaves no step, but Aa still counts as
  // started and is ended.
  units.Add(uoRoot, "B", StartB, nullptr);
  units.Add(uoRoot, "Aa", nullptr, EndFailing);
  EXPECT_EQ(units.Names(), (std::vector<std::string>{"A", "Aa", "B", "C"}));
  ASSERT_TRUE(units.Start());
  EXPECT_TRUE(units.Started());
  EXPECT_TRUE(units.Start());  // a second start does nothing
  units.End();
  // A second End finds nothing started and adds no steps.
  units.End();
  EXPECT_FALSE(units.Started());
  // Ends run C, Aa, A: B has no end function, and the exception thrown by Aa's end does not stop A
  // from ending.
  EXPECT_EQ(steps, (std::vector<std::string>{"start A", "start B", "start C", "end C",
                                             "end failing", "end A"}));
}

TEST_F(Mrqunits, ASilentAbortKeepsTheReportedMessageAndEndsTheStartedUnits) {
  TMrqUnits units;
  reporting = &units;
  units.Add(uoExplore, "A", StartA, EndA);
  units.Add(uoRoot, "B", StartB, EndB);
  // uoRoot + 1 puts this unit between B and C, so C is never started.
  units.Add(uoRoot + 1, "Reporting", StartReporting, EndC);
  units.Add(uoWindow, "C", StartC, EndC);
  EXPECT_FALSE(units.Start());
  EXPECT_FALSE(units.Started());
  EXPECT_EQ(units.StartupError(), "told the user");
  // Only B and A end, in reverse; the failed unit's own end function (EndC) is not called, and C
  // never started.
  EXPECT_EQ(steps,
            (std::vector<std::string>{"start A", "start B", "start reporting", "end B", "end A"}));
}

TEST_F(Mrqunits, ASilentAbortWithoutAMessageNamesTheUnit) {
  TMrqUnits units;
  units.Add(uoRoot, "Aborting", StartAborting, EndA);
  EXPECT_FALSE(units.Start());
  // With no message reported, the set builds one from the unit's name, and the unit's end function
  // is not called.
  EXPECT_EQ(units.StartupError(), "Unit Aborting did not start");
  EXPECT_EQ(steps, (std::vector<std::string>{"start aborting"}));
}

TEST_F(Mrqunits, AnExceptionLeavesItsMessage) {
  TMrqUnits units;
  units.Add(uoExplore, "A", StartA, EndA);
  units.Add(uoRoot, "Failing", StartFailing, EndB);
  EXPECT_FALSE(units.Start());
  EXPECT_EQ(units.StartupError(), "broken unit");
  // The failing unit never started, so only A is ended; the later End has nothing left to end.
  EXPECT_EQ(steps, (std::vector<std::string>{"start A", "end A"}));
  units.End();
  EXPECT_EQ(steps.size(), 2u);
}

TEST_F(Mrqunits, AUnitAddedWhileTheSetRunsStartsAtOnce) {
  TMrqUnits units;
  units.Add(uoExplore, "A", StartA, EndA);
  ASSERT_TRUE(units.Start());
  // While the set is started, Add runs the start function at once; C starts now, and Failing's
  // exception is caught into StartupError without ending the set.
  units.Add(uoDatabases, "C", StartC, EndC);
  units.Add(uoRoot, "Failing", StartFailing, EndB);
  EXPECT_EQ(units.StartupError(), "broken unit");
  EXPECT_TRUE(units.Started());
  // The failed unit stays in the set and is listed by its key, but End does not call its EndB
  // because it never started.
  EXPECT_EQ(units.Names(), (std::vector<std::string>{"A", "Failing", "C"}));
  units.End();
  EXPECT_EQ(steps, (std::vector<std::string>{"start A", "start C", "end C", "end A"}));
}

TEST_F(Mrqunits, RemovingAUnitEndsItWhenStarted) {
  TMrqUnits units;
  units.Add(uoExplore, "A", StartA, EndA);
  units.Add(uoRoot, "B", StartB, EndB);
  units.Remove("B");  // not started: only taken out
  ASSERT_TRUE(units.Start());
  units.Add(uoRoot, "B", StartB, EndB);
  // B is started this time, so removing it calls its end function at once.
  units.Remove("B");
  // An unknown name is ignored.
  units.Remove("unknown");
  EXPECT_EQ(units.Names(), (std::vector<std::string>{"A"}));
  units.End();
  EXPECT_EQ(steps, (std::vector<std::string>{"start A", "start B", "end B", "end A"}));
}

TEST_F(Mrqunits, AStartAfterAFailedOneStartsEveryUnitAgain) {
  TMrqUnits units;
  units.Add(uoExplore, "A", StartA, EndA);
  units.Add(uoRoot, "Failing", StartFailing, nullptr);
  // The failure ends A again, so the set is back to not started.
  EXPECT_FALSE(units.Start());
  units.Remove("Failing");
  // Starts every unit from the beginning, so A starts a second time and the earlier message is
  // cleared.
  EXPECT_TRUE(units.Start());
  EXPECT_EQ(units.StartupError(), "");
  EXPECT_EQ(steps, (std::vector<std::string>{"start A", "end A", "start A"}));
  units.End();
}

TEST_F(Mrqunits, ThePackageReportsThroughItsOwnUnits) {
  EXPECT_TRUE(MrqPackageStarted()) << MrqStartupError();
  // MrqUnits() is the package-wide set that the program starts, and it must contain the Mrqroot
  // unit.
  std::vector<std::string> names = MrqUnits().Names();
  EXPECT_NE(std::find(names.begin(), names.end(), "Mrqroot"), names.end());
}

}  // namespace
