// The eight schedule reports on the virtual console, with the case file in a
// fresh folder, a fixed date and the printer in memory: the bytes of each
// layout, the groups and page breaks, the remarks lines, the ranges, the
// keyboard while printing and the record buffer afterwards.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/cases_file.h"
#include "app/create_file.h"
#include "app/globals.h"
#include "app/printer_notice.h"
#include "app/procedure_table.h"
#include "runtime/console/key_codes.h"
#include "runtime/core/byte_order.h"
#include "runtime/core/critical_error.h"
#include "runtime/core/standard_date.h"
#include "runtime/files/statements.h"
#include "runtime/platform/printer.h"
#include "runtime/platform/printer_devices.h"
#include "tests/app/procedure_script.h"

namespace taldo::app {
namespace {

using console::KeyCode;
using P = ProcedureIndex;

// ---- The paper, as the layouts describe it --------------------------------

// Texts placed at their columns (from 1) on one printed line.
std::string Line(std::initializer_list<std::pair<int, std::string_view>> at) {
  std::string line;
  for (const auto& [column, text] : at) {
    line.resize(std::max<size_t>(line.size(), column - 1), ' ');
    line.append(text);
  }
  return line;
}
// `text` cut or blank-filled to `width`.
std::string Fit(std::string_view text, size_t width) {
  std::string s(text.substr(0, std::min(width, text.size())));
  s.resize(width, ' ');
  return s;
}

constexpr std::string_view kLineBreak = "\n\r";
constexpr std::string_view kBodyEnd = "\r\n\r";
constexpr std::string_view kFooter = "\r\n\r\f\r";
constexpr std::string_view kNoDate = "  /  /    ";
constexpr std::string_view kToday = " 3/15/2026";

constexpr std::string_view kDateHeading =
    "Action Date Case #       Caption         Judge      Cd Sts Aty File #";
constexpr std::string_view kCaseHeading =
    "Case #       Caption         Judge      Cd Sts Aty File #        "
    "Action Date";
constexpr std::string_view kFileHeading =
    "File #        Caption         Judge      Cd Sts Aty Case #       "
    "Action Date";

// The page header: the range line only when `range` is given.
std::string Header(std::string_view title, int title_column,
                   std::string_view heading, int heading_column,
                   const std::pair<std::string_view, std::string_view>* range) {
  std::string h =
      Line({{31, "TALDO Case Management"}}) + std::string(kLineBreak);
  h += Line({{title_column, title}}) + std::string(kLineBreak);
  if (range != nullptr) {
    h += Line({{16, "Actions Scheduled Between"},
               {42, range->first},
               {53, "and"},
               {57, range->second}}) +
         std::string(kLineBreak);
  }
  h += Line({{33, "as of"}, {39, kToday}}) + std::string(kLineBreak);
  h += std::string(kLineBreak);
  h += Line({{heading_column, heading}}) + "\r\n\n\r";
  return h;
}

// The footer after `pad` blank lines that fill the page.
std::string Footer(int pad) {
  return "\r" + std::string(pad, '\n') + std::string(kFooter);
}

struct Case {
  std::string_view case_no, caption, judge, code, status;
  int32_t date;
  std::string_view atty, acct, memo;  // memo: up to 40 characters
  std::string_view shown_date;        // the date through the picture
};

std::string Memo1(const Case& c) { return Fit(c.memo.substr(0, 20), 20); }
std::string Memo2(const Case& c) {
  return Fit(c.memo.size() > 20 ? c.memo.substr(20) : "", 20);
}
bool SecondLine(const Case& c) {
  return Memo2(c).find_first_not_of(' ') != std::string::npos;
}

// Case lines, second remarks line and the blank line after the case.
std::string DateLayoutCase(const Case& c) {
  std::string s = Line({{13, Fit(c.case_no, 12)},
                        {26, Fit(c.caption, 15)},
                        {42, Fit(c.judge, 10)},
                        {53, Fit(c.code, 2)},
                        {56, Fit(c.status, 3)},
                        {60, Fit(c.atty, 3)},
                        {64, Fit(c.acct, 13)}}) +
                  std::string(kLineBreak) +
                  Line({{13, "Remarks:"}, {22, Memo1(c)}}) +
                  std::string(kBodyEnd);
  if (SecondLine(c)) s += Line({{22, Memo2(c)}}) + std::string(kBodyEnd);
  return s + std::string(kBodyEnd);
}
std::string CaseLayoutCase(const Case& c) {
  std::string s = Line({{2, Fit(c.case_no, 12)},
                        {15, Fit(c.caption, 15)},
                        {31, Fit(c.judge, 10)},
                        {42, Fit(c.code, 2)},
                        {45, Fit(c.status, 3)},
                        {49, Fit(c.atty, 3)},
                        {53, Fit(c.acct, 13)},
                        {67, c.shown_date}}) +
                  std::string(kLineBreak) +
                  Line({{15, "Remarks:"}, {24, Memo1(c)}}) +
                  std::string(kBodyEnd);
  if (SecondLine(c)) s += Line({{24, Memo2(c)}}) + std::string(kBodyEnd);
  return s + std::string(kBodyEnd);
}
std::string FileLayoutCase(const Case& c, int label, int memo) {
  std::string s = Line({{2, Fit(c.acct, 13)},
                        {16, Fit(c.caption, 15)},
                        {32, Fit(c.judge, 10)},
                        {43, Fit(c.code, 2)},
                        {46, Fit(c.status, 3)},
                        {50, Fit(c.atty, 3)},
                        {54, Fit(c.case_no, 12)},
                        {67, c.shown_date}}) +
                  std::string(kLineBreak) +
                  Line({{label, "Remarks:"}, {memo, Memo1(c)}}) +
                  std::string(kBodyEnd);
  if (SecondLine(c)) s += Line({{memo, Memo2(c)}}) + std::string(kBodyEnd);
  return s + std::string(kBodyEnd);
}
std::string DateLine(std::string_view shown) {
  return Line({{2, shown}}) + std::string(kBodyEnd);
}
// Body lines of a case in the date layouts (case lines, second remarks
// line, blank line).
int CaseBodyLines(const Case& c) { return SecondLine(c) ? 4 : 3; }

const int32_t kMar02 = core::StandardDate(3, 2, 2026);
const int32_t kMar20 = core::StandardDate(3, 20, 2026);
const int32_t kApr10 = core::StandardDate(4, 10, 2026);

// Record order: the order in which the cases are added.
const Case kCases[] = {
    {"C-300", "Alpha v Beta", "White", "MO", "PND", kApr10, "ABC", "F-3",
     "both lines here.....and more", " 4/10/2026"},
    {"C-100", "Smith v Jones LLC", "Brown", "HR", "OPN", kMar02, "XYZ", "F-1",
     "first line only", " 3/02/2026"},
    {"C-200", "Doe v Roe", "Green", "TR", "CLS", kMar02, "ABC", "F-2",
     "                    second only", " 3/02/2026"},
    {"C-150", "Gamma v Delta", "Black", "ST", "OPN", kMar20, "ABC", "F-0", "",
     " 3/20/2026"},
};
// Record numbers (from 1) of the cases in each order.
const std::vector<int> kDateOrder = {2, 3, 4, 1};  // date, then case number
const std::vector<int> kCaseOrder = {2, 4, 3, 1};
const std::vector<int> kAcctOrder = {4, 2, 3, 1};

// A printer that types `key` on the console once `writes` writes went
// through: a key pressed while the report prints.
class KeyTypingPrinter final : public platform::MemoryPrinter {
 public:
  KeyTypingPrinter(console::VirtualDevice* device, int writes, KeyCode key)
      : device_(device), writes_(writes), key_(key) {}
  platform::DosError Write(std::string_view bytes) override {
    platform::DosError result = MemoryPrinter::Write(bytes);
    if (write_calls() == writes_) device_->PushCode(key_);
    return result;
  }

