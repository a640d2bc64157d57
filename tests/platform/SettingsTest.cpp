/*
 * Checks TRegIniFile, which keeps registry-style settings in an INI file below the config home:
 * the key path, less a leading backslash and "Software", names the file, and backslashes in
 * section names mark nested sections. Section and key names ignore case, awkward text survives a
 * write and read, damaged files are read as far as they make sense, and a path that cannot be read
 * is never overwritten.
 */
#include "platform/Settings.h"

#include <sys/stat.h>

#include <vector>

#include <gtest/gtest.h>

#include "platform/Files.h"
#include "platform/Folders.h"
#include "tests/support/TempFolder.h"

using SettingsTest = TempHomeTest;
using Lines = std::vector<std::string>;

TEST_F(SettingsTest, KeyPathNamesOneFileBelowTheConfigFolder) {
  // Backslashes become slashes and ".ini" is added to the last part.
  EXPECT_EQ(TRegIniFile::FileNameOf("Software\\Kavelon\\Schemascope"),
            folder_ + "/Kavelon/Schemascope.ini");
  EXPECT_EQ(TRegIniFile::FileNameOf("\\Software\\Quillon\\Database Engine\\CFGUtils"),
            folder_ + "/Quillon/Database Engine/CFGUtils.ini");
  // ".." parts become "__", so the file stays below the config folder.
  EXPECT_EQ(TRegIniFile::FileNameOf("Software\\..\\..\\evil"), folder_ + "/__/__/evil.ini");
}

TEST_F(SettingsTest, ValuesRoundTrip) {
  {
    TRegIniFile settings("Software\\Kavelon\\Schemascope");
    settings.WriteString("Window", "Caption", "Schema explorer");
    settings.WriteInteger("Window", "Left", -12);
    settings.WriteBool("Window", "Maximized", true);
    settings.WriteString("Window\\Columns", "Widths", "10,20");
    settings.WriteString("", "Root", "top");
  }
  TRegIniFile settings("Software\\Kavelon\\Schemascope");
  // Section and key names match whatever their case.
  EXPECT_EQ(settings.ReadString("window", "CAPTION", "x"), "Schema explorer");
  EXPECT_EQ(settings.ReadInteger("Window", "Left", 0), -12);
  EXPECT_TRUE(settings.ReadBool("Window", "Maximized", false));
  EXPECT_EQ(settings.ReadString("Window\\Columns", "Widths", ""), "10,20");
  EXPECT_EQ(settings.ReadString("", "Root", ""), "top");
  EXPECT_EQ(settings.ReadString("Window", "Missing", "dflt"), "dflt");
  // A value that does not parse as a number gives the default instead of raising.
  EXPECT_EQ(settings.ReadInteger("Window", "Caption", 7), 7);  // not a number
  EXPECT_FALSE(settings.ReadBool("Other", "Flag", false));
  // The unnamed section is written first with no header, a blank line ends each section, true is
  // stored as 1, and the backslash in a section name is doubled.
  EXPECT_EQ(ReadFileBytes(settings.FileName()),
            "Root=top\n\n[Window]\nCaption=Schema explorer\nLeft=-12\nMaximized=1\n\n"
            "[Window\\\\Columns]\nWidths=10,20\n");
}

TEST_F(SettingsTest, AwkwardTextSurvives) {
  TRegIniFile settings("Software\\Test");
  // Line ends, outer spaces, a literal backslash-n, the file's own markers, a tab and an empty
  // string must all come back unchanged.
  const Lines values = {"line one\nline two\r\n", "  padded  ", "a\\nb", "=[;#]", "\t", ""};
  for (size_t i = 0; i < values.size(); ++i) {
    // Both the section and the key names carry characters that would otherwise end a header or
    // split a line.
    settings.WriteString("S]ection ", "name=" + std::to_string(i), values[i]);
  }
  settings.WriteString("S]ection ", " [odd;", "v");
  for (size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(settings.ReadString("S]ection ", "name=" + std::to_string(i), "?"), values[i]);
  }
  EXPECT_EQ(settings.ReadString("S]ection ", " [odd;", "?"), "v");
  EXPECT_TRUE(settings.ValueExists("S]ection ", "name=5"));  // an empty value still exists
}

