/*
 * Checks how the open-file table becomes dump lines. DumpLines numbers each entry from 1 and
 * formats it with core::FormatOpenFileLine, and the tests compare whole lines, each ending in CR
 * LF.
 */
#include "runtime/files/data_file_dump.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace taldo::files {
namespace {

std::vector<std::string> DumpLines(const platform::OpenFileTable& table) {
  std::vector<std::string> text;
  int number = 1;
  for (const core::OpenFileLine& line : OpenFileLinesForDump(table)) {
    text.push_back(core::FormatOpenFileLine(number++, line));
  }
  return text;
}

TEST(DataFileDumpTest, OpenFilesShowHandleKindStateAndPath) {
  platform::OpenFileTable table;
  table.Add("/data/CASES.DAT", 0x0B, platform::OpenFileKind::kFile);
  table.SetState(0x0B, 'S', 'L', ' ');
  table.Add("/data/CASES.K01", 0x0C, platform::OpenFileKind::kKey);
  table.SetState(0x0C, 'S', ' ', 'R');  // only a data file shows its state
  table.Add("/data/CASES.MEM", 0x0D, platform::OpenFileKind::kMemo);
  EXPECT_EQ(DumpLines(table),
            (std::vector<std::string>{"  1| 0B FILE SL  /data/CASES.DAT\r\n",
                                      "  2| 0C  KEY     /data/CASES.K01\r\n",
                                      "  3| 0D MEMO     /data/CASES.MEM\r\n"}));
}

// A handle above 0xFF prints as three hex digits, and a 100-character path is cut to 78. An empty
// path with state 'C' ends the line right after the state, because trailing blanks are dropped.
TEST(DataFileDumpTest, LongPathsAreCutAndTrailingBlanksDropped) {
  platform::OpenFileTable table;
  table.Add(std::string(100, 'x'), 0x1FF, platform::OpenFileKind::kOther);
  table.Add("", 0x1FE, platform::OpenFileKind::kFile);
  table.SetState(0x1FE, 'C', ' ', ' ');
  EXPECT_EQ(DumpLines(table),
            (std::vector<std::string>{
                "  1| 1FF OTHR     " + std::string(78, 'x') + "\r\n",
                "  2| 1FE FILE C\r\n"}));
}

}  // namespace
}  // namespace taldo::files