 private:
  console::VirtualDevice* device_;
  int writes_;
  KeyCode key_;
};

class ScheduleReportTest : public ProcedureScriptTest {
 protected:
  void SetUp() override {
    ProcedureScriptTest::SetUp();
    folder_ = std::make_unique<WorkFolder>("schedule_report");
    ASSERT_TRUE(folder_->ok());
    clock_.SetNow({2026, 3, 15, 9, 30, 0, 0});
    memory_printer_ = std::make_unique<platform::MemoryPrinter>();
    printer_ = memory_printer_.get();
    platform::SetPrinter(printer_);
    ASSERT_EQ(CreateFile(CASES()), 0);
  }
  void TearDown() override {
    files::Close(CASES());
    platform::SetPrinter(nullptr);
    folder_.reset();
    ProcedureScriptTest::TearDown();
  }

  static void AddCase(const Case& c) {
    files::RecordFile& f = CASES();
    uint8_t* r = f.record();
    std::memset(r, ' ', kCasesRecordLength);
    auto put = [r](uint16_t offset, std::string_view text) {
      std::memcpy(r + offset, text.data(), text.size());
    };
    put(kCaseNoOffset, c.case_no);
    put(kCaptionOffset, c.caption.substr(0, kCaptionLength));
    put(kJudgeOffset, c.judge);
    put(kStatusOffset, c.status);
    core::PutI32(r + kDateOffset, c.date);
    put(kAttyOffset, c.atty);
    put(kAcctOffset, c.acct);
    put(kActionCodeOffset, c.code);
    std::fill(f.memo().begin(), f.memo().end(), ' ');
    std::memcpy(f.memo().data(), c.memo.data(), c.memo.size());
    ASSERT_EQ(files::Add(f), 0);
  }
  static void AddFixture() {
    for (const Case& c : kCases) AddCase(c);
  }
  void Text(std::string_view text) {
    steps_.push_back([this, text] { device_.PushText(text); });
  }
  // Types a range into DATE_SET and confirms it.
  void Range(std::string_view start, std::string_view end) {
    Text(start);
    Keys({console::kKeyEnter});
    Text(end);
    Keys({console::kKeyEnter, console::kKeyEnter});
  }
  // The case number in the record buffer.
  static std::string CurrentCaseNo() {
    return std::string(reinterpret_cast<char*>(CASES().record()),
                       kCaseNoLength);
  }
  const std::string& Paper() const { return printer_->output(); }