TEST_F(SettingsTest, SectionsAndKeys) {
  TRegIniFile settings("Software\\Test");
  settings.WriteString("A", "x", "1");
  settings.WriteString("A", "y", "2");
  settings.WriteString("A\\Sub", "z", "3");
  settings.WriteString("AB", "w", "4");

  TStringList list;
  settings.ReadSection("A", list);
  // Keys come back in the order they were written.
  EXPECT_EQ(list.ToVector(), (Lines{"x", "y"}));
  settings.ReadSectionValues("a", list);
  EXPECT_EQ(list.ToVector(), (Lines{"x=1", "y=2"}));
  EXPECT_EQ(list.Values("y"), "2");
  settings.ReadSections(list);
  // Sections are listed as written, nested ones included.
  EXPECT_EQ(list.ToVector(), (Lines{"A", "A\\Sub", "AB"}));

  settings.WriteString("A", "X", "changed");  // names ignore case
  EXPECT_EQ(settings.ReadString("A", "x", ""), "changed");
  settings.DeleteKey("A", "x");
  EXPECT_FALSE(settings.ValueExists("A", "x"));
  EXPECT_TRUE(settings.ValueExists("A", "y"));

  EXPECT_TRUE(settings.SectionExists("a"));
  // Erasing A also erases A\Sub but not AB, whose name only shares a letter.
  settings.EraseSection("A");
  EXPECT_FALSE(settings.SectionExists("A"));
  EXPECT_FALSE(settings.SectionExists("A\\Sub"));
  EXPECT_TRUE(settings.SectionExists("AB"));
  // A missing section still clears the list, which held three sections before.
  settings.ReadSection("Missing", list);
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(SettingsTest, TwoInstancesOfOneKeyStayInStep) {
  TRegIniFile first("Software\\Shared");
  TRegIniFile second("Software\\Shared");
  first.WriteString("S", "a", "1");
  second.WriteString("S", "b", "2");
  // A write through one instance is seen by the other without reopening.
  EXPECT_EQ(first.ReadString("S", "b", ""), "2");
  EXPECT_EQ(second.ReadString("S", "a", ""), "1");
}

TEST_F(SettingsTest, DamagedFilesAreReadTolerantly) {
  TRegIniFile settings("Software\\Damaged");
  ForceDirectories(folder_);
  // The file holds a junk line, a comment, a header padded with spaces, a key and value padded
  // with spaces, a line with no '=', an unclosed header, a repeated section with a repeated key,
  // unknown escapes and a key that is not text, all with CRLF ends.
  WriteFileBytes(
      settings.FileName(),
      "junk line\r\n; comment\r\n  [Good]  \r\n key = value \r\nnovalue\r\n[Broken\r\n"
      "after=broken\r\n[Good]\r\nkey=duplicate\r\nmore=1\r\nbad=\\q\\x4\r\n\xff\xfe=bin");
  // The first value of a repeated key wins, and the padding is trimmed.
  EXPECT_EQ(settings.ReadString("Good", "key", ""), "value");
  // The unclosed header opens nothing, so the line after it lands in Good.
  EXPECT_EQ(settings.ReadString("Good", "after", ""), "broken");
  EXPECT_EQ(settings.ReadString("Good", "more", ""), "1");
  // Unknown escapes are kept as they stand.
  EXPECT_EQ(settings.ReadString("Good", "bad", ""), "\\q\\x4");
  EXPECT_EQ(settings.ReadString("Good", "\xff\xfe", ""), "bin");
  settings.WriteString("Good", "new", "n");
  // Writing another key leaves the first value of the repeated key as the one read.
  EXPECT_EQ(settings.ReadString("Good", "key", ""), "value");
  EXPECT_EQ(settings.ReadString("Good", "new", ""), "n");
}

TEST_F(SettingsTest, UnreadableFileIsNotReplaced) {
  TRegIniFile settings("Software\\Locked");
  // A folder sits where the settings file should be.
  ForceDirectories(JoinPath(settings.FileName(), "inside"));  // a folder where the file should be
  EXPECT_EQ(settings.ReadString("S", "a", "default"), "default");
  EXPECT_FALSE(settings.SectionExists("S"));
  // Writes raise rather than replace what is there.
  EXPECT_THROW(settings.WriteString("S", "b", "2"), EFOpenError);
  EXPECT_THROW(settings.EraseSection("S"), EFOpenError);
  EXPECT_TRUE(DirectoryExists(JoinPath(settings.FileName(), "inside")));
}
