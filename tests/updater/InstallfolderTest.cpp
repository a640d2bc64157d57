// TInstallFolder: names from the server stay inside the installation folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/Files.h"
#include "tests/support/RaisedError.h"
#include "tests/support/TempFolder.h"
#include "updater/Installfolder.h"

namespace {

class InstallfolderTest : public TempFolderTest {};

}  // namespace

TEST_F(InstallfolderTest, NamesAreFoundWithoutRegardToCaseAndNewOnesKeepTheirSpelling) {
  std::filesystem::create_directory(PathOf("Help"));
  WriteFileBytes(PathOf("Help/Manual.CHM"), "x");
  TInstallFolder folder(folder_);
  std::string root = std::filesystem::canonical(folder_).string();
  // The existing entries keep their stored case and backslashes count as separators. Only the part
  // that does not exist yet keeps the spelling given.
  EXPECT_EQ(folder.Resolve("help\\manual.chm"), root + "/Help/Manual.CHM");
  EXPECT_EQ(folder.Resolve("HELP/new.txt"), root + "/Help/new.txt");
  // A trailing separator is dropped, and an empty folder name resolves to the canonical root.
  EXPECT_EQ(folder.Resolve("sub\\"), root + "/sub");
  EXPECT_EQ(folder.ResolveFolder(""), root);
}

TEST_F(InstallfolderTest, NamesThatLeadOutsideAreRefused) {
  TInstallFolder folder(folder_);
  // Empty names, parent steps, absolute and drive paths, doubled separators and "." components are
  // each refused.
  const char* refused[] = {"",      "..",     "..\\x", "sub/../../x", "/etc/passwd", "\\x",
                           "C:\\x", "a\\\\b", "./x",   "sub/./x",     "d:x"};
  for (const char* name : refused) {
    EXPECT_EQ(RaisedClass([&] { folder.Resolve(name); }), "EUnsafePath") << name;
    EXPECT_FALSE(folder.IsSafe(name)) << name;
  }
  // An embedded NUL byte is refused as well.
  EXPECT_FALSE(folder.IsSafe(std::string("a\0b", 3)));
}

TEST_F(InstallfolderTest, LinksInsideTheFolderAreRefused) {
  std::filesystem::create_directory(PathOf("outside"));
  std::filesystem::create_directory(PathOf("root"));
  ASSERT_EQ(::symlink(PathOf("outside").c_str(), PathOf("root/sub").c_str()), 0);
  ASSERT_EQ(::symlink("/etc/passwd", PathOf("root/file").c_str()), 0);
  TInstallFolder folder(PathOf("root"));
  // A link to a folder outside the root is refused, whether a name goes through it or names it in
  // another case.
  EXPECT_FALSE(folder.IsSafe("sub\\x.exe"));
  EXPECT_FALSE(folder.IsSafe("SUB"));
  // A link to a file outside the root is refused too.
  EXPECT_FALSE(folder.IsSafe("file"));
}