  std::unique_ptr<WorkFolder> folder_;
  std::unique_ptr<platform::MemoryPrinter> memory_printer_;
  platform::MemoryPrinter* printer_ = nullptr;
};

const std::pair<std::string_view, std::string_view> kMarch = {" 3/01/2026",
                                                              " 3/31/2026"};

TEST_F(ScheduleReportTest, DateReportGroupsCasesByDateWithTheirRemarks) {
  AddFixture();
  Keys({console::kKeyEnter});  // WARNING
  ASSERT_TRUE(Run(P::DATE_RPT_ALL));
  std::string want =
      "\r" + Header("Action Schedule", 34, kDateHeading, 1, nullptr);
  int lines = 0;
  int32_t date = -1;
  for (int record : kDateOrder) {
    const Case& c = kCases[record - 1];
    if (c.date != date) {
      if (date != -1) {
        want += std::string(kBodyEnd);  // closes the date group
        ++lines;
      }
      want += DateLine(c.shown_date);
      ++lines;
      date = c.date;
    }
    want += DateLayoutCase(c);
    lines += CaseBodyLines(c);
  }
  want += std::string(kBodyEnd) + "\r" + Footer(53 - lines - 1);
  EXPECT_EQ(Paper(), want);
}

TEST_F(ScheduleReportTest, AttorneyReportStartsEachAttorneyOnANewPage) {
  AddFixture();
  Keys({console::kKeyEnter});
  ASSERT_TRUE(Run(P::ATTY_RPT_ALL));
  const std::string header =
      Header("Attorney Schedule", 33, kDateHeading, 1, nullptr);
  // ABC: 3/02 (C-200, with a second line), 3/20 (C-150), 4/10 (C-300);
  // then XYZ: 3/02 (C-100).
  const Case& c200 = kCases[2];
  const Case& c150 = kCases[3];
  const Case& c300 = kCases[0];
  const Case& c100 = kCases[1];
  const std::string want =
      "\r" + header + "\r" + DateLine(c200.shown_date) + DateLayoutCase(c200) +
      std::string(kBodyEnd) + DateLine(c150.shown_date) + DateLayoutCase(c150) +
      std::string(kBodyEnd) + DateLine(c300.shown_date) + DateLayoutCase(c300) +
      std::string(kBodyEnd) + std::string(kBodyEnd) +
      Footer(53 - (1 + 4 + 1 + 1 + 3 + 1 + 1 + 4 + 1 + 1)) + header + "\r" +
      DateLine(c100.shown_date) + DateLayoutCase(c100) + std::string(kBodyEnd) +
      std::string(kBodyEnd) + "\r" + Footer(53 - (1 + 3 + 1 + 1));
  EXPECT_EQ(Paper(), want);
}

// The layouts without groups, each with its remarks columns: the date
// stands on the case line.
TEST_F(ScheduleReportTest, CaseAndFileNumberReportsPrintTheDateOnTheCaseLine) {
  const struct {
    P procedure;
    bool range;
    std::string title;
    int title_column;
    std::string_view heading;
    const std::vector<int>* order;
    int label_column, memo_column;  // file number layout only
  } kReports[] = {
      {P::CASE_RPT_ALL, false, "Action Schedule by Case Number", 26,
       kCaseHeading, &kCaseOrder, 0, 0},
      {P::CASE_RPT, true, "Action Schedule by Case Number", 26, kCaseHeading,
       &kCaseOrder, 0, 0},
      {P::ACCT_RPT_ALL, false, "Action Schedule by Firm File Number", 24,
       kFileHeading, &kAcctOrder, 15, 24},
      {P::ACCT_RPT, true, "Action Schedule by Firm File Number", 24,
       kFileHeading, &kAcctOrder, 16, 25},
  };
  for (const auto& r : kReports) {
    SCOPED_TRACE(Procedure(r.procedure).name);
    TearDown();
    SetUp();
    AddFixture();
    if (r.range) {
      Range("03/01/2026", "03/31/2026");
    } else {
      Keys({console::kKeyEnter});
    }
    ASSERT_TRUE(Run(r.procedure));
    std::string want = "\r" + Header(r.title, r.title_column, r.heading, 2,
                                     r.range ? &kMarch : nullptr);
    int lines = 0;
    for (int record : *r.order) {
      const Case& c = kCases[record - 1];
      if (r.range && c.date == kApr10) continue;
      want += r.label_column == 0
                  ? CaseLayoutCase(c)
                  : FileLayoutCase(c, r.label_column, r.memo_column);
      lines += CaseBodyLines(c);
    }
    want += "\r" + Footer((r.range ? 52 : 53) - lines);
    EXPECT_EQ(Paper(), want);
  }
}

// Each report's header: the title of its row, the range line for the range
// reports, and its column heading.
TEST_F(ScheduleReportTest, EveryReportPrintsItsOwnHeader) {
  const struct {
    P procedure;
    std::string_view title;
    int column;
    std::string_view heading;
    int heading_column;
  } kHeaders[] = {
      {P::DATE_RPT_ALL, "Action Schedule", 34, kDateHeading, 1},
      {P::DATE_RPT, "Action Schedule", 34, kDateHeading, 1},
      {P::ATTY_RPT_ALL, "Attorney Schedule", 33, kDateHeading, 1},
      {P::ATTY_RPT, "Attorney Schedule", 33, kDateHeading, 1},
      {P::CASE_RPT_ALL, "Action Schedule by Case Number", 26, kCaseHeading, 2},
      {P::CASE_RPT, "Action Schedule by Case Number", 26, kCaseHeading, 2},
      {P::ACCT_RPT_ALL, "Action Schedule by Firm File Number", 24, kFileHeading,
       2},
      {P::ACCT_RPT, "Action Schedule by Firm File Number", 24, kFileHeading, 2},
  };
  for (const auto& h : kHeaders) {
    const std::string_view name = Procedure(h.procedure).name;
    SCOPED_TRACE(name);
    TearDown();
    SetUp();
    const bool range = name.find("_ALL") == std::string_view::npos;
    if (range) {
      Range("3/1/2026", "3/31/2026");
    } else {
      Keys({console::kKeyEnter});
    }
    ASSERT_TRUE(Run(h.procedure));
    const std::string header =
        Header(h.title, h.column, h.heading, h.heading_column,
               range ? &kMarch : nullptr);
    EXPECT_EQ(Paper().substr(0, header.size() + 1), "\r" + header);
  }
}

// A page holds 53 body lines in the all-cases reports and 52 in the range
// reports: 17 cases of one date (1 + 17 x 3 lines) fill 52, the 18th case
// goes to the next page.
TEST_F(ScheduleReportTest, PagesBreakAfterTheirLength) {
  for (const auto& [procedure, length] :
       {std::pair{P::DATE_RPT_ALL, 53}, std::pair{P::DATE_RPT, 52}}) {
    SCOPED_TRACE(length);
    TearDown();
    SetUp();
    std::vector<std::string> numbers;
    for (int i = 10; i < 28; ++i) numbers.push_back("N-" + std::to_string(i));
    std::vector<Case> cases;
    for (const std::string& no : numbers) {
      cases.push_back({no, "Caption", "Judge", "AA", "BBB", kMar02, "ABC", "F",
                       "memo", " 3/02/2026"});
      AddCase(cases.back());
    }
    if (procedure == P::DATE_RPT) {
      Range("03/01/2026", "03/31/2026");
    } else {
      Keys({console::kKeyEnter});
    }
    ASSERT_TRUE(Run(procedure));
    const std::string header =
        Header("Action Schedule", 34, kDateHeading, 1,
               procedure == P::DATE_RPT ? &kMarch : nullptr);
    std::string want = "\r" + header + DateLine(" 3/02/2026");
    for (int i = 0; i < 17; ++i) want += DateLayoutCase(cases[i]);
    want += Footer(length - 52) + header + DateLayoutCase(cases[17]) +
            std::string(kBodyEnd) + "\r" + Footer(length - 4);
    EXPECT_EQ(Paper(), want);
  }
}

// No case in the range: the header, the closing carriage return and the
// footer, and no date line (the record buffer then holds a case from outside
// the range, or nothing in an empty file).  A start after the end is such a
// range too.
TEST_F(ScheduleReportTest, RangeWithoutCasesPrintsOnlyHeaderAndFooter) {
  const struct {
    P procedure;
    bool empty_file;
    std::string_view start, end;
    std::pair<std::string_view, std::string_view> shown;
  } kRanges[] = {
      {P::DATE_RPT,
       false,
       "5/1/2026",
       "5/31/2026",
       {" 5/01/2026", " 5/31/2026"}},
      {P::DATE_RPT,
       false,
       "3/31/2026",
       "3/1/2026",
       {" 3/31/2026", " 3/01/2026"}},
      {P::DATE_RPT,
       true,
       "3/1/2026",
       "3/31/2026",
       {" 3/01/2026", " 3/31/2026"}},
      {P::ATTY_RPT,
       false,
       "3/31/2026",
       "3/1/2026",
       {" 3/31/2026", " 3/01/2026"}},
      {P::CASE_RPT,
       false,
       "3/31/2026",
       "3/1/2026",
       {" 3/31/2026", " 3/01/2026"}},
      {P::ACCT_RPT,
       false,
       "1/1/2027",
       "1/31/2027",
       {" 1/01/2027", " 1/31/2027"}},
  };
  for (const auto& r : kRanges) {
    SCOPED_TRACE(std::string(Procedure(r.procedure).name) + " " +
                 std::string(r.start) + ".." + std::string(r.end) +
                 (r.empty_file ? " empty file" : ""));
    TearDown();
    SetUp();
    if (!r.empty_file) AddFixture();
    Range(r.start, r.end);
    ASSERT_TRUE(Run(r.procedure));
    const std::string header =
        r.procedure == P::CASE_RPT ? Header("Action Schedule by Case Number",
                                            26, kCaseHeading, 2, &r.shown)
        : r.procedure == P::ACCT_RPT
            ? Header("Action Schedule by Firm File Number", 24, kFileHeading, 2,
                     &r.shown)
        : r.procedure == P::ATTY_RPT
            ? Header("Attorney Schedule", 33, kDateHeading, 1, &r.shown)
            : Header("Action Schedule", 34, kDateHeading, 1, &r.shown);
    EXPECT_EQ(Paper(), "\r" + header + "\r" + Footer(52));
  }
}

// An all-cases report of an empty file prints no date line either.
TEST_F(ScheduleReportTest, EmptyFilePrintsOnlyHeaderAndFooter) {
  for (P procedure : {P::DATE_RPT_ALL, P::ATTY_RPT_ALL}) {
    SCOPED_TRACE(Procedure(procedure).name);
    TearDown();
    SetUp();
    Keys({console::kKeyEnter});
    ASSERT_TRUE(Run(procedure));
    const std::string header =
        procedure == P::ATTY_RPT_ALL
            ? Header("Attorney Schedule", 33, kDateHeading, 1, nullptr)
            : Header("Action Schedule", 34, kDateHeading, 1, nullptr);
    EXPECT_EQ(Paper(), "\r" + header + "\r" + Footer(53));
  }
}

// Leaving DATE_SET with Esc or Ctrl-Esc still prints, for the range then
// held: before any range was entered both dates are 0, and only cases dated
// 0 would fall in it (none here: the header and the footer).
TEST_F(ScheduleReportTest, LeavingTheRangeScreenStillPrints) {
  for (KeyCode key : {console::kKeyEsc, console::kKeyCtrlEsc}) {
    SCOPED_TRACE(key);
    TearDown();
    SetUp();
    AddFixture();
    Globals().UPDATE_REQUEST.Set(kRequestChange);
    Keys({key});
    ASSERT_TRUE(Run(P::DATE_RPT));
    const std::pair<std::string_view, std::string_view> none = {kNoDate,
                                                                kNoDate};
    EXPECT_EQ(Paper(),
              "\r" + Header("Action Schedule", 34, kDateHeading, 1, &none) +
                  "\r" + Footer(52));
    EXPECT_EQ(UpdateRequest(), kRequestChange);
  }
}

// Ctrl-Esc typed while the report prints ends it at once with the footer;
// the case that was current before is read back.
TEST_F(ScheduleReportTest, CtrlEscWhilePrintingEndsTheReportWithItsFooter) {
  AddFixture();
  ASSERT_EQ(files::Get(CASES(), 3), 0);  // C-200
  // Write 1 is the plain report's CR, 2 the header, 3 the first date line,
  // 4 the first case.
  KeyTypingPrinter printer(&device_, 4, console::kKeyCtrlEsc);
  platform::SetPrinter(&printer);
  printer_ = &printer;
  Keys({console::kKeyEnter});
  ASSERT_TRUE(Run(P::DATE_RPT_ALL));
  const Case& first = kCases[kDateOrder[0] - 1];
  EXPECT_EQ(
      Paper(),
      "\r" + Header("Action Schedule", 34, kDateHeading, 1, nullptr) +
          DateLine(first.shown_date) +
          DateLayoutCase(first).substr(0, DateLayoutCase(first).size() - 3) +
          Footer(53 - 3));
  EXPECT_EQ(CurrentCaseNo(), Fit("C-200", kCaseNoLength));
  EXPECT_EQ(device_.keys_pending(), 0u);
}

// Other keys typed while printing are read and dropped: the report is the
// same as without them.
TEST_F(ScheduleReportTest, OtherKeysWhilePrintingAreDropped) {
  AddFixture();
  Keys({console::kKeyEnter});
  ASSERT_TRUE(Run(P::CASE_RPT_ALL));
  const std::string undisturbed = Paper();
  for (int writes : {3, 5}) {
    SCOPED_TRACE(writes);
    TearDown();
    SetUp();
    AddFixture();
    KeyTypingPrinter printer(&device_, writes, 'x');
    platform::SetPrinter(&printer);
    printer_ = &printer;
    Keys({console::kKeyEnter});
    ASSERT_TRUE(Run(P::CASE_RPT_ALL));
    EXPECT_EQ(Paper(), undisturbed);
    EXPECT_EQ(device_.keys_pending(), 0u);
  }
}

// The report leaves the record buffer as it found it: the current case is
// read back by record number; without one the report still ends normally.
TEST_F(ScheduleReportTest, RecordBufferIsRestoredAfterTheReport) {
  for (P procedure : {P::DATE_RPT_ALL, P::ATTY_RPT_ALL, P::ACCT_RPT_ALL}) {
    SCOPED_TRACE(Procedure(procedure).name);
    TearDown();
    SetUp();
    AddFixture();
    ASSERT_EQ(files::Get(CASES(), 4), 0);  // C-150
    Keys({console::kKeyEnter});
    ASSERT_TRUE(Run(procedure));
    EXPECT_EQ(CurrentCaseNo(), Fit("C-150", kCaseNoLength));
    EXPECT_EQ(files::Pointer(CASES()), 4u);
  }
  TearDown();
  SetUp();
  AddFixture();
  files::Close(CASES());
  ASSERT_EQ(files::Share(CASES()), 0);  // no current case
  Keys({console::kKeyEnter});
  ASSERT_TRUE(Run(P::DATE_RPT_ALL));
  EXPECT_EQ(Paper().substr(Paper().size() - kFooter.size()), kFooter);
}

// A printer that keeps what row 25 showed at every write.
class RowWatchingPrinter final : public platform::MemoryPrinter {
 public:
  explicit RowWatchingPrinter(const console::Console* console)
      : console_(console) {}
  platform::DosError Write(std::string_view bytes) override {
    rows.push_back(console_->screen().Text(25, 1, 80));
    return MemoryPrinter::Write(bytes);
  }
  std::vector<std::string> rows;

