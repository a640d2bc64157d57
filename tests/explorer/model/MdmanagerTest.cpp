/*
 * Exercises TMDManager, which parses definition text made of bracketed sections and key=value
 * lines and answers reads on them. The first tests feed text through TextManager. Later tests use
 * the package-wide manager and check how it loads from a registered module resource or, failing
 * that, from the file the DefinitionsFile fixture writes. Root supplies the two ids used by
 * prefixed lookups, which try the specific section before the generic one. The version tests tie
 * CheckMDVersion and a reload of the global manager to the startup error message it leaves behind.
 */
#include "explorer/model/Mdmanager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "explorer/model/Mrqerror.h"
#include "explorer/model/Mrqmodule.h"
#include "explorer/model/Mrqunits.h"
#include "platform/StringList.h"
#include "tests/explorer/model/DefinitionsFile.h"

namespace {

// Flattens a list into a vector so a whole result compares in one EXPECT_EQ.
std::vector<std::string> Lines(const TStringList& list) {
  return list.ToVector();
}

// A manager holding `text` instead of the package's definitions.
class TextManager {
 public:
  // Goes through SetStrings, so each test controls the whole content and nothing depends on the
  // package's built-in definitions.
  explicit TextManager(std::string_view text) {
    TStringList lines;
    lines.SetText(text);
    manager_.SetStrings(lines);
  }
  TMDManager* operator->() { return &manager_; }
  TMDManager& operator*() { return manager_; }

 private:
  TMDManager manager_;
};

// Gives SQL as the generic root id and SQLITE as the specific one; GetSectionRoot prefixes a
// section name with the chosen id, as the lookup test checks.
class Root : public TMDRootIds {
 public:
  std::string RootId(bool generic) const override { return generic ? "SQL" : "SQLITE"; }
};

// --- Reading the text -------------------------------------------------------------------------

TEST(Mdmanager, ReadsSectionsAndLinesAsTheyStand) {
  // Covers the parsing rules at once: the line before any section is dropped, comment and blank
  // lines are skipped, but a line with a blank before its semicolon is kept as data. A line
  // without '=' is kept as a value, and blanks around '=' stay part of the key and value.
  TextManager md(
      "before=dropped\n"
      "[One]\n"
      "; comment\n"
      "\n"
      "a=1\n"
      " ;kept=yes\n"
      "just text\n"
      "[Two]\n"
      "b = 2\n"
      "[one]\n"
      "a=shadowed\n");
  TStringList list;
  md->ReadSections(list);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"One", "Two", "one"}));
  // Section names match regardless of case, and with two sections named One and one, the first
  // answers every read, so "shadowed" is never seen.
  md->ReadSectionValues("ONE", list);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"a=1", " ;kept=yes", "just text"}));
  md->ReadSection("one", list);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"a", " ;kept"}));
  EXPECT_EQ(md->ReadString("one", "A", "def"), "1");
  EXPECT_EQ(md->ReadString("One", " ;kept", ""), "yes");
  EXPECT_EQ(md->ReadString("Two", "b ", ""), " 2");
  EXPECT_EQ(md->ReadString("Two", "b", "def"), "def");
  EXPECT_EQ(md->ReadString("Three", "a", "def"), "def");
  // "just text" has no '=', so ReadSectionValues lists it but ReadSection and ReadString never
  // treat it as a key.
  EXPECT_EQ(md->ReadString("One", "just text", "def"), "def");
  md->ReadSectionValues("Three", list);
  EXPECT_EQ(list.Count(), 0);
}

TEST(Mdmanager, GetStringsWritesTheSectionsBack) {
  TextManager md("[A]\nx=1\ny\n[B]\n");
  TStringList list;
  md->GetStrings(list);
  // Each section is written as its header, its lines and one blank line, so sections with two and
  // zero lines become six lines of text.
  EXPECT_EQ(list.Text(), "[A]\nx=1\ny\n\n[B]\n\n");
  TMDManager copy;
  // The round trip keeps both sections, and x is still found with the section asked for as "a".
  copy.SetStrings(list);
  EXPECT_EQ(copy.ReadString("a", "x", ""), "1");
  EXPECT_EQ(copy.SectionCount(), 2);
  copy.Clear();
  EXPECT_EQ(copy.SectionCount(), 0);
}

