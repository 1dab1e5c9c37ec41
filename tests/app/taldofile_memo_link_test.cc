// taldofile on a set whose memo links are damaged: export goes on past the
// record, with its remarks blank and the record named, and build mends the
// link so that the set checks clean again.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runtime/core/byte_order.h"
#include "runtime/files/data_file_header.h"
#include "runtime/files/memo.h"
#include "runtime/files/record.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

using taldo::test_support::ReadFile;
using taldo::test_support::ToolResult;
using taldo::test_support::WriteFile;

constexpr int kCases = 20;

class TaldofileMemoLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    dir_ = fs::path(folder_.path()) / "set";
    fs::create_directory(dir_);
    std::string csv = "case_no,caption,status,date,remarks\r\n";
    for (int i = 1; i <= kCases; ++i) {
      csv += "CV-" + std::to_string(i) + ",Caption,OPN,2026-03-1" +
             std::to_string(i % 10) + ",remark " + std::to_string(i) + "\r\n";
    }
    const ToolResult r = Run({"import"}, csv);
    ASSERT_EQ(r.exit_status, 0) << r.err;
  }

  ToolResult Run(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), {"--dir", dir_.string()});
    return taldo::test_support::RunProgram(folder_.path(), TALDOFILE_BINARY,
                                           std::move(args), input);
  }

  size_t LinkOffset(uint32_t record) {
    const std::string data = ReadFile(dir_ / "CASES.DAT");
    taldo::files::FileHeader h;
    EXPECT_EQ(
        taldo::files::DecodeFileHeader(
            reinterpret_cast<const uint8_t*>(data.data()), data.size(), &h),
        0);
    return taldo::files::RecordOffset(h.first_record_offset, h.record_length,
                                      record) +
           taldo::files::kRecordLinkOffset;
  }
  uint32_t Link(uint32_t record) {
    const std::string data = ReadFile(dir_ / "CASES.DAT");
    return taldo::core::GetU32(reinterpret_cast<const uint8_t*>(data.data()) +
                               LinkOffset(record));
  }
  void SetLink(uint32_t record, uint32_t link) {
    PutAt(dir_ / "CASES.DAT", LinkOffset(record), link);
  }
  void SetNext(uint32_t block, uint32_t next) {
    PutAt(dir_ / "CASES.MEM",
          taldo::files::MemoBlockOffset(block) + taldo::files::kMemoNextOffset,
          next);
  }
  static void PutAt(const fs::path& path, size_t offset, uint32_t value) {
    std::string bytes = ReadFile(path);
    ASSERT_LE(offset + 4, bytes.size());
    taldo::core::PutU32(reinterpret_cast<uint8_t*>(bytes.data()) + offset,
                        value);
    WriteFile(path, bytes);
  }

  // The remarks column of record `record` in a CSV export, or "?" when the
  // export has no row for it.
  static std::string Remarks(const std::string& csv, uint32_t record) {
    const std::string start = "\r\n" + std::to_string(record) + ",";
    const size_t row = csv.find(start);
    if (row == std::string::npos) return "?";
    const size_t end = csv.find("\r\n", row + 2);
    const std::string line = csv.substr(row + 2, end - row - 2);
    return line.substr(line.rfind(',') + 1);
  }

  taldo::test_support::TempFolder folder_{"taldofile_memo_link_test"};
  fs::path dir_;
};

