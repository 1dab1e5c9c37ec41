#include "runtime/files/data_file_dump.h"

#include <gtest/gtest.h>

namespace taldo::files {
namespace {

TEST(DataFileDumpTest, OpenFilesAppearInTheDumpFormat) {
  platform::OpenFileTable table;
  table.Add("/data/CASES.DAT", 0x0B, platform::OpenFileKind::kFile);
  table.SetState(0x0B, 'S', 'L', 'R');
  table.Add("/data/CASES.K01", 0x0C, platform::OpenFileKind::kKey);
  std::vector<core::OpenFileLine> lines = OpenFileLinesForDump(table);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].handle, 0x0B);
  EXPECT_EQ(lines[0].kind, "FILE");
  EXPECT_EQ(lines[0].state, "SLR");
  EXPECT_EQ(lines[0].path, "/data/CASES.DAT");
  EXPECT_EQ(lines[1].kind, "KEY");
  EXPECT_EQ(lines[1].state, "   ");
  // Both formatters agree on the line.
  EXPECT_EQ(core::FormatOpenFileLine(1, lines[0]),
            platform::FormatOpenFileLine(1, table.entries()[0]) + "\r\n");
}

}  // namespace
}  // namespace taldo::files