 private:
  const console::Console* console_;
};

std::string Centred80(std::string_view text) {
  const size_t left = (80 - text.size()) / 2;
  return std::string(left, ' ') + std::string(text) +
         std::string(80 - left - text.size(), ' ');
}

// Row 25 says that the report prints and how it ended; the end notice stays
// until the next key, which is then read as usual, and the row is given back.
TEST_F(ScheduleReportTest, BottomRowTellsThatTheReportPrintsAndHowItEnded) {
  const struct {
    P procedure;
    int pages;           // cases added: 18 of one date fill two pages
    KeyCode during;      // typed while printing (0: none)
    std::string ending;  // the end notice
  } kCases[] = {
      {P::DATE_RPT_ALL, 1, 0, "Report printed: 1 page"},
      {P::DATE_RPT_ALL, 2, 0, "Report printed: 2 pages"},
      {P::CASE_RPT_ALL, 1, console::kKeyCtrlEsc,
       "Report stopped: 1 page printed"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.ending);
    TearDown();
    SetUp();
    for (int i = 0; i < (c.pages == 2 ? 18 : 4); ++i) {
      AddCase({"N-" + std::to_string(i), "Caption", "Judge", "AA", "BBB",
               kMar02, "ABC", "F", "memo", " 3/02/2026"});
    }
    const std::string help = "F1 Help  Esc Leave";
    console_.WriteRun(
        0x0001 | 0x0100, 0x1E, 80, 1, 25,
        {reinterpret_cast<const uint8_t*>(help.c_str()), help.size() + 1});
    const std::string before = console_.screen().Text(25, 1, 80);
    RowWatchingPrinter printer(&console_);
    platform::SetPrinter(&printer);
    printer_ = &printer;
    if (c.during != 0) {
      Keys({console::kKeyEnter, c.during});
    } else {
      Keys({console::kKeyEnter});
    }
    ASSERT_TRUE(Run(c.procedure));
    ASSERT_FALSE(printer.rows.empty());
    for (const std::string& row : printer.rows) {
      EXPECT_EQ(row, Centred80(kPrintingText));
    }
    EXPECT_EQ(console_.screen().Text(25, 1, 80), Centred80(c.ending));
    EXPECT_EQ(Attr(25, 1), 0x70);
    // The next key goes to whoever reads it, and the row comes back.
    device_.PushCode(console::kKeyEsc);
    EXPECT_EQ(console_.ReadKey(), console::kKeyEsc);
    EXPECT_EQ(console_.screen().Text(25, 1, 80), before);
    EXPECT_EQ(Attr(25, 1), 0x1E);
    platform::SetPrinter(nullptr);
  }
}

// Answers every printer failure and counts the questions.
class CountingHandler final : public core::CriticalErrorHandler {
 public:
  explicit CountingHandler(core::CriticalAction answer) : answer_(answer) {}
  core::CriticalAction Decide(const core::CriticalError&) override {
    ++asked;
    return answer_;
  }
  int asked = 0;

