// Text values: the blank trims, equality, the store's accounting and the temporary slots.
#include "runtime/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "fixtures/case_name.h"
#include "unit_support.h"

namespace tarnbek {
namespace {

using namespace std::string_literals;

// The tests put Text values into a TextStore of chosen capacity and compare its used() count with
// the bytes of the texts alive at that moment. Refused operations run inside raisedBy, which turns
// the thrown error into its code, so a test can go on to check what the refusal left behind. The
// trims run from a table, growth is checked by doing it in two ways over a grid of sizes, and the
// temporary slots are counted through their guards.
struct TrimCase {
  std::string name;
  std::string input;
  std::string leading;
  std::string trailing;
};

void PrintTo(const TrimCase& c, std::ostream* os) { *os << c.name; }

class TrimTest : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimTest, DropsOnlyTheByte20hAtItsEnd) {
  TextStore store;
  Text input(store, GetParam().input);
  EXPECT_EQ(trimLeading(input).view(), GetParam().leading);
  EXPECT_EQ(trimTrailing(input).view(), GetParam().trailing);
  EXPECT_EQ(input.view(), GetParam().input) << "the argument is left as it was";
}

// The NulIsText row needs the s suffix: a plain literal would end at its first 0x00 and the input
// would be one blank. In the last row x is no hex digit, so it ends the \xA0 escape and the input
// is three bytes.
INSTANTIATE_TEST_SUITE_P(Trims, TrimTest,
                         ::testing::Values(TrimCase{"Empty", "", "", ""},
                                           TrimCase{"OnlyBlanks", "   ", "", ""},
                                           TrimCase{"TabIsNoBlank", "\tA ", "\tA ", "\tA"},
                                           TrimCase{"InnerBlankStays", "a b ", "a b ", "a b"},
                                           TrimCase{"BlanksAtBothEnds", "  a  b  ", "a  b  ", "  a  b"},
                                           TrimCase{"NulIsText", " \0 "s, "\0 "s, " \0"s},
                                           TrimCase{"HighBytesAreNoBlanks", "\xA0x\xFF", "\xA0x\xFF", "\xA0x\xFF"}),
                         CaseName());

TEST(TextEquals, SameLengthAndSameBytesOnly) {
  TextStore store;
  // Both texts are temporaries that stay charged to the store until the comparison has returned.
  // The views carry a length, so bytes after a 0x00 reach textEquals.
  auto eq = [&](std::string_view a, std::string_view b) { return textEquals(Text(store, a), Text(store, b)); };
  EXPECT_TRUE(eq("9g8QP2Va", "9g8QP2Va"));
  EXPECT_FALSE(eq("9g8QP2Va", "9G8QP2VA"));
  EXPECT_FALSE(eq("9g8QP2Va", "9g8QP2Va "));
  EXPECT_TRUE(eq("", ""));
  EXPECT_FALSE(eq("", " "));
  EXPECT_FALSE(eq("a\0b"s, "a\0c"s)) << "bytes after a 0x00 still count";
  EXPECT_FALSE(eq("a"s, "a\0"s));
}

TEST(TextStoreTest, ChargesWhatLiveTextsHold) {
  TextStore store(100);
  {
    Text a(store, "abcd");
    Text b(store, "xy");
    EXPECT_EQ(store.used(), 6u);
    // The 4 bytes change owner here. The source is still destroyed at the end of the block and
    // must not give them back a second time, or the count would not end at 0.
    Text moved(std::move(a));
    EXPECT_EQ(store.used(), 6u) << "a move takes nothing more";
    b = std::move(moved);
    EXPECT_EQ(store.used(), 4u) << "the text b held is let go";
  }
  EXPECT_EQ(store.used(), 0u);
}

TEST(TextStoreTest, AppendingAByteHoldsTheOldAndTheNewTextAtOnce) {
  // Old text of 10 bytes: appending needs room for 10 + 11 at that moment.
  TextStore roomy(21);
  Text fits(roomy, "0123456789");
  fits.appendByte('x');
  EXPECT_EQ(fits.view(), "0123456789x");
  EXPECT_EQ(roomy.used(), 11u) << "only the new text stays charged";

  // One byte less than above: 10 + 11 = 21 does not fit in 20, although the new text of 11 would
  // fit alone.
  TextStore tight(20);
  Text full(tight, "0123456789");
  EXPECT_EQ(raisedBy([&] { full.appendByte('x'); }), rte::outOfStringSpace);
  EXPECT_EQ(full.view(), "0123456789") << "a refused append leaves the text as it was";
  EXPECT_EQ(tight.used(), 10u);
}

TEST(TextStoreTest, AppendChargesTheWholeNewText) {
  TextStore store(30);
  Text a(store, "0123456789");
  a.append("abcde");  // 10 + 15 = 25 at the moment of appending
  EXPECT_EQ(store.used(), 15u);
  EXPECT_EQ(raisedBy([&] { a.append("0123456789"); }), rte::outOfStringSpace);  // 15 + 25 > 30
  EXPECT_EQ(a.view(), "0123456789abcde");
}

TEST(TextStoreTest, TooLongIsError5AndNoRoomIsError14) {
  // The store has room even for 32767 + 32768 = 65535 bytes, so the refusals below can come only
  // from the length limit.
  TextStore roomy(100000);
  Text longest(roomy, std::string(kMaxTextLength, 'a'));
  EXPECT_EQ(longest.size(), 32767u);
  EXPECT_EQ(raisedBy([&] { Text tooLong(roomy, std::string(kMaxTextLength + 1, 'a')); }), rte::illegalFunctionCall);
  EXPECT_EQ(raisedBy([&] { longest.appendByte('b'); }), rte::illegalFunctionCall);
  EXPECT_EQ(longest.size(), 32767u);
  EXPECT_EQ(roomy.used(), 32767u) << "nothing stays charged for a refused text";

  TextStore small(10);
  EXPECT_EQ(raisedBy([&] { Text noRoom(small, "0123456789A"); }), rte::outOfStringSpace);
  EXPECT_EQ(small.used(), 0u);
}

// Growing by n bytes at once must refuse exactly where n single appends would: with the same
// error, after the same number of bytes, leaving the store as they would.
TEST(TextStoreTest, AppendingEachByteAtOnceRefusesWhereSingleAppendsWould) {
  struct Outcome {
    std::optional<uint16_t> error;
    size_t used;
    std::string bytes;
  };
  // The outcome is built while both texts are still alive, so its used count is `other` plus the
  // length reached.
  auto grow = [](size_t capacity, size_t other, size_t start, size_t n, bool atOnce) {
    TextStore store(capacity);
    Text held(store, std::string(other, 'o'));
    Text text(store, std::string(start, 's'));
    auto error = raisedBy([&] {
      // The call hands back room for n bytes, which the caller fills; when it raises, the memset
      // is never reached.
      if (atOnce) std::memset(text.appendEachByte(n), 'g', n);
      else
        for (size_t i = 0; i < n; ++i) text.appendByte('g');
    });
    return Outcome{error, store.used(), std::string(text.view())};
  };
  // A single append to L bytes needs 2L + 1 free. From 10 bytes with nothing else held, capacity
  // 40 stops at 20 bytes, since the next needs 41, while 41 lets the text reach 21. At 70000
  // nothing in this grid is refused.
  for (size_t capacity : {size_t{40}, size_t{41}, size_t{70000}})
    for (size_t other : {size_t{0}, size_t{3}})
      for (size_t start : {size_t{0}, size_t{1}, size_t{10}, size_t{17}})
        for (size_t n = 1; n <= 16; ++n) {
          Outcome single = grow(capacity, other, start, n, false);
          Outcome atOnce = grow(capacity, other, start, n, true);
          SCOPED_TRACE(::testing::Message() << capacity << " " << other << " " << start << " " << n);
          EXPECT_EQ(atOnce.error, single.error);
          EXPECT_EQ(atOnce.used, single.used);
          // After a refusal the equal used counts already show that both ways stopped at the same
          // length.
          if (!single.error) {
            EXPECT_EQ(atOnce.bytes, single.bytes);
          }
        }
  // The greatest length, in a store with room to spare.
  Outcome single = grow(70000, 0, kMaxTextLength - 3, 5, false);
  // From 32764 bytes three more fit and the fourth passes the length limit; 70000 leaves room for
  // old and new text together, so the store is not what refuses.
  EXPECT_EQ(grow(70000, 0, kMaxTextLength - 3, 5, true).error, single.error);
  EXPECT_EQ(single.error, rte::illegalFunctionCall);
}

TEST(TextStoreTest, FileRecordsThatDoNotFitAreOutOfMemory) {
  TextStore store(10);
  EXPECT_EQ(raisedBy([&] { store.chargeRecord(11, CallSite::current()); }), rte::outOfMemory);
  // This takes the whole capacity, which also shows that the refused record charged nothing.
  store.chargeRecord(10, CallSite::current());
  EXPECT_EQ(raisedBy([&] { Text noRoom(store, "x"); }), rte::outOfStringSpace) << "records and texts share the store";
}

TEST(TempSlotsTest, TwentyAreHeldAndThe21stIsError16) {
  TempSlots slots;
  std::vector<std::unique_ptr<TempSlots::Guard>> held;
  // The guards live on the heap, so a growing vector moves only pointers and no slot changes hands
  // on the way.
  for (int i = 0; i < 20; ++i) held.push_back(std::make_unique<TempSlots::Guard>(slots));
  EXPECT_EQ(slots.inUse(), 20);
  // No destructor runs for a guard whose constructor throws, so the refused attempt has to leave
  // the count right by itself.
  EXPECT_EQ(raisedBy([&] { TempSlots::Guard extra(slots); }), rte::stringFormulaTooComplex);
  EXPECT_EQ(slots.inUse(), 20);
  held.pop_back();
  TempSlots::Guard again(slots);
  EXPECT_EQ(slots.inUse(), 20) << "a slot given back can be taken again";
}

}  // namespace
}  // namespace tarnbek
