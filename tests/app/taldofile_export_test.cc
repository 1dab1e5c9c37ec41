// taldofile export of record bytes that import cannot make: every code page
// 437 byte (control-character glyphs, NUL, DEL, the upper half) and day
// counts that are no date, against the translation byte by byte.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/cases_file.h"
#include "runtime/console/cp437.h"
#include "runtime/core/byte_order.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

using taldo::test_support::ReadFile;
using taldo::test_support::ToolResult;
using taldo::test_support::WriteFile;

// Runs taldofile with `args` on the set in `dir`, `input` on standard input.
ToolResult RunTool(const fs::path& dir, std::vector<std::string> args,
                   const std::string& input = "") {
  args.insert(args.begin(), {"--dir", dir.string()});
  return taldo::test_support::RunProgram(dir, TALDOFILE_BINARY, std::move(args),
                                         input);
}

// The CSV field of a text field's bytes, made the slow, plain way: trailing
// blanks and NULs off, each byte as the UTF-8 of its glyph, quoted when it
// holds a comma or a quote or starts or ends with a blank.
std::string ExpectedField(std::string bytes) {
  while (!bytes.empty() && (bytes.back() == ' ' || bytes.back() == '\0')) {
    bytes.pop_back();
  }
  std::string text;
  for (char c : bytes) {
    taldo::console::AppendUtf8(
        taldo::console::Cp437ToUnicode(static_cast<uint8_t>(c)), &text);
  }
  const bool quote =
      text.find_first_of(",\"\r\n") != std::string::npos ||
      (!text.empty() && (text.front() == ' ' || text.back() == ' '));
  if (!quote) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

TEST(TaldofileExportTest, EveryCodePageByteAndOddDayCountsExportAsTheyRead) {
  taldo::test_support::TempFolder folder("taldofile_export_test");
  ASSERT_TRUE(folder.ok());
  const fs::path dir = folder.path();
  // 26 cases, whose judge fields then get the 256 bytes, ten to a case.
  constexpr int kCases = 26;
  std::string csv = "case_no,caption,judge,status,date\r\n";
  char name[16];
  for (int i = 0; i < kCases; ++i) {
    std::snprintf(name, sizeof name, "ROW%02d", i);
    csv += std::string(name) + ",C,j,S,2026-01-02\r\n";
  }
  ToolResult r = RunTool(dir, {"import"}, csv);
  ASSERT_EQ(r.exit_status, 0) << r.err;

  using namespace taldo::app;
  std::string data = ReadFile(dir / "CASES.DAT");
  // Day counts that are no date: shown as plain numbers.
  const int32_t dates[] = {-5, INT32_MIN, INT32_MAX};
  std::string expected =
      "record,case_no,caption,judge,action_code,status,date,atty,acct,"
      "remarks\r\n";
  for (int i = 0; i < kCases; ++i) {
    std::snprintf(name, sizeof name, "ROW%02d", i);
    const size_t record = data.find(name);  // the case number starts it
    ASSERT_NE(record, std::string::npos) << name;
    std::string judge;
    for (int k = 0; k < kJudgeLength; ++k) {
      judge += static_cast<char>((i * kJudgeLength + k) % 256);
    }
    data.replace(record + kJudgeOffset, kJudgeLength, judge);
    std::string date = "2026-01-02";
    if (i < static_cast<int>(std::size(dates))) {
      taldo::core::PutI32(
          reinterpret_cast<uint8_t*>(data.data() + record + kDateOffset),
          dates[i]);
      date = std::to_string(dates[i]);
    }
    expected += std::to_string(i + 1) + "," + name + ",C," +
                ExpectedField(judge) + ",,S," + date + ",,,\r\n";
  }
  WriteFile(dir / "CASES.DAT", data);

  r = RunTool(dir, {"export", "--order", "record"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, expected);
}

}  // namespace