TEST(Mdmanager, VersionKeyIgnoresCaseButNotBlanksAroundTheEqualsSign) {
  TextManager lower("[version]\nMRQVERSION=3.00\n");
  EXPECT_EQ(lower->ReadString("Version", "MrqVersion", ""), "3.00");
  // Blanks around '=' become part of the key, so "MrqVersion " never matches and the read falls
  // back to the empty default.
  TextManager spaced("[Version]\nMrqVersion = 3.00\n");
  EXPECT_EQ(spaced->ReadString("Version", "MrqVersion", ""), "");
}

struct IntegerCase {
  const char* value;
  int def;
  int expected;
};

void PrintTo(const IntegerCase& c, std::ostream* os) {
  *os << '"' << c.value << '"';
}

class MdmanagerInteger : public testing::TestWithParam<IntegerCase> {};

TEST_P(MdmanagerInteger, ReadsDecimalAndHexadecimal) {
  // Each case becomes a single key k in section S, and the default 7 comes back whenever the value
  // is not a complete valid number.
  TextManager md(std::string("[S]\nk=") + GetParam().value + "\n");
  EXPECT_EQ(md->ReadInteger("S", "k", GetParam().def), GetParam().expected) << GetParam().value;
}

// Accepted are signed decimal, 0x or 0X hex in either letter case, and a leading zero read as
// decimal, so 010 gives 10. A bare 0x, trailing junk, a leading blank, an empty value and a value
// beyond int range all give the default.
INSTANTIATE_TEST_SUITE_P(Values, MdmanagerInteger,
                         testing::Values(IntegerCase{"42", 7, 42}, IntegerCase{"-5", 7, -5},
                                         IntegerCase{"0x1F", 7, 31}, IntegerCase{"0XfF", 7, 255},
                                         IntegerCase{"0x", 7, 7}, IntegerCase{"x10", 7, 7},
                                         IntegerCase{"", 7, 7}, IntegerCase{"12a", 7, 7},
                                         IntegerCase{" 12", 7, 7}, IntegerCase{"0x1G", 7, 7},
                                         IntegerCase{"99999999999", 7, 7},
                                         IntegerCase{"010", 7, 10}));

TEST(Mdmanager, ReadBoolIsAnIntegerOtherThanZero) {
  TextManager md("[S]\nyes=1\nno=0\nhex=0x10\nbad=true\n");
  EXPECT_TRUE(md->ReadBool("S", "yes", false));
  EXPECT_FALSE(md->ReadBool("S", "no", true));
  EXPECT_TRUE(md->ReadBool("S", "hex", false));
  // bad holds text that is not an integer, so the default comes back unchanged: true on this read
  // and false on the next.
  EXPECT_TRUE(md->ReadBool("S", "bad", true));
  EXPECT_FALSE(md->ReadBool("S", "bad", false));
  EXPECT_TRUE(md->ReadBool("S", "missing", true));
}

// --- Numbered keys and lookups through a root -------------------------------------------------

TEST(Mdmanager, NumberedKeysStopAtTheFirstMissingOrEmptyOne) {
  // v2 is missing and w3 is empty, so reading stops before v3 and w4 even though they exist.
  TextManager md("[S]\nv1=first\nv3=third\nw1=a\nw2=b\nw3=\nw4=d\n");
  TStringList list;
  md->ReadStringList("S", "v", list);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"first"}));
  md->ReadStringList("S", "w", list);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"a", "b"}));
  md->ReadStringList("S", "none", list);
  EXPECT_EQ(list.Count(), 0);
  // With no root, GetItem reads the plain Properties section, which this text lacks.
  EXPECT_EQ(md->GetItem(nullptr, "v"), "");  // no section Properties
}

TEST(Mdmanager, NumberedKeysGoUpTo256) {
  std::string text = "[Properties]\n";
  // Writing 257 keys makes the count show the cutoff at k256 rather than the end of the keys.
  for (int n = 1; n <= 257; ++n) text += "k" + std::to_string(n) + "=x\n";
  TextManager md(text);
  TStringList list;
  md->ReadStringList("Properties", "k", list);
  EXPECT_EQ(list.Count(), 256);
}