 private:
  core::CriticalAction answer_;
};

// A printer that fails every write is asked about once per report (Fail, or
// Ignore and a failure again); the report then ends, the user is told on
// row 25, and the case that was current is read back.  The next report
// tries the printer again.
TEST_F(ScheduleReportTest, FailingPrinterIsAskedOnceAndEndsTheReport) {
  for (core::CriticalAction answer :
       {core::CriticalAction::kFail, core::CriticalAction::kIgnore}) {
    SCOPED_TRACE(static_cast<int>(answer));
    TearDown();
    SetUp();
    AddFixture();
    ASSERT_EQ(files::Get(CASES(), 3), 0);  // C-200
    CountingHandler handler(answer);
    core::SetCriticalErrorHandler(&handler);
    printer_->FailWrites(
        100000, {platform::kDosUnknownError, platform::kPrinterNotReady});
    Keys({console::kKeyEnter});
    ASSERT_TRUE(Run(P::DATE_RPT_ALL));
    EXPECT_EQ(handler.asked, 1);
    EXPECT_EQ(printer_->write_calls(), answer == core::CriticalAction::kFail
                                           ? 1
                                           : 2);  // the CR, then the header
    EXPECT_EQ(console_.screen().Text(25, 1, 80),
              Centred80("Report not finished: the printer failed"));
    EXPECT_EQ(CurrentCaseNo(), Fit("C-200", kCaseNoLength));

    printer_->FailWrites(0, {});
    Keys({console::kKeyEnter});
    ASSERT_TRUE(Run(P::DATE_RPT_ALL));
    EXPECT_EQ(handler.asked, 1);
    EXPECT_NE(Paper().find("TALDO Case Management"), std::string::npos);
    core::SetCriticalErrorHandler(nullptr);
  }
}

// A printer that fails chosen calls: writes (or job ends) numbered from 1,
// `times` calls in a row from the `at`th.  A retry is another call.
class FaultyPrinter final : public platform::MemoryPrinter {
 public:
  FaultyPrinter(int write_at, int end_at, int times)
      : write_at_(write_at), end_at_(end_at), times_(times) {}
  platform::DosError Write(std::string_view bytes) override {
    if (Fails(++writes_, write_at_)) return kFailure;
    return MemoryPrinter::Write(bytes);
  }
  platform::DosError EndJob() override {
    if (Fails(++ends_, end_at_)) return kFailure;
    return MemoryPrinter::EndJob();
  }

