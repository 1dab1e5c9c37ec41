/*
 * Checks the external key sorter: every (key, record) pair added must come back ordered by key
 * bytes and then by record number, whatever sort area it is given. The fixture's SortThrough
 * drives the sorter's whole call order: Add for each entry, Finish, Next until done, then Discard.
 * It reports how many runs were spilled, so tests can tell an in-memory sort from a spilled one,
 * and it confirms that no spill file is left afterwards.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "runtime/files/key_sort.h"
#include "runtime/platform/dos_file.h"
#include "tests/support/temp_folder.h"

namespace taldo::files {
namespace {

class KeySortTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder_.ok()); }

  // Keys are held as strings: their comparison is the byte order the sorter
  // must reproduce.
  using Entry = std::pair<std::string, uint32_t>;

  // Sorts `entries` through a sorter with `area` bytes and returns what
  // comes back, with the number of runs spilled.
  std::vector<Entry> SortThrough(const std::vector<Entry>& entries, int length,
                                 size_t area, size_t* runs) {
    KeySorter sorter(length, dir_ + "/T.KTP", area);
    for (const Entry& e : entries) {
      EXPECT_EQ(sorter.Add(e.second,
                           reinterpret_cast<const uint8_t*>(e.first.data())),
                0);
    }
    EXPECT_EQ(sorter.Finish(), 0);
    *runs = sorter.runs();
    std::vector<Entry> out;
    for (;;) {
      uint32_t record = 0;
      const uint8_t* key = nullptr;
      bool done = false;
      EXPECT_EQ(sorter.Next(&record, &key, &done), 0);
      if (done) break;
      out.push_back({std::string(key, key + length), record});
    }
    sorter.Discard();
    EXPECT_FALSE(platform::DosFileExists(dir_ + "/T.KTP"));
    return out;
  }

  test_support::TempFolder folder_{"key_rebuild_sort_test"};
  // Initialised from folder_, which is declared just above and so is constructed first.
  std::string dir_ = folder_.path();
};

TEST_F(KeySortTest, EntriesComeBackByValueThenRecordWhateverTheAreaSize) {
  for (int length : {1, 3, 16}) {
    std::mt19937 rng(length);
    std::vector<Entry> entries;
    for (uint32_t r = 1; r <= 700; ++r) {
      std::string key(length, '\0');
      // Each byte is one of 0x00, 0x55, 0xAA or 0xFF, so keys repeat often (only four values at
      // length 1) and ties fall to the record number. std::string compares bytes as unsigned char,
      // so 0xAA and 0xFF sort high, as they must from the sorter.
      for (char& b : key) b = static_cast<char>(rng() % 4 * 0x55);
      // Record numbers out of order and across the byte boundaries.
      entries.push_back({key, (r * 2654435761u) % 100000 + (r << 20)});
    }
    std::vector<Entry> expected = entries;
    std::sort(expected.begin(), expected.end());
    for (size_t area :
         {size_t{0}, size_t{100}, size_t{2000}, size_t{1} << 20}) {
      SCOPED_TRACE("key length " + std::to_string(length) + ", area " +
                   std::to_string(area));
      size_t runs = 0;
      EXPECT_EQ(SortThrough(entries, length, area, &runs), expected);
      // Areas 0 and 100 are too small for 700 entries and must spill several runs. The 1 MiB area
      // holds them all and spills none. Area 2000 is checked only for order.
      if (area < 2000) {
        EXPECT_GT(runs, 1u);
      }
      if (area == size_t{1} << 20) {
        EXPECT_EQ(runs, 0u);
      }
    }
  }
}

TEST_F(KeySortTest, NoEntriesGiveNothing) {
  size_t runs = 0;
  // With no entries nothing is spilled or returned, and SortThrough still checks that Discard
  // leaves no spill file.
  EXPECT_TRUE(SortThrough({}, 4, 100, &runs).empty());
  EXPECT_EQ(runs, 0u);
}

}  // namespace
}  // namespace taldo::files
