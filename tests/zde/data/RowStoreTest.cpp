// The encoded row store: every kind of cell comes back as it went in, in the right order.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "zde/data/RowStore.h"

namespace {

using zde::TRow;
using zde::TValue;
using zde::TValueKind;

bool Same(const TValue& a, const TValue& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case TValueKind::kNull:
      return true;
    case TValueKind::kInt:
      return a.i == b.i;
    case TValueKind::kText:
    case TValueKind::kBytes:
      return a.s == b.s;
    default:
      return a.f == b.f;
  }
}

void ExpectRow(const zde::TRowStore& store, int index, const TRow& expected) {
  TRow got = {TValue::Text("left over"), TValue::Int(5)};
  store.Get(index, got);
  ASSERT_EQ(got.size(), expected.size()) << "row " << index;
  for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(Same(got[i], expected[i])) << "cell " << i;
}

TEST(RowStore, EveryKindRoundTrips) {
  const TRow row = {TValue::Null(),
                    TValue::Int(0),
                    TValue::Int(-1),
                    TValue::Int(LLONG_MIN),
                    TValue::Int(LLONG_MAX),
                    TValue::Float(-2.5),
                    TValue::DateTime(45000.75),
                    TValue::Text(""),
                    TValue::Text("héllo"),
                    TValue::Bytes(std::string("\0\xff\x80", 3)),
                    TValue::Text(std::string(300, 'x'))};
  zde::TRowStore store;
  store.Append(row);
  ExpectRow(store, 0, row);
}

TEST(RowStore, RowsLargerThanABlockAndManyRows) {
  zde::TRowStore store;
  const TRow big = {TValue::Bytes(std::string(3 << 20, 'b'))};
  for (int i = 0; i < 50000; ++i) store.Append({TValue::Int(i), TValue::Text(std::to_string(i))});
  store.Append(big);
  store.Append({TValue::Int(-7)});
  ASSERT_EQ(store.Size(), 50002);
  ExpectRow(store, 12345, {TValue::Int(12345), TValue::Text("12345")});
  ExpectRow(store, 50000, big);
  ExpectRow(store, 50001, {TValue::Int(-7)});
}

// A row whose later text no longer fits the block moves whole to a new block: the cells written
// before the text come along, and the rows around it stay intact.
TEST(RowStore, RowMovesWholeWhenALaterTextDoesNotFit) {
  for (int filler : {1000, 5000, 6400}) {
    zde::TRowStore store;
    for (int i = 0; i < filler; ++i) store.Append({TValue::Int(i)});
    const TRow row = {TValue::Int(-3), TValue::Text("head"), TValue::Bytes(std::string(60000, 'z')),
                      TValue::Float(1.5)};
    store.Append(row);
    store.Append({TValue::Text("after")});
    ExpectRow(store, filler - 1, {TValue::Int(filler - 1)});
    ExpectRow(store, filler, row);
    ExpectRow(store, filler + 1, {TValue::Text("after")});
  }
}

// A row written to the store as a sink is part of it only once kept: a row that is not kept is
// replaced by the next one written, also when it was the one that made the store grow.
TEST(RowStore, OnlyRowsKeptAfterWritingJoinTheStore) {
  zde::TRowStore store;
  const std::string big(100000, 'q');
  store.BeginRow(2);
  store.PutInt(-1);
  store.PutText("dropped");
  store.BeginRow(3);
  store.PutInt(7);
  store.PutNull();
  store.PutDateTime(45000.5);
  store.KeepRow();
  store.BeginRow(1);
  store.PutBytes(big);
  store.BeginRow(2);
  store.PutFloat(0.25);
  store.PutText("kept");
  store.KeepRow();
  ASSERT_EQ(store.Size(), 2);
  ExpectRow(store, 0, {TValue::Int(7), TValue::Null(), TValue::DateTime(45000.5)});
  ExpectRow(store, 1, {TValue::Float(0.25), TValue::Text("kept")});
}

// The row positions are kept in chunks: inserting and erasing shifts them across chunk borders.
TEST(RowStore, InsertAndEraseAcrossManyRows) {
  zde::TRowStore store;
  std::vector<std::int64_t> expected;
  for (int i = 0; i < 3000; ++i) {
    store.Append({TValue::Int(i)});
    expected.push_back(i);
  }
  for (int at : {0, 1023, 1024, 2049, 3003}) {
    store.Insert(at, {TValue::Int(-at)});
    expected.insert(expected.begin() + at, -at);
  }
  for (int at : {0, 1024, 1023, 3000}) {
    store.Erase(at);
    expected.erase(expected.begin() + at);
  }
  ASSERT_EQ(store.Size(), static_cast<int>(expected.size()));
  for (int i = 0; i < store.Size(); ++i) ExpectRow(store, i, {TValue::Int(expected[i])});
}

TEST(RowStore, InsertReplaceAndErase) {
  zde::TRowStore store;
  for (int i = 0; i < 3; ++i) store.Append({TValue::Int(i)});
  store.Insert(1, {TValue::Text("new")});
  store.Replace(0, {TValue::Text("changed"), TValue::Null()});
  store.Erase(2);
  ASSERT_EQ(store.Size(), 3);
  ExpectRow(store, 0, {TValue::Text("changed"), TValue::Null()});
  ExpectRow(store, 1, {TValue::Text("new")});
  ExpectRow(store, 2, {TValue::Int(2)});
  store.Clear();
  EXPECT_EQ(store.Size(), 0);
}

}  // namespace