TEST(Mdmanager, GetItemJoinsNumberedLinesWithBlanks) {
  // SQL3 is missing, so SQL4 is left out. A name with no numbered keys is read as a single value,
  // matched without regard to case.
  TextManager md("[Properties]\nSQL1=select *\nSQL2=from t\nSQL4=lost\nOne=single\n");
  EXPECT_EQ(md->GetItem(nullptr, "SQL"), "select * from t");
  EXPECT_EQ(md->GetItem(nullptr, "one"), "single");
  EXPECT_EQ(md->GetItem(nullptr, "missing"), "");
}

TEST(Mdmanager, LookupsThroughARootTrySpecificThenGenericSections) {
  // Both, Numbered and Empty appear in both sections. The specific value wins for Both, the
  // specific numbered form of Numbered beats the generic whole value, and the empty specific Empty
  // falls through to the generic one.
  TextManager md(
      "[SQLITE Properties]\n"
      "Both=specific\n"
      "Numbered1=specific part\n"
      "Empty=\n"
      "[SQL Properties]\n"
      "Both=generic\n"
      "Numbered=generic whole\n"
      "OnlyGeneric=g\n"
      "Empty=from generic\n"
      "[SQLITE Kinds]\n"
      "Table=T\n"
      "[SQL Kinds]\n"
      "View=V\n"
      "[SQL Templates]\n"
      "Create=C\n");
  Root root;
  // false picks the specific id and true the generic one; with no root, the name comes back bare.
  EXPECT_EQ(TMDManager::GetSectionRoot(&root, false, "Kinds"), "SQLITE Kinds");
  EXPECT_EQ(TMDManager::GetSectionRoot(&root, true, "Kinds"), "SQL Kinds");
  EXPECT_EQ(TMDManager::GetSectionRoot(nullptr, true, "Kinds"), "Kinds");
  EXPECT_EQ(md->GetItem(&root, "Both"), "specific");
  EXPECT_EQ(md->GetItem(&root, "Numbered"), "specific part");
  EXPECT_EQ(md->GetItem(&root, "OnlyGeneric"), "g");
  EXPECT_EQ(md->GetItem(&root, "Empty"), "from generic");
  TStringList list;
  // The specific Kinds section is returned alone, without the generic View line; Templates exists
  // only in generic form, so that section is used instead.
  md->GetSection(&root, "Kinds", list);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"Table=T"}));
  md->GetSection(&root, "Templates", list);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"Create=C"}));
  md->GetSection(&root, "Nothing", list);
  EXPECT_EQ(list.Count(), 0);
}

TEST(Mdmanager, GetItemsSplitsValuesAndNumberedLinesAtCommas) {
  // Each numbered line is split on its own, so ",d," adds an empty item and d but nothing for the
  // trailing comma.
  TextManager md(
      "[SQLITE Properties]\n"
      "Words=one,two,three\n"
      "Lines1=a,b\n"
      "Lines2=c\n"
      "Lines3=,d,\n"
      "[SQL Properties]\n"
      "Words=generic\n"
      "Generic=x,y\n");
  Root root;
  TStringList list;
  md->GetItems(&root, "Words", list);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"one", "two", "three"}));
  md->GetItems(&root, "Lines", list);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"a", "b", "c", "", "d"}));
  md->GetItems(&root, "Generic", list);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"x", "y"}));
  md->GetItems(&root, "Missing", list);
  EXPECT_EQ(list.Count(), 0);
}

TEST(Mdmanager, MDKeyJoinsPartsWithColons) {
  // Empty parts stay as empty fields, and no parts give an empty key.
  EXPECT_EQ(MDKey({"a", "b", "c"}), "a:b:c");
  EXPECT_EQ(MDKey({"", "b"}), ":b");
  EXPECT_EQ(MDKey({"only"}), "only");
  EXPECT_EQ(MDKey({}), "");
}

// --- The package's definitions and where they come from ---------------------------------------

TEST(Mdmanager, ThePackageStartedWithItsBuiltInDefinitions) {
  // Runs against the manager the package builds at startup; the streamed startup error explains a
  // failure.
  EXPECT_TRUE(MrqPackageStarted()) << MrqStartupError();
  ASSERT_NE(MDManager(), nullptr);
  EXPECT_EQ(MDManager(), &RequiresMDManager());
  EXPECT_EQ(MDManager()->ReadString("Version", "MrqVersion", ""), "3.00");
  EXPECT_EQ(MDManager()->ReadString("Version", "MrqName", ""), "Schemascope");
  EXPECT_NE(MDManager()->ReadString("Version", "MrqDR", ""), "");
  EXPECT_TRUE(FindModuleResource("rcdata", "MrqDbI").has_value());
  EXPECT_NO_THROW(CheckMDVersion());
}

