// The scrambled form of scripts and of the server address.
#include <gtest/gtest.h>

#include "tests/support/RaisedError.h"
#include "updater/Scramble.h"

TEST(Scramble, ScriptsRoundTripAndKeepTheirFirstThreeBytes) {
  std::string plain = "101\nSELECT 'é' FROM t;\n;\n";
  std::string scrambled = ScrambleScript(plain);
  ASSERT_TRUE(IsScrambled(scrambled));
  EXPECT_EQ(scrambled.substr(3, 3), "101");
  EXPECT_NE(scrambled.substr(6), plain.substr(3));
  EXPECT_EQ(DescrambleScript(scrambled), plain);
}

TEST(Scramble, DescramblingFollowsThePositionRule) {
  // Payload "abcQ": n = 4, the byte at j = 3 stands for c + 3 - 4 raised by 127: 'Q' - 1.
  EXPECT_EQ(DescrambleScript("X00abcQ"), "abcP");
  // Below zero: c = 0 gives 0 + 3 - 4 + 127 = 126.
  EXPECT_EQ(DescrambleScript(std::string("X00abc\0", 7)), "abc~");
  // Bytes of 128 and above stay.
  EXPECT_EQ(DescrambleScript("X00abc\xC3"), "abc\xC3");
}

TEST(Scramble, ScrambledBytesMayBeLineEndsSoScriptsAreDescrambledAsBytes) {
  std::string scrambled = ScrambleScript("101\nSELECT 1\n;\n");
  EXPECT_NE(scrambled.find_first_of("\r\n", 6), std::string::npos);
  EXPECT_EQ(DescrambleScript(scrambled), "101\nSELECT 1\n;\n");
}

TEST(Scramble, AddressesDropTheirFourAndThreeCharacterHeads) {
  std::string stored = ScrambleAddress("http://127.0.0.1:8080");
  EXPECT_EQ(stored.substr(0, 4), "XKVL");
  EXPECT_EQ(DescrambleAddress(stored), "http://127.0.0.1:8080");
  EXPECT_EQ(DescrambleAddress(""), "");
}

TEST(Scramble, ByteOneHundredTwentySevenHasNoScrambledForm) {
  EXPECT_EQ(RaisedClass([] { ScrambleScript("abc\x7f"); }), "EScrambleError");
}
