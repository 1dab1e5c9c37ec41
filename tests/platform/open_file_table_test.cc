#include "runtime/platform/open_file_table.h"

#include <gtest/gtest.h>

namespace taldo::platform {
namespace {

TEST(OpenFileTableTest, SecondEntryForSamePathIsAlreadyOpen) {
  OpenFileTable table;
  EXPECT_EQ(table.Add("/data/CASES.DAT", 5, OpenFileKind::kFile), 0);
  EXPECT_EQ(table.Add("/data/CASES.DAT", 6, OpenFileKind::kFile),
            kFileAlreadyOpen);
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

TEST(OpenFileTableTest, DumpLinesShowHandleKindStateAndPath) {
  OpenFileTable table;
  table.Add("/data/CASES.DAT", 0x0B, OpenFileKind::kFile);
  table.SetState(0x0B, 'S', 'L', ' ');
  table.Add("/data/CASES.K01", 0x0C, OpenFileKind::kKey);
  table.SetState(0x0C, 'S', ' ', 'R');  // ignored for key files
  table.Add("/data/CASES.MEM", 0x0D, OpenFileKind::kMemo);
  std::vector<std::string> lines = OpenFileLines(table);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "  1| 0B FILE SL  /data/CASES.DAT");
  EXPECT_EQ(lines[1], "  2| 0C  KEY     /data/CASES.K01");
  EXPECT_EQ(lines[2], "  3| 0D MEMO     /data/CASES.MEM");
}

TEST(OpenFileTableTest, DumpLineCutsLongPathsAndTrailingBlanks) {
  OpenFileEntry entry;
  entry.path = std::string(100, 'x');
  entry.handle = 0x1FF;
  entry.kind = OpenFileKind::kOther;
  std::string line = FormatOpenFileLine(12, entry);
  EXPECT_EQ(line, " 12| 1FF OTHR     " + std::string(78, 'x'));
  entry.path.clear();
  entry.kind = OpenFileKind::kFile;
  entry.state[0] = 'C';
  EXPECT_EQ(FormatOpenFileLine(1, entry), "  1| 1FF FILE C");
}

}  // namespace
}  // namespace taldo::platform