 private:
  static constexpr platform::DosError kFailure{
      platform::kDosUnknownError, platform::kPrinterGeneralFailure};
  bool Fails(int call, int at) const {
    return at > 0 && call >= at && call < at + times_;
  }
  int write_at_, end_at_, times_;
  int writes_ = 0, ends_ = 0;
};

// Answers printer failures from a list, Fail when it runs out.
class AnsweringHandler final : public core::CriticalErrorHandler {
 public:
  explicit AnsweringHandler(std::vector<core::CriticalAction> answers)
      : answers_(std::move(answers)) {}
  core::CriticalAction Decide(const core::CriticalError&) override {
    return asked_ < answers_.size() ? answers_[asked_++]
                                    : core::CriticalAction::kFail;
  }
  size_t asked() const { return asked_; }

 private:
  std::vector<core::CriticalAction> answers_;
  size_t asked_ = 0;
};

// A report is called printed only when all of it reached the printer: a
// line or a job the printer did not take leaves it "not finished", whether
// the answer was Ignore or Fail, or Retry until one of them.  A retry that
// gets it there leaves it printed.
TEST_F(ScheduleReportTest, ReportThatMissedThePrinterIsNeverCalledPrinted) {
  using A = core::CriticalAction;
  const std::string kNotFinished = "Report not finished: the printer failed";
  const std::string kPrinted = "Report printed: 1 page";
  const struct {
    const char* name;
    int write_at;  // 1 the plain report's CR, 2 the header, 3 a date line
    int end_at;    // 1 the CR's job, 2 the report's job
    int times;
    std::vector<A> answers;
    std::string ending;
  } kCases[] = {
      {"line ignored", 3, 0, 1, {A::kIgnore}, kNotFinished},
      {"line retried", 3, 0, 1, {A::kRetry}, kPrinted},
      {"carriage return ignored", 1, 0, 1, {A::kIgnore}, kNotFinished},
      {"job ignored", 0, 2, 1, {A::kIgnore}, kNotFinished},
      {"job failed", 0, 2, 1, {A::kFail}, kNotFinished},
      {"job retried", 0, 2, 1, {A::kRetry}, kPrinted},
      {"job retried, then ignored",
       0,
       2,
       2,
       {A::kRetry, A::kIgnore},
       kNotFinished},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    AddFixture();
    FaultyPrinter printer(c.write_at, c.end_at, c.times);
    platform::SetPrinter(&printer);
    printer_ = &printer;
    AnsweringHandler handler(c.answers);
    core::SetCriticalErrorHandler(&handler);
    Keys({console::kKeyEnter});
    ASSERT_TRUE(Run(P::DATE_RPT_ALL));
    core::SetCriticalErrorHandler(nullptr);
    EXPECT_EQ(handler.asked(), c.answers.size());
    EXPECT_EQ(console_.screen().Text(25, 1, 80), Centred80(c.ending));
    platform::SetPrinter(nullptr);
  }
}

// A printer that takes nothing once `pages` form feeds went through (a FIFO
// without a reader, a device whose buffer is full): the write waits for it
// as the real printers do, Ctrl-Esc is typed during the wait, and every
// slice of the wait moves the clock on by about a third of a second.
class StuckPrinter final : public platform::MemoryPrinter {
 public:
  StuckPrinter(console::VirtualDevice* device, platform::FakeClock* clock,
               int pages)
      : device_(device), clock_(clock), pages_(pages) {}
  platform::DosError Write(std::string_view bytes) override {
    if (std::count(output().begin(), output().end(), '\f') < pages_) {
      return MemoryPrinter::Write(bytes);
    }
    ++waits;
    device_->PushCode(console::kKeyCtrlEsc);
    platform::PrinterWait wait;
    for (;;) {
      if (wait.Stopped()) return platform::PrinterStoppedError();
      if (wait.Expired()) {
        return {platform::kDosUnknownError, platform::kPrinterNotReady};
      }
      clock_->AdvanceTicks(6);
      wait.Pause(-1, 0);
    }
  }
  int waits = 0;

