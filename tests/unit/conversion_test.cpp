// Number and text conversions, as tables of values and the bytes they give.
#include "runtime/conversion.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>

#include "unit_support.h"

namespace tarnbek {
namespace {

using namespace std::string_literals;

// Runs the conversions on tables of edge values and, for the decimal and hexadecimal forms, on
// every 16-bit value against the standard library. The texts live in a TextStore local to the test
// and are read back through view(), while the in-place forms write into a plain char array and
// return the end of what they wrote. Input without a result is converted inside raisedBy, which
// hands back the run-time error code for comparison.
TEST(FormatDecimal, SignByteThenDigits) {
  TextStore store;
  const std::pair<int16_t, std::string> cases[] = {
      {0, " 0"}, {7, " 7"}, {255, " 255"}, {300, " 300"}, {32767, " 32767"}, {-1, "-1"}, {-32768, "-32768"},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(formatDecimal(store, value).view(), expected) << value;
  EXPECT_EQ(trimLeading(formatDecimal(store, 0)).view(), "0");
  EXPECT_EQ(trimLeading(formatDecimal(store, -32768)).view(), "-32768");
}

// Every value, against the standard library's decimal digits.
TEST(FormatDecimal, EveryValueOfSixteenBits) {
  TextStore store;
  // The counter is 32 bits wide: an int16_t could never pass 32767 to end the loop, and negating
  // -32768 needs room for 32768.
  for (int32_t v = INT16_MIN; v <= INT16_MAX; ++v) {
    std::string expected(1, v < 0 ? '-' : ' ');
    expected += std::to_string(v < 0 ? -v : v);
    ASSERT_EQ(formatDecimal(store, static_cast<int16_t>(v)).view(), expected) << v;
  }
}

// The forms the listing puts in place: the decimal one without its blank.
TEST(PutInPlace, EveryValueOfSixteenBits) {
  for (int32_t v = INT16_MIN; v <= INT16_MAX; ++v) {
    // The longest form, "-32768", takes six bytes. The text is delimited by the returned end
    // alone, so no terminating NUL is relied on.
    char room[8];
    char* end = putTrimmedDecimal(room, static_cast<int16_t>(v));
    ASSERT_EQ(std::string(room, end), std::to_string(v)) << v;
  }
  for (uint32_t v = 0; v <= 0xFFFF; ++v) {
    char room[8], expected[16];
    char* end = putHex(room, v);
    std::snprintf(expected, sizeof expected, "%X", v);
    ASSERT_EQ(std::string(room, end), expected) << v;
  }
}

TEST(FormatHex, UpperCaseDigitsWithoutLeadingZeros) {
  TextStore store;
  const std::pair<uint32_t, std::string> cases[] = {
      {0, "0"},         {9, "9"},       {10, "A"},          {0x00AB, "AB"},         {0x0123, "123"},
      {0x8000, "8000"}, {0xFFFF, "FFFF"}, {0x10000, "10000"}, {0xFFFFFFFF, "FFFFFFFF"},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(formatHex(store, value).view(), expected) << value;
}

TEST(BytesToInt16, LowByteFirstAsSigned) {
  TextStore store;
  // The low byte counts once and the second 256 times: 34h 12h is 52 + 18 * 256 = 4660. The s
  // suffix keeps literals that contain a NUL at full length.
  const std::pair<std::string, int16_t> cases[] = {
      {"\x34\x12", 4660}, {"\xFF\x7F", 32767}, {"\x00\x80"s, -32768}, {"\xFF\xFF", -1},
      {"\x00\x00"s, 0},   {"\x01\x00\x7F"s, 1},  // bytes after the second are ignored
  };
  for (const auto& [bytes, expected] : cases) EXPECT_EQ(bytesToInt16(Text(store, bytes)), expected);
  EXPECT_EQ(raisedBy([&] { bytesToInt16(Text(store, "\x01")); }), rte::illegalFunctionCall);
  EXPECT_EQ(raisedBy([&] { bytesToInt16(Text(store, "")); }), rte::illegalFunctionCall);
}

TEST(ByteValue, FirstByteUnsigned) {
  TextStore store;
  // FFh has to give 255; a plain signed char would widen to -1.
  EXPECT_EQ(byteValue(Text(store, "\xFF")), 255);
  EXPECT_EQ(byteValue(Text(store, "\x00"s)), 0);
  EXPECT_EQ(byteValue(Text(store, "AB")), 0x41);
  EXPECT_EQ(raisedBy([&] { byteValue(Text(store, "")); }), rte::illegalFunctionCall);
}

TEST(CharText, OneByteForEachCode) {
  TextStore store;
  EXPECT_EQ(charText(store, 0).view(), "\0"s) << "code 0 is one byte, not the empty text";
  EXPECT_EQ(charText(store, 255).view(), "\xFF");
  EXPECT_EQ(raisedBy([&] { charText(store, 256); }), rte::illegalFunctionCall);
  EXPECT_EQ(raisedBy([&] { charText(store, -1); }), rte::illegalFunctionCall);
}

TEST(FieldText, TheFieldsBytesUntrimmed) {
  TextStore store;
  // Neither array ends in a terminator, so the text's length must come from the array's size, and
  // NUL bytes count like others.
  const uint8_t blank[] = {0x20};
  const uint8_t nuls[] = {0x00, 0x00};
  EXPECT_EQ(fieldText(store, blank).view(), " ");
  EXPECT_EQ(fieldText(store, nuls).view(), "\0\0"s);
}

}  // namespace
}  // namespace tarnbek
