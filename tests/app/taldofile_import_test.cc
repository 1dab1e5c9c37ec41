// taldofile import refuses what the case form refuses, names every problem
// of the input in one run, and says what to write for a character that code
// page 437 lacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/cases_file.h"
#include "runtime/core/byte_order.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

using taldo::test_support::ReadFile;
using taldo::test_support::ToolResult;
using taldo::test_support::WriteFile;

constexpr char kColumns[] =
    "case_no,caption,judge,action_code,status,date,atty,acct,remarks\r\n";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class TaldofileImportTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder_.ok()); }

  ToolResult Run(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), {"--dir", dir_.string()});
    return taldo::test_support::RunProgram(folder_.path(), TALDOFILE_BINARY,
                                           std::move(args), input);
  }

  // Imports `csv`, which must be refused: exit status 1, no file set made.
  // Returns standard error.
  std::string Refused(const std::string& csv) {
    const ToolResult r = Run({"import"}, csv);
    EXPECT_EQ(r.exit_status, 1) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "CASES.DAT")) << r.err;
    return r.err;
  }

  taldo::test_support::TempFolder folder_{"taldofile_import_test"};
  fs::path dir_ = [this] {
    const fs::path dir = fs::path(folder_.path()) / "set";
    fs::create_directory(dir);
    return dir;
  }();
};

