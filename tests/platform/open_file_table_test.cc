/*
 * Checks that the table holds one entry per path: Add gives 0 for a new path and kFileAlreadyOpen
 * for one already entered, and Remove by handle frees the path for a new handle.
 */
#include "runtime/platform/open_file_table.h"

#include <gtest/gtest.h>

namespace taldo::platform {
namespace {

TEST(OpenFileTableTest, SecondEntryForSamePathIsAlreadyOpen) {
  OpenFileTable table;
  EXPECT_EQ(table.Add("/data/CASES.DAT", 5, OpenFileKind::kFile), 0);
  EXPECT_EQ(table.Add("/data/CASES.DAT", 6, OpenFileKind::kFile),
            kFileAlreadyOpen);
  // The refused Add left no entry, so handle 6 is taken here for another path and the table ends
  // with two entries.
  EXPECT_EQ(table.Add("/data/CASES.K01", 6, OpenFileKind::kKey), 0);
  EXPECT_EQ(table.entries().size(), 2u);
}

TEST(OpenFileTableTest, RemovedPathCanBeEnteredAgain) {
  OpenFileTable table;
  ASSERT_EQ(table.Add("/data/CASES.DAT", 5, OpenFileKind::kFile), 0);
  EXPECT_TRUE(table.Remove(5));
  EXPECT_FALSE(table.Remove(5));
  EXPECT_EQ(table.FindPath("/data/CASES.DAT"), nullptr);
  EXPECT_EQ(table.Add("/data/CASES.DAT", 7, OpenFileKind::kFile), 0);
  ASSERT_NE(table.FindHandle(7), nullptr);
  EXPECT_EQ(table.FindHandle(7)->path, "/data/CASES.DAT");
}

}  // namespace
}  // namespace taldo::platform
