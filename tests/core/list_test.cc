/*
 * Tests List, a sequence of fixed-size entries that copies to and from one caller-owned buffer.
 * Add inserts the buffer's bytes, Get copies an entry out, Put overwrites the current entry and
 * Delete removes it. Every call sets the global error code: 0 on success, 30 for a position
 * outside the list, 31 when no entry is current, 8 when memory runs out. A successful Add or Get
 * makes an entry current; Delete, Free or a failed Get leaves none.
 */
#include "runtime/core/list.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "runtime/core/error.h"

namespace taldo::core {
namespace {

// A list of 4-byte entries; the buffer stands for the entry layout's GROUP.
class ListTest : public ::testing::Test {
 protected:
  void SetUp() override { SetErrorCode(0); }
  void TearDown() override { SetErrorCode(0); }

  // The whole buffer is blank-filled first so shorter text leaves no bytes from an earlier entry;
  // this is why entries read back as "E1  ".
  void SetBuffer(std::string_view text) {
    ASSERT_LE(text.size(), buffer_.size());
    buffer_.fill(' ');
    for (size_t i = 0; i < text.size(); ++i) buffer_[i] = text[i];
  }
  std::string Buffer() const {
    return std::string(buffer_.begin(), buffer_.end());
  }

  // Stores the entries "E1" to "En" in order. The ASSERT ends the helper at the first Add that
  // sets an error.
  void AddEntries(int n) {
    for (int i = 1; i <= n; ++i) {
      SetBuffer(std::string("E").append(std::to_string(i)));
      list_.Add();
      ASSERT_EQ(ErrorCode(), 0);
    }
  }

  // The entries in order, read with Get (which leaves the last one current).
  std::string Contents() {
    std::string all;
    for (int i = 1; i <= list_.Count(); ++i) {
      list_.Get(i);
      all += Buffer() + "|";
    }
    return all;
  }