// A row the case form could not have completed (a blank case number,
// caption or status, no valid date) is refused like any other bad row; the
// fields the form does not ask for may stay blank.
TEST_F(TaldofileImportTest, RowsLackingWhatTheFormRequiresAreRefused) {
  struct Case {
    const char* row;
    const char* message;  // "" for a row that is taken
  };
  const Case cases[] = {
      {",Smith v Jones,,,OPN,2026-03-02,,,", "line 2, column case_no: blank"},
      {"CV-1,,,,OPN,2026-03-02,,,", "line 2, column caption: blank"},
      {"CV-1,Smith v Jones,,,,2026-03-02,,,", "line 2, column status: blank"},
      {"CV-1,   ,,,OPN,2026-03-02,,,", "line 2, column caption: blank"},
      {"CV-1,Smith v Jones,,,OPN,,,,", "line 2, column date: blank"},
      // A day count is taken only when it is a date.
      {"CV-1,Smith v Jones,,,OPN,200000,,,",
       "line 2, column date: bad date \"200000\""},
      {"CV-1,Smith v Jones,,,OPN,0,,,", "line 2, column date: bad date \"0\""},
      {"CV-1,Smith v Jones,,,OPN,72687,,,", ""},  // 2000-01-01
      {"CV-1,Smith v Jones,,,OPN,1801-01-01,,,", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    const std::string csv = std::string(kColumns) + c.row + "\r\n";
    if (*c.message == '\0') {
      const ToolResult r = Run({"import"}, csv);
      EXPECT_EQ(r.exit_status, 0) << r.err;
      fs::remove_all(dir_);
      fs::create_directory(dir_);
      continue;
    }
    const std::string err = Refused(csv);
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_NE(err.find("1 row(s) refused; nothing was added"),
              std::string::npos)
        << err;
  }
  // A header without a column every case needs names it once, not on every
  // row; one with no rows at all is taken (it makes an empty set).
  const std::string err =
      Refused("case_no,caption\r\nA,One\r\nB,Two\r\nC,Three\r\n");
  EXPECT_EQ(Lines(err),
            (std::vector<std::string>{
                "taldofile: line 1: no column status; every case needs one",
                "taldofile: line 1: no column date; every case needs one",
                "taldofile: 3 row(s) refused; nothing was added"}));
  EXPECT_EQ(Run({"import"}, "case_no\r\n").exit_status, 0);
}

// Every problem of every row is named at once, each with its line and
// column and, where a value is too long, its length and the field's width;
// the rows that are fine do not hide the ones that are not.
TEST_F(TaldofileImportTest, EveryBadColumnOfEveryBadRowIsNamedInOneRun) {
  const std::string err = Refused(
      std::string(kColumns) +
      "CV-1,Smith v Jones,,,OPN,2026-03-02,,,fine\r\n"
      "CASE-NUMBER-13,Caption that is too long,,ABC,,2026-02-30,ATTY,,\r\n"
      "CV-3,Doe v Roe,,,OPN,2026-03-02,,,\r\n"
      ",,,,,,,,\r\n"
      "CV-5,Short\r\n");
  EXPECT_EQ(
      Lines(err),
      (std::vector<std::string>{
          "taldofile: line 3, column case_no: value too long (14 characters; "
          "the field holds 12)",
          "taldofile: line 3, column caption: value too long (24 characters; "
          "the field holds 15)",
          "taldofile: line 3, column action_code: value too long (3 "
          "characters; the field holds 2)",
          "taldofile: line 3, column status: blank; every case needs one",
          "taldofile: line 3, column date: bad date \"2026-02-30\" "
          "(YYYY-MM-DD of a date from 1801 to 2099)",
          "taldofile: line 3, column atty: value too long (4 characters; the "
          "field holds 3)",
          "taldofile: line 5, column case_no: blank; every case needs one",
          "taldofile: line 5, column caption: blank; every case needs one",
          "taldofile: line 5, column status: blank; every case needs one",
          "taldofile: line 5, column date: blank; every case needs one",
          "taldofile: line 6: 2 fields, the header has 9",
          "taldofile: 3 row(s) refused; nothing was added"}));

  // Every unknown name of the header, with the names there are.
  const std::string header =
      Refused("Case No,caption,Status,date,caption\r\nA,B,C,2026-01-01,D\r\n");
  EXPECT_NE(header.find("line 1, column 1 (Case No): unknown column name"),
            std::string::npos)
      << header;
  EXPECT_NE(header.find("line 1, column 3 (Status): unknown column name"),
            std::string::npos);
  EXPECT_NE(header.find("line 1, column 5 (caption): column named twice"),
            std::string::npos);
  EXPECT_NE(header.find("the column names are record, case_no, caption, "
                        "judge, action_code, status, date, atty, acct, "
                        "remarks"),
            std::string::npos);
  EXPECT_NE(header.find("the header line and 1 row(s) are refused; nothing "
                        "was added"),
            std::string::npos)
      << header;
}

// A flood of bad rows lists the first 50 problems and counts the rest.
TEST_F(TaldofileImportTest, ProblemsPastFiftyAreCounted) {
  std::string csv = kColumns;
  for (int i = 0; i < 30; ++i) csv += "CV,Caption,,,,,,,\r\n";  // 2 each
  const std::vector<std::string> lines = Lines(Refused(csv));
  ASSERT_EQ(lines.size(), 52u);
  EXPECT_EQ(lines[49],
            "taldofile: line 26, column date: blank; every case "
            "needs one");
  EXPECT_EQ(lines[50], "taldofile: ... and 10 more problem(s) not listed");
  EXPECT_EQ(lines[51], "taldofile: 30 row(s) refused; nothing was added");
}

// A letter that code page 437 lacks is named as itself and as U+XXXX, with
// the nearest that the code page has; the row is still refused.
TEST_F(TaldofileImportTest, LettersOutsideTheCodePageAreNamedWithAdvice) {
  const struct {
    std::string value;  // the caption
    std::vector<std::string> messages;
  } cases[] = {
      {"\xC3\x98stergaard",  // Ø
       {"line 2, column caption: character \"\xC3\x98\" (U+00D8) is not in "
        "code page 437; the nearest it has is \"O\""}},
      {"\xC5\x81\xC3\xB3\x64\xC5\xBA v \xC5\x81\x6F\x73",  // Łódź v Łos
       {"character \"\xC5\x81\" (U+0141) is not in code page 437; the "
        "nearest it has is \"L\"",
        "character \"\xC5\xBA\" (U+017A) is not in code page 437; the "
        "nearest it has is \"z\""}},
      {"Erd\xC5\x91s",  // Erdős: the long umlaut
       {"character \"\xC5\x91\" (U+0151) is not in code page 437; the "
        "nearest it has is \"\xC3\xB6\""}},
      {"\xC5\x92uvre",  // Œuvre
       {"(U+0152) is not in code page 437; the nearest it has is \"OE\""}},
      {"O\xE2\x80\x99"
       "Brien",  // a typographic apostrophe
       {"(U+2019) is not in code page 437; the nearest it has is \"'\""}},
      // Decomposed letters: the accent after its letter.
      {"Rene\xCC\x81",
       {"combining accent U+0301 after \"e\" is not in code page 437; the "
        "nearest it has is \"\xC3\xA9\""}},
      {"C\xCC\x8C"
       "apek",
       {"combining accent U+030C after \"C\" is not in code page 437; the "
        "nearest it has is \"C\""}},
      // What has no near letter, and what shows nothing, is named only by
      // its number.
      {"Snow \xE2\x98\x83",
       {"character \"\xE2\x98\x83\" (U+2603) is not in code page 437\n"}},
      {"Zero\xE2\x80\x8Bwidth", {"character U+200B is not in code page 437\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const std::string err = Refused(std::string(kColumns) + "CV-1," + c.value +
                                    ",,,OPN,2026-03-02,,,\r\n");
    for (const std::string& message : c.messages) {
      EXPECT_NE(err.find(message), std::string::npos) << err;
    }
    EXPECT_NE(err.find("1 row(s) refused"), std::string::npos) << err;
  }
  // A character both too many and outside the code page: both are said.
  const std::string err =
      Refused(std::string(kColumns) +
              "CV-1,\xC3\x98stergaard Holdings,,,OPN,2026-03-02,,,\r\n");
  EXPECT_NE(err.find("(U+00D8)"), std::string::npos) << err;
  EXPECT_NE(err.find("value too long (19 characters; the field holds 15)"),
            std::string::npos)
      << err;
}

// A direction override or other invisible format character echoed from the
// input is shown escaped, so it cannot turn the message around.
TEST_F(TaldofileImportTest, FormatCharactersInEchoedInputAreEscaped) {
  const std::string err = Refused(std::string(kColumns) +
                                  "CV-1,Smith,,,OPN,\xE2\x80\xAE"
                                  "10-30-2026,,,\r\n");
  EXPECT_NE(err.find("bad date \"\\u202e10-30-2026\""), std::string::npos)
      << err;
  EXPECT_EQ(err.find("\xE2\x80\xAE"), std::string::npos) << err;
}

// The help names each column with its width, the date format and the code
// page, the widths as the file has them.
TEST_F(TaldofileImportTest, HelpListsTheColumnsWithTheirWidths) {
  const ToolResult r = Run({"import", "--help"});
  ASSERT_EQ(r.exit_status, 0);
  using namespace taldo::app;
  const struct {
    const char* name;
    int width;
    bool required;
  } columns[] = {{"case_no", kCaseNoLength, true},
                 {"caption", kCaptionLength, true},
                 {"judge", kJudgeLength, false},
                 {"action_code", kActionCodeLength, false},
                 {"status", kStatusLength, true},
                 {"atty", kAttyLength, false},
                 {"acct", kAcctLength, false},
                 {"remarks", kRemarksLength, false}};
  for (const auto& c : columns) {
    SCOPED_TRACE(c.name);
    std::string line;
    for (const std::string& l : Lines(r.out)) {
      if (l.rfind("  " + std::string(c.name) + " ", 0) == 0) line = l;
    }
    ASSERT_NE(line, "") << r.out;
    EXPECT_NE(line.find(" " + std::to_string(c.width) + " characters"),
              std::string::npos)
        << line;
    EXPECT_EQ(line.find("required") != std::string::npos, c.required) << line;
  }
  EXPECT_NE(r.out.find("date of the scheduled action, required"),
            std::string::npos);
  EXPECT_NE(r.out.find("YYYY-MM-DD"), std::string::npos);
  EXPECT_NE(r.out.find("code page 437"), std::string::npos);
  EXPECT_NE(r.out.find("--skip ROWS"), std::string::npos);
}

// Cases made before import asked for what the form asks for are exported
// as they are, so that the office can mend them, and named on standard
// error; the export still succeeds.
TEST_F(TaldofileImportTest, ExportWritesIncompleteCasesAndNamesThem) {
  std::string csv = kColumns;
  for (int i = 1; i <= 8; ++i) {
    csv += "CV-" + std::to_string(i) + ",Caption,,,OPN,2026-03-02,,,\r\n";
  }
  ASSERT_EQ(Run({"import"}, csv).exit_status, 0);
  // Records 2 to 8 lose their status, record 3 its date too.
  using namespace taldo::app;
  std::string data = ReadFile(dir_ / "CASES.DAT");
  auto record = [&](int n) {
    return reinterpret_cast<uint8_t*>(data.data()) + 462 + (n - 1) * 67 + 5;
  };
  for (int n = 2; n <= 8; ++n) {
    std::fill_n(record(n) + kStatusOffset, kStatusLength, ' ');
  }
  taldo::core::PutI32(record(3) + kDateOffset, 0);
  WriteFile(dir_ / "CASES.DAT", data);
  ASSERT_EQ(Run({"build"}).exit_status, 0);

  const ToolResult r = Run({"export"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.out.find("\r\n3,CV-3,Caption,,,,,,,\r\n"), std::string::npos)
      << r.out;
  EXPECT_EQ(Lines(r.out).size(), 9u);
  EXPECT_EQ(r.err,
            "taldofile: export: 7 case(s) lack a field every case needs: "
            "record 2 (status), record 3 (status, date), record 4 (status), "
            "record 5 (status), record 6 (status) and 2 more; they are "
            "exported as they are, and import refuses them until the fields "
            "are filled in\n");
  // What the export wrote comes back refused, each gap named.
  fs::remove_all(dir_);
  fs::create_directory(dir_);
  const std::string err = Refused(r.out);
  EXPECT_NE(err.find("line 4, column date: blank"), std::string::npos) << err;
  EXPECT_NE(err.find("7 row(s) refused"), std::string::npos) << err;
}

}  // namespace