// The case: one link past the end of CASES.MEM.  Every order and
// the calendar still give every case; build clears the link and says so.
TEST_F(TaldofileMemoLinkTest, LinkPastTheEndIsExportedBlankAndClearedByBuild) {
  SetLink(5, 100000);
  for (const char* order :
       {"record", "case", "caption", "date", "atty", "acct"}) {
    SCOPED_TRACE(order);
    const ToolResult r = Run({"export", "--order", order});
    EXPECT_EQ(r.exit_status, 1) << r.err;
    EXPECT_EQ(r.out.rfind("record,case_no,", 0), 0u) << r.out;
    for (uint32_t i = 1; i <= kCases; ++i) {
      EXPECT_EQ(Remarks(r.out, i), i == 5 ? "" : "remark " + std::to_string(i))
          << "record " << i;
    }
    EXPECT_NE(r.err.find("record 5: its memo chain from block 100000 of "
                         "CASES.MEM is damaged"),
              std::string::npos)
        << r.err;
  }
  const ToolResult ics = Run({"export", "--format", "ics"});
  EXPECT_EQ(ics.exit_status, 1) << ics.err;
  EXPECT_NE(ics.out.find("BEGIN:VCALENDAR"), std::string::npos);
  EXPECT_NE(ics.out.find("remark 6"), std::string::npos);
  EXPECT_NE(ics.err.find("record 5:"), std::string::npos) << ics.err;

  EXPECT_EQ(Run({"check"}).exit_status, 1);
  const ToolResult built = Run({"build"});
  ASSERT_EQ(built.exit_status, 0) << built.err;
  EXPECT_NE(built.err.find("record 5: its memo led to block 100000, past the "
                           "end of CASES.MEM; the link was cleared"),
            std::string::npos)
      << built.err;
  EXPECT_EQ(Link(5), 0u);
  const ToolResult checked = Run({"check"});
  EXPECT_EQ(checked.exit_status, 0) << checked.out;
  const ToolResult after = Run({"export"});
  EXPECT_EQ(after.exit_status, 0) << after.err;
  EXPECT_EQ(Remarks(after.out, 5), "");
  EXPECT_EQ(Remarks(after.out, 6), "remark 6");
}

// A chain that loops onto itself, or runs on into another record's block,
// is no longer exported silently; build ends it after the record's own
// block, so the remarks come back, and the other record keeps its own.  A record whose link leads into another
// record's memo loses the link, and the other record keeps its remarks.
TEST_F(TaldofileMemoLinkTest, LoopsAndSharedBlocksAreNamedAndMendedByBuild) {
  const uint32_t block7 = Link(7);
  const uint32_t block8 = Link(8);
  SetNext(block7, block7);   // record 7's memo comes back to itself
  SetNext(Link(3), block8);  // record 3's runs on into record 8's
  SetLink(12, Link(11));     // record 12 shares record 11's block

  const ToolResult r = Run({"export"});
  EXPECT_EQ(r.exit_status, 1) << r.err;
  EXPECT_EQ(Remarks(r.out, 7), "");
  EXPECT_EQ(Remarks(r.out, 3), "");
  EXPECT_EQ(Remarks(r.out, 8), "remark 8");
  EXPECT_NE(r.err.find("record 7:"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("record 3:"), std::string::npos) << r.err;

  const ToolResult built = Run({"build"});
  ASSERT_EQ(built.exit_status, 0) << built.err;
  // Record 3's chain is followed before record 8's: its second block is
  // one more than a 40-character memo has.
  EXPECT_NE(built.err.find("record 3: its memo chain went on past the memo's "
                           "length at block " +
                           std::to_string(block8) + "; the chain was ended"),
            std::string::npos)
      << built.err;
  EXPECT_NE(built.err.find("record 7: its memo chain came back to its block " +
                           std::to_string(block7) + "; the chain was ended"),
            std::string::npos)
      << built.err;
  EXPECT_NE(built.err.find("record 12: its memo led into block " +
                           std::to_string(Link(11)) +
                           " of record 11's memo; the link was cleared"),
            std::string::npos)
      << built.err;
  EXPECT_NE(built.err.find("3 damaged memo link(s) mended"), std::string::npos)
      << built.err;
  const ToolResult checked = Run({"check"});
  EXPECT_EQ(checked.exit_status, 0) << checked.out;
  const ToolResult after = Run({"export"});
  EXPECT_EQ(after.exit_status, 0) << after.err;
  for (uint32_t i = 1; i <= kCases; ++i) {
    // Record 12's own block went back on the free chain with its link.
    EXPECT_EQ(Remarks(after.out, i),
              i == 12 ? "" : "remark " + std::to_string(i))
        << "record " << i;
  }
}

}  // namespace