  // Declared before list_ so the buffer is built before the List that takes it.
  std::array<uint8_t, 4> buffer_{};
  List list_{buffer_};
};

TEST_F(ListTest, AddToEmptyListMakesEntryOne) {
  EXPECT_EQ(list_.Count(), 0);
  EXPECT_EQ(list_.Position(), 0);
  SetBuffer("A");
  list_.Add();
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_EQ(list_.Count(), 1);
  EXPECT_EQ(list_.Position(), 1);
}

TEST_F(ListTest, AddAtPositionOneOfElevenPutsTheEntryFirst) {
  AddEntries(11);
  SetBuffer("NEW");
  list_.Add(1);
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_EQ(list_.Count(), 12);
  EXPECT_EQ(list_.Position(), 1);
  list_.Get(1);
  EXPECT_EQ(Buffer(), "NEW ");
  list_.Get(2);
  EXPECT_EQ(Buffer(), "E1  ");
}

// A position from 1 to count + 1 puts the entry there, shifting later ones back. A position of 0
// or below appends. In every case the new entry becomes current.
TEST_F(ListTest, AddPositionChoosesWhereTheEntryGoes) {
  const struct {
    int position;
    const char* contents;
    int current;
  } cases[] = {
      {1, "N   |E1  |E2  |E3  |", 1}, {2, "E1  |N   |E2  |E3  |", 2},
      {3, "E1  |E2  |N   |E3  |", 3}, {4, "E1  |E2  |E3  |N   |", 4},
      {0, "E1  |E2  |E3  |N   |", 4}, {-5, "E1  |E2  |E3  |N   |", 4},
  };
  for (const auto& c : cases) {
    list_.Free();
    AddEntries(3);
    SetBuffer("N");
    list_.Add(c.position);
    EXPECT_EQ(ErrorCode(), 0) << "position " << c.position;
    EXPECT_EQ(list_.Position(), c.current) << "position " << c.position;
    EXPECT_EQ(Contents(), c.contents) << "position " << c.position;
  }
}

TEST_F(ListTest, GetCopiesTheEntryIntoTheBuffer) {
  AddEntries(3);
  list_.Get(2);
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_EQ(Buffer(), "E2  ");
  EXPECT_EQ(list_.Position(), 2);
}

// The failed Get leaves nothing current, so the Delete after it fails with 31 and the count stays
// 3.
TEST_F(ListTest, GetOutsideTheListSetsError30AndLeavesNoCurrentEntry) {
  for (int position : {0, 4, -1}) {
    list_.Free();
    AddEntries(3);
    list_.Get(2);
    SetBuffer("KEEP");
    list_.Get(position);
    EXPECT_EQ(ErrorCode(), 30) << "position " << position;
    EXPECT_EQ(Buffer(), "KEEP") << "position " << position;
    EXPECT_EQ(list_.Position(), 0) << "position " << position;
    list_.Delete();
    EXPECT_EQ(ErrorCode(), 31) << "position " << position;
    EXPECT_EQ(list_.Count(), 3) << "position " << position;
  }
}

TEST_F(ListTest, PutReplacesTheCurrentEntry) {
  AddEntries(3);
  list_.Get(2);
  SetBuffer("X");
  list_.Put();
  EXPECT_EQ(ErrorCode(), 0);
  SetBuffer("Y");
  list_.Put();  // a put after a put
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_EQ(list_.Position(), 2);
  EXPECT_EQ(Contents(), "E1  |Y   |E3  |");
  SetBuffer("Z");
  list_.Add();
  SetBuffer("W");
  list_.Put();  // a put after an add
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_EQ(Contents(), "E1  |Y   |E3  |W   |");
}

// In each case Put finds no current entry: a failed Get clears it, Delete consumes it and Free
// empties the list. The contents column shows that the entries already stored are untouched.
TEST_F(ListTest, PutWithoutAnEntryReachedSetsError31) {
  list_.Put();  // a new list
  EXPECT_EQ(ErrorCode(), 31);
  EXPECT_EQ(list_.Count(), 0);
  const struct {
    const char* after;
    void (*prepare)(List&);
    const char* contents;  // the list after the refused put
  } cases[] = {
      {"failed get", [](List& l) { l.Get(9); }, "E1  |E2  |"},
      {"delete",
       [](List& l) {
         l.Get(1);
         l.Delete();
       },
       "E2  |"},
      {"free", [](List& l) { l.Free(); }, ""},
  };
  for (const auto& c : cases) {
    // A separate List over the same buffer, so each case starts from exactly two fresh entries.
    List list(buffer_);
    for (const char* e : {"E1", "E2"}) {
      SetBuffer(e);
      list.Add();
    }
    c.prepare(list);
    SetBuffer("X");
    list.Put();
    EXPECT_EQ(ErrorCode(), 31) << "after " << c.after;
    std::string all;
    for (int i = 1; i <= list.Count(); ++i) {
      list.Get(i);
      all += Buffer() + "|";
    }
    EXPECT_EQ(all, c.contents) << "after " << c.after;
  }
}

TEST_F(ListTest, DeleteRemovesTheCurrentEntryAndLeavesNone) {
  AddEntries(3);
  list_.Get(1);
  list_.Delete();
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_EQ(list_.Position(), 0);
  EXPECT_EQ(list_.Count(), 2);
  SetBuffer("A");
  list_.Add();
  list_.Delete();  // a delete after an add
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_EQ(Contents(), "E2  |E3  |");
}

// Put keeps the entry current for a further Put, but a Delete directly after a Put is refused, as
// is a second Delete.
TEST_F(ListTest, DeleteRightAfterDeleteOrPutSetsError31) {
  AddEntries(3);
  list_.Get(2);
  list_.Delete();
  list_.Delete();
  EXPECT_EQ(ErrorCode(), 31);
  EXPECT_EQ(list_.Count(), 2);

  list_.Get(1);
  list_.Put();
  list_.Delete();
  EXPECT_EQ(ErrorCode(), 31);
  EXPECT_EQ(list_.Count(), 2);
  // The failed delete changed nothing: the put before it still counts.
  list_.Put();
  EXPECT_EQ(ErrorCode(), 0);
}

TEST_F(ListTest, FreeEmptiesTheList) {
  AddEntries(5);
  list_.Free();
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_EQ(list_.Count(), 0);
  EXPECT_EQ(list_.Position(), 0);
  list_.Get(1);
  EXPECT_EQ(ErrorCode(), 30);
}

TEST_F(ListTest, SuccessClearsAnEarlierError) {
  AddEntries(1);
  list_.Get(5);
  ASSERT_EQ(ErrorCode(), 30);
  list_.Get(1);
  EXPECT_EQ(ErrorCode(), 0);
}

TEST_F(ListTest, NoMemoryForAnEntrySetsError8AndKeepsTheList) {
  // The limit holds exactly two 4-byte entries, so the third Add fails with 8. The count stays 2,
  // and entry 1, reached by the Get, stays current.
  list_.set_memory_limit_for_test(2 * buffer_.size());
  AddEntries(2);
  list_.Get(1);
  SetBuffer("OVER");
  list_.Add(1);
  EXPECT_EQ(ErrorCode(), 8);
  EXPECT_EQ(list_.Count(), 2);
  EXPECT_EQ(list_.Position(), 1);
  // The entry reached before the failed add is still current.
  list_.Delete();
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_EQ(Contents(), "E2  |");
}

}  // namespace
}  // namespace taldo::core