 private:
  console::VirtualDevice* device_;
  platform::FakeClock* clock_;
  int pages_;
};

// Ctrl-Esc typed while the printer is waited for stops the report as it
// does while it prints: no prompt about the printer, and row 25 tells how
// many pages reached the printer.  The rest, footer included, is dropped,
// and the case that was current is read back.
TEST_F(ScheduleReportTest, CtrlEscWhileThePrinterIsWaitedForStopsTheReport) {
  const struct {
    int pages;  // taken before the printer stops taking anything
    std::string ending;
  } kCases[] = {
      {0, "Report stopped: 0 pages printed"},
      {1, "Report stopped: 1 page printed"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.ending);
    TearDown();
    SetUp();
    // 18 cases of one date fill two pages.
    for (int i = 0; i < 18; ++i) {
      AddCase({"N-" + std::to_string(i), "Caption", "Judge", "AA", "BBB",
               kMar02, "ABC", "F", "memo", " 3/02/2026"});
    }
    ASSERT_EQ(files::Get(CASES(), 3), 0);  // N-2
    StuckPrinter printer(&device_, &clock_, c.pages);
    platform::SetPrinter(&printer);
    printer_ = &printer;
    CountingHandler handler(core::CriticalAction::kFail);
    core::SetCriticalErrorHandler(&handler);
    Keys({console::kKeyEnter});
    ASSERT_TRUE(Run(P::DATE_RPT_ALL));
    core::SetCriticalErrorHandler(nullptr);
    EXPECT_EQ(printer.waits, 1);
    EXPECT_EQ(handler.asked, 0);
    EXPECT_EQ(console_.screen().Text(25, 1, 80), Centred80(c.ending));
    EXPECT_EQ(std::count(Paper().begin(), Paper().end(), '\f'), c.pages);
    EXPECT_EQ(CurrentCaseNo(), Fit("N-2", kCaseNoLength));
    EXPECT_EQ(device_.keys_pending(), 0u);
    platform::SetPrinter(nullptr);
  }
}

}  // namespace
}  // namespace taldo::app