TEST(Mdmanager, TheModuleIsThePackageLibrary) {
  std::string file = ModuleFileName();
  // ModuleFolder is the file path up to and including its last slash.
  EXPECT_NE(file.find("libmrq100.so"), std::string::npos) << file;
  EXPECT_EQ(ModuleFolder(), file.substr(0, file.rfind('/') + 1));
}

// With no resource, the fixture's file is read at construction, with CRLF line ends here. Load
// rereads it, so the edit shows without a new manager.
TEST_F(DefinitionsFile, IsReadWhenTheModuleHasNoResource) {
  Write("[Version]\r\nMrqVersion=3.00\r\nMrqName=FromFile\r\n");
  TMDManager md;
  EXPECT_EQ(md.ReadString("Version", "MrqName", ""), "FromFile");
  Write("[Version]\nMrqName=Edited\n");
  md.Load();
  EXPECT_EQ(md.ReadString("Version", "MrqName", ""), "Edited");
}

TEST_F(DefinitionsFile, IsNotReadWhenTheResourceIsThere) {
  Write("[Version]\nMrqName=FromFile\n");
  // Once the resource is registered, it is used and the file's different name is ignored.
  RegisterModuleResource(kRTRCData, kMDResourceName, resource_);
  TMDManager md;
  EXPECT_EQ(md.ReadString("Version", "MrqName", ""), "Schemascope");
}

TEST_F(DefinitionsFile, EitherSourceMayStartWithAByteOrderMark) {
  // The same text with a UTF-8 byte order mark is read first from the file, then from the resource
  // once the file is removed.
  static const std::string text = "\xEF\xBB\xBF[Version]\nMrqVersion=3.00\n";
  Write(text);
  TMDManager fromFile;
  EXPECT_EQ(fromFile.ReadString("Version", "MrqVersion", ""), "3.00");
  RegisterModuleResource(kRTRCData, kMDResourceName, text);
  std::filesystem::remove(path_);
  TMDManager fromResource;
  EXPECT_EQ(fromResource.ReadString("Version", "MrqVersion", ""), "3.00");
}

TEST_F(DefinitionsFile, NeitherSourceLeavesTheManagerEmpty) {
  TMDManager md;
  EXPECT_EQ(md.SectionCount(), 0);
  // A directory at the file's path cannot be read as a file, so Load still leaves zero sections.
  std::filesystem::create_directory(path_);  // a folder by that name cannot be read
  md.Load();
  EXPECT_EQ(md.SectionCount(), 0);
}

struct VersionCase {
  const char* text;
  const char* message;
};

void PrintTo(const VersionCase& c, std::ostream* os) {
  std::string text = c.text;
  std::replace(text.begin(), text.end(), '\n', '|');
  *os << '"' << text << '"';
}

class MdmanagerVersion : public DefinitionsFile, public testing::WithParamInterface<VersionCase> {};

TEST_P(MdmanagerVersion, AMissingOrOtherVersionAbortsWithTheMessage) {
  // The empty-text case writes no file. The global manager is reloaded so that CheckMDVersion sees
  // this case's text.
  if (*GetParam().text) Write(GetParam().text);
  RequiresMDManager().Load();
  EXPECT_THROW(CheckMDVersion(), EAbort);
  EXPECT_EQ(MrqStartupError(), GetParam().message);
}

// No file, a missing key and a key with a blank before '=' all give the not-found message; only a
// readable, different version names both numbers.
INSTANTIATE_TEST_SUITE_P(
    Messages, MdmanagerVersion,
    testing::Values(
        VersionCase{"", "Mrq.DbI was not found or identified.  It is needed to explore databases"},
        VersionCase{"[Version]\nMrqName=x\n",
                    "Mrq.DbI was not found or identified.  It is needed to explore databases"},
        VersionCase{"[Version]\nMrqVersion =3.00\n",
                    "Mrq.DbI was not found or identified.  It is needed to explore databases"},
        VersionCase{"[Version]\nMrqVersion=2.10\n",
                    "Mrq.DbI version mismatch: expecting 3.00, found 2.10"}));

}  // namespace
