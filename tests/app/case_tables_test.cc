// The five case tables on the virtual console over a CASES file set in a
// fresh folder: their pages in key order, scrolling and paging, the
// locator with its pause, DATE_TBL's one date, and the calls of the case
// form (a stand-in form here, called through the procedure table's
// machinery like the real one).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/case_form.h"
#include "app/case_table.h"
#include "app/case_table_layout.h"
#include "app/cases_file.h"
#include "app/create_file.h"
#include "app/globals.h"
#include "app/page_list.h"
#include "runtime/core/standard_date.h"
#include "runtime/core/string_functions.h"
#include "runtime/files/statements.h"
#include "runtime/platform/open_file_table.h"
#include "runtime/screen/accept.h"
#include "tests/app/procedure_script.h"

namespace taldo::app {
namespace {

using console::KeyCode;
using P = ProcedureIndex;

// A clock whose time of day moves only when the program sleeps on it, so a
// test can tell how long the locator paused.
class PauseClock final : public platform::Clock {
 public:
  uint64_t Ticks() override { return ms_ * 182065 / 10000000; }
  platform::LocalDateTime Now() override {
    const uint64_t hundredths = (start_ + ms_ / 10) % 8640000;
    platform::LocalDateTime now;
    now.year = 2026;
    now.hour = static_cast<int>(hundredths / 360000);
    now.minute = static_cast<int>(hundredths / 6000 % 60);
    now.second = static_cast<int>(hundredths / 100 % 60);
    now.hundredths = static_cast<int>(hundredths % 100);
    return now;
  }
  void SleepMs(int ms) override { ms_ += static_cast<uint64_t>(ms); }
  uint64_t ms() const { return ms_; }
  // The time of day at ms() == 0, in hundredths after midnight.
  void set_start(uint64_t hundredths) { start_ = hundredths; }

 private:
  uint64_t start_ = 3600000;  // 10:00
  uint64_t ms_ = 0;
};

// The stand-in form: counts its calls, notes the request and the date in
// the record buffer, and runs the test's action.
struct FormLog {
  std::vector<int> requests;
  std::vector<int32_t> dates;
  std::function<void()> action;
};
FormLog* form_log = nullptr;

void StandInForm() {
  form_log->requests.push_back(Globals().UPDATE_REQUEST.value());
  form_log->dates.push_back(CasesFields().date.value());
  if (form_log->action) form_log->action();
}

struct Case {
  std::string case_no, caption, atty, acct;
  int32_t date;
  uint32_t record;
};

constexpr int kCaseCount = 30;
const char* const kCaptions[] = {"adams", "Baker",  "carter", "Davis", "Evans",
                                 "Smith", "smythe", "Taylor", "Young", "Zeta"};

std::string Upper(std::string s, size_t width) {
  s.resize(std::max(s.size(), width), ' ');
  for (char& c : s) c = static_cast<char>(std::toupper(c));
  return s;
}

class CaseTablesTest : public ProcedureScriptTest {
 protected:
  void SetUp() override {
    ProcedureScriptTest::SetUp();
    platform::SetClock(&pause_clock_);
    folder_ = std::make_unique<WorkFolder>("case_tables");
    ASSERT_TRUE(folder_->ok());
    ASSERT_EQ(CreateFile(CASES()), 0);
    form_entry_ = Procedure(P::CASE_FORM);
    form_entry_.code = &StandInForm;
    form_log = &form_;
    SetCaseFormForTest(&form_entry_);
  }
  void TearDown() override {
    SetCaseFormForTest(nullptr);
    form_log = nullptr;
    files::Close(other_);
    files::Close(CASES());
    folder_.reset();
    ProcedureScriptTest::TearDown();
  }

  static Case MakeCase(int i) {
    Case c;
    c.case_no = "C-" + std::to_string(100 + (i * 7) % 31);
    c.caption = kCaptions[i % 10];
    c.atty = "AT" + std::to_string(i % 4);
    c.acct = "F-" + std::to_string(500 - i);
    c.date = core::StandardDate(3, 1 + i % 5, 2026);
    return c;
  }
  static void AddCase(Case* c) {
    CasesFields cas;
    cas.Clear(core::ClearMode::kBlank);
    cas.case_no.Set(c->case_no);
    cas.caption.Set(c->caption);
    cas.atty.Set(c->atty);
    cas.acct.Set(c->acct);
    cas.date.Set(c->date);
    cas.judge.Set("Judge");
    cas.status.Set("OPN");
    ASSERT_EQ(files::Add(CASES()), 0);
    c->record = files::Pointer(CASES());
  }
  void LoadCases() {
    for (int i = 1; i <= kCaseCount; ++i) {
      cases_.push_back(MakeCase(i));
      AddCase(&cases_.back());
    }
  }

  // The cases' numbers in the order of `layout`'s key.
  std::vector<std::string> Order(const TableLayout& layout) const {
    auto sort_key = [&](const Case& c) {
      char date[12];
      std::snprintf(date, sizeof date, "%08d", c.date);
      char record[12];
      std::snprintf(record, sizeof record, "%08u", c.record);
      switch (layout.key) {
        case kCaptionKey:
          return Upper(c.caption, 15) + date + record;
        case kAttyKey:
          return Upper(c.atty, 3) + date + Upper(c.caption, 15) + record;
        case kAcctKey:
          return Upper(c.acct, 13) + date + record;
        case kDateKey:
          return date + Upper(c.case_no, 12) + record;
        default:
          return Upper(c.case_no, 12) + date + record;
      }
    };
    std::vector<Case> sorted = cases_;
    std::sort(sorted.begin(), sorted.end(), [&](const Case& a, const Case& b) {
      return sort_key(a) < sort_key(b);
    });
    std::vector<std::string> numbers;
    for (const Case& c : sorted) numbers.push_back(c.case_no);
    return numbers;
  }
  static std::vector<std::string> Slice(const std::vector<std::string>& v,
                                        size_t from, size_t count) {
    return std::vector<std::string>(
        v.begin() + static_cast<long>(std::min(from, v.size())),
        v.begin() + static_cast<long>(std::min(from + count, v.size())));
  }

  // The case numbers on the page rows, up to the first blank row.
  std::vector<std::string> Shown() const {
    std::vector<std::string> shown;
    for (int r = 0; r < kPageRows; ++r) {
      std::string s = Text(kFirstPageRow + r, 11, 12);
      while (!s.empty() && s.back() == ' ') s.pop_back();
      if (s.empty()) break;
      shown.push_back(s);
    }
    return shown;
  }
  // The page row (1..11) under the bar, 0 when none.
  int BarRow() const {
    for (int r = 1; r <= kPageRows; ++r) {
      if (Attr(kFirstPageRow + r - 1, kBarColumn) == kTableBarColour &&
          Attr(kFirstPageRow + r - 1, kBarColumn + kAreaColumns - 1) ==
              kTableBarColour) {
        return r;
      }
    }
    return 0;
  }
  void Type(const std::string& text) {
    std::vector<KeyCode> keys;
    for (char c : text) keys.push_back(static_cast<uint8_t>(c));
    Keys(keys);
  }
  void Leave() { Keys({console::kKeyCtrlEsc}); }

  // Shares the file set with a second station (other_), as on a network.
  void ShareWithOtherStation() {
    ASSERT_EQ(files::Close(CASES()), 0);
    ASSERT_EQ(files::Share(CASES()), 0);
    ASSERT_EQ(files::Share(other_), 0);
  }
  // The other station deletes the case numbered `case_no` (gone from
  // cases_ as well).
  void OtherDeletes(const std::string& case_no) {
    for (auto c = cases_.begin(); c != cases_.end(); ++c) {
      if (c->case_no != case_no) continue;
      ASSERT_EQ(files::Get(other_, c->record), 0);
      ASSERT_EQ(files::Delete(other_), 0);
      cases_.erase(c);
      return;
    }
    FAIL() << case_no;
  }
  // The record number of the case numbered `case_no`.
  uint32_t RecordOf(const std::string& case_no) const {
    for (const Case& c : cases_) {
      if (c.case_no == case_no) return c.record;
    }
    ADD_FAILURE() << case_no;
    return 0;
  }
  // The other station adds `c` (to cases_ as well), as AddCase does here.
  void OtherAdds(Case* c) {
    files::RecordFile& here = CASES();
    const std::vector<uint8_t> kept(here.record(),
                                    here.record() + kCasesRecordLength);
    const std::vector<uint8_t> kept_memo = here.memo();
    CasesFields cas;
    cas.Clear(core::ClearMode::kBlank);
    cas.case_no.Set(c->case_no);
    cas.caption.Set(c->caption);
    cas.atty.Set(c->atty);
    cas.acct.Set(c->acct);
    cas.date.Set(c->date);
    cas.judge.Set("Judge");
    cas.status.Set("OPN");
    std::copy(here.record(), here.record() + kCasesRecordLength,
              other_.record());
    std::copy(kept.begin(), kept.end(), here.record());
    here.memo() = kept_memo;
    ASSERT_EQ(files::Add(other_), 0);
    c->record = files::Pointer(other_);
    cases_.push_back(*c);
  }
  // The case numbered `case_no`, deleted here (as the form would).
  void DeleteHere(const std::string& case_no) {
    for (auto c = cases_.begin(); c != cases_.end(); ++c) {
      if (c->case_no != case_no) continue;
      ASSERT_EQ(files::Get(CASES(), c->record), 0);
      ASSERT_EQ(files::Delete(CASES()), 0);
      cases_.erase(c);
      return;
    }
    FAIL() << case_no;
  }

  PauseClock pause_clock_;
  std::unique_ptr<WorkFolder> folder_;
  core::ProcedureEntry form_entry_;
  FormLog form_;
  std::vector<Case> cases_;
  platform::OpenFileTable other_files_;
  files::RecordFile other_{&CasesDeclaration(), &other_files_};
};

const TableLayout& Layout(P procedure) {
  return *FindCaseTableLayout(procedure);
}

TEST_F(CaseTablesTest, EveryTableShowsItsFirstPageInItsKeyOrder) {
  LoadCases();
  for (const TableLayout& layout : CaseTableLayouts()) {
    if (layout.one_date) continue;
    SCOPED_TRACE(Procedure(layout.procedure).name);
    Probe([&] {
      EXPECT_EQ(Shown(), Slice(Order(layout), 0, kPageRows));
      EXPECT_EQ(BarRow(), 1);
      for (const TableTitle& t : layout.titles) {
        EXPECT_EQ(Text(kTitleRow, t.column, static_cast<int>(t.text.size())),
                  t.text);
      }
      EXPECT_EQ(Text(kLocatorRow, layout.locator_prompt_column, 8), "Locate: ");
      EXPECT_EQ(Attr(kLocatorRow, layout.locator_column), kLocatorTextColour);
      EXPECT_EQ(Text(7, 11, 6), "CASE #");
      EXPECT_EQ(Text(22, 21, 9), "Ins = Add");
      EXPECT_EQ(Attr(7, 5), kTableAreaColour);
      EXPECT_EQ(Ch(1, 1), 0xC9);
      EXPECT_EQ(Ch(6, 3), 0xC9);
      // Every column of the row, with the judge and status.
      EXPECT_EQ(Text(kFirstPageRow, 40, 10), "Judge     ");
      EXPECT_EQ(Text(kFirstPageRow, 51, 3), "OPN");
    });
    Keys({console::kKeyEsc});  // back through the locator fields and out
    EXPECT_TRUE(Run(layout.procedure));
    EXPECT_EQ(screen::OpenScreenCount(), 0);
  }
}

TEST_F(CaseTablesTest, DateTableShowsOnlyTheChosenDateAndAddsOnIt) {
  LoadCases();
  const TableLayout& layout = Layout(P::DATE_TBL);
  const int32_t day3 = core::StandardDate(3, 3, 2026);
  std::vector<std::string> expected;
  for (const std::string& n : Order(layout)) {
    for (const Case& c : cases_) {
      if (c.case_no == n && c.date == day3) expected.push_back(n);
    }
  }
  ASSERT_EQ(expected.size(), 6u);
  Probe([&] {
    EXPECT_EQ(Text(kLocatorRow, 27, 19), "Schedule for Date: ");
    EXPECT_TRUE(Shown().empty());
  });
  Type("03032026");
  Keys({console::kKeyEnter});
  Probe([&] {
    EXPECT_EQ(Text(kLocatorRow, 46, 10), " 3/03/2026");
    EXPECT_EQ(Shown(), expected);
    EXPECT_EQ(BarRow(), 1);
  });
  // Paging stays within the date.
  Keys({console::kKeyCtrlPgDn});
  Probe([&] {
    EXPECT_EQ(Shown(), expected);
    EXPECT_EQ(BarRow(), 6);
  });
  Keys({console::kKeyIns});
  Probe([&] {
    ASSERT_EQ(form_.requests, std::vector<int>{kRequestAdd});
    EXPECT_EQ(form_.dates, std::vector<int32_t>{day3});
  });
  Leave();
  EXPECT_TRUE(Run(P::DATE_TBL));
}

// A case moved to another date leaves the page of the chosen date empty:
// the form opens to add on that date, and leaving it goes back to the date.
TEST_F(CaseTablesTest, DateTableWithoutCasesOfTheDateOffersToAddOne) {
  Case only = MakeCase(1);
  AddCase(&only);
  const int32_t other = core::StandardDate(4, 1, 2026);
  form_.action = [&] {
    if (Globals().UPDATE_REQUEST.value() != kRequestChange) return;
    CasesFields().date.Set(other);
    ASSERT_EQ(files::Put(CASES()), 0);
    Globals().UPDATE_REQUEST.Set(kRequestNone);
  };
  Type("03022026");
  Keys({console::kKeyEnter});
  Probe([&] { EXPECT_EQ(Shown(), std::vector<std::string>{only.case_no}); });
  Keys({console::kKeyEnter});
  Probe([&] {
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(form_.requests, (std::vector<int>{kRequestChange, kRequestAdd}));
    EXPECT_EQ(form_.dates.back(), only.date);
    EXPECT_EQ(screen::OpenScreenCount(), 1);  // waiting in the date field
  });
  Keys({console::kKeyEsc});
  EXPECT_TRUE(Run(P::DATE_TBL));
  EXPECT_EQ(screen::OpenScreenCount(), 0);
}

TEST_F(CaseTablesTest, DownOnTheLastRowScrollsOneRowAndStopsAtTheEnd) {
  LoadCases();
  const std::vector<std::string> order = Order(Layout(P::CASE_TBL));
  Keys(std::vector<KeyCode>(kPageRows - 1, console::kKeyDown));
  Probe([&] { EXPECT_EQ(BarRow(), kPageRows); });
  Keys({console::kKeyDown});
  Probe([&] {
    EXPECT_EQ(Shown(), Slice(order, 1, kPageRows));
    EXPECT_EQ(Text(19, 11, 12).substr(0, order[11].size()), order[11]);
    EXPECT_EQ(BarRow(), kPageRows);
  });
  Keys({console::kKeyCtrlPgDn, console::kKeyDown});
  Probe([&] {
    EXPECT_EQ(Shown(), Slice(order, kCaseCount - kPageRows, kPageRows));
    EXPECT_EQ(BarRow(), kPageRows);
  });
  Leave();
  EXPECT_TRUE(Run(P::CASE_TBL));
}

// A short page keeps its rows where they are when a case added after it
// (by another station) comes in with Down: the screen and the page list
// stay alike.
TEST_F(CaseTablesTest, DownOnAShortPageShowsACaseAddedAfterIt) {
  for (int i = 1; i <= 4; ++i) {
    cases_.push_back(MakeCase(i));
    AddCase(&cases_.back());
  }
  Keys({console::kKeyDown, console::kKeyDown, console::kKeyDown});
  Probe([&] {
    EXPECT_EQ(BarRow(), 4);
    Case late = MakeCase(5);
    late.case_no = "C-999";
    AddCase(&late);
    cases_.push_back(late);
  });
  Keys({console::kKeyDown});  // over the empty rows: Down on row 11
  Probe([&] { EXPECT_EQ(Shown(), Order(Layout(P::CASE_TBL))); });
  Leave();
  EXPECT_TRUE(Run(P::CASE_TBL));
}

TEST_F(CaseTablesTest, UpOnTheFirstRowScrollsBackAndStopsAtTheStart) {
  LoadCases();
  const std::vector<std::string> order = Order(Layout(P::ACCT_TBL));
  Keys({console::kKeyCtrlPgDn});
  Keys(std::vector<KeyCode>(kPageRows - 1, console::kKeyUp));
  Probe([&] { EXPECT_EQ(BarRow(), 1); });
  Keys({console::kKeyUp});
  Probe([&] {
    EXPECT_EQ(Shown(), Slice(order, kCaseCount - kPageRows - 1, kPageRows));
    EXPECT_EQ(BarRow(), 1);
  });
  Keys({console::kKeyCtrlPgUp, console::kKeyUp});
  Probe([&] {
    EXPECT_EQ(Shown(), Slice(order, 0, kPageRows));
    EXPECT_EQ(BarRow(), 1);
  });
  Leave();
  EXPECT_TRUE(Run(P::ACCT_TBL));
}

TEST_F(CaseTablesTest, PageKeysMoveByPagesAndToTheEnds) {
  LoadCases();
  const std::vector<std::string> order = Order(Layout(P::ATTY_TBL));
  const int last_page = kCaseCount - kPageRows;
  const struct {
    std::vector<KeyCode> keys;
    int first;  // index in the order of the top row
    int bar;
  } kSteps[] = {
      {{console::kKeyPgDn}, kPageRows, 1},
      // Fewer than a page left: the last full page.
      {{console::kKeyPgDn}, last_page, 1},
      {{console::kKeyPgUp}, last_page - kPageRows, 1},
      {{console::kKeyCtrlPgUp}, 0, 1},
      // The first page already: PgUp changes nothing.
      {{console::kKeyPgUp}, 0, 1},
      {{console::kKeyDown, console::kKeyDown, console::kKeyCtrlPgDn},
       last_page,
       kPageRows},
      {{console::kKeyPgDn}, last_page, kPageRows},
      {{console::kKeyCtrlPgUp}, 0, 1},
  };
  for (const auto& step : kSteps) {
    Keys(step.keys);
    Probe([&] {
      SCOPED_TRACE("keys ending " + std::to_string(step.keys.back()));
      EXPECT_EQ(Shown(),
                Slice(order, static_cast<size_t>(step.first), kPageRows));
      EXPECT_EQ(BarRow(), step.bar);
    });
  }
  Leave();
  EXPECT_TRUE(Run(P::ATTY_TBL));
}

// Where the first caption not less than a text (case-insensitive) stands in
// the caption order.
size_t FirstNotLess(const std::vector<Case>& cases,
                    const std::vector<std::string>& order,
                    const std::string& text) {
  for (size_t i = 0; i < order.size(); ++i) {
    for (const Case& c : cases) {
      if (c.case_no == order[i] && Upper(c.caption, 15) >= Upper(text, 15)) {
        return i;
      }
    }
  }
  return order.size();
}

TEST_F(CaseTablesTest, LocatorSearchesOnceWhenTypingPauses) {
  LoadCases();
  const TableLayout& layout = Layout(P::CAPTION_TBL);
  const std::vector<std::string> order = Order(layout);
  uint64_t typed_at = 0;
  Probe([&] { typed_at = pause_clock_.ms(); });
  Type("sm");
  Probe([&] {
    const size_t at = FirstNotLess(cases_, order, "SM");
    EXPECT_EQ(Shown(), Slice(order, at, kPageRows));
    EXPECT_EQ(Text(kFirstPageRow, 24, 5), "Smith");
    EXPECT_EQ(BarRow(), 1);
    EXPECT_EQ(Text(kLocatorRow, layout.locator_column, 3), "sm ");
    // One pause: the first letter found the second waiting.
    const uint64_t paused = pause_clock_.ms() - typed_at;
    EXPECT_GT(paused, 10u * kLocatorPause);
    EXPECT_LT(paused, 20u * kLocatorPause);
  });
  Leave();
  EXPECT_TRUE(Run(P::CAPTION_TBL));
}

TEST_F(CaseTablesTest, LocatorPauseEndsWhenMidnightFallsInIt) {
  LoadCases();
  pause_clock_.set_start(8640000 - 20);  // 23:59:59.80
  Type("sm");
  Probe([&] {
    EXPECT_EQ(Text(kFirstPageRow, 24, 5), "Smith");
    EXPECT_LT(pause_clock_.ms(), 20u * kLocatorPause);
  });
  Leave();
  EXPECT_TRUE(Run(P::CAPTION_TBL));
}

TEST_F(CaseTablesTest, LocatorIgnoresASixteenthCharacterAndBackspaceSearches) {
  LoadCases();
  const TableLayout& layout = Layout(P::CAPTION_TBL);
  const std::vector<std::string> order = Order(layout);
  Type("smythezzzzzzzzzY");  // 16 characters
  Probe([&] {
    EXPECT_EQ(Text(kLocatorRow, layout.locator_column, 16), "smythezzzzzzzzz ");
    EXPECT_EQ(Text(kFirstPageRow, 24, 6), "Taylor");
  });
  Keys(std::vector<KeyCode>(9, console::kKeyBackspace));
  Probe([&] {
    EXPECT_EQ(Text(kLocatorRow, layout.locator_column, 7), "smythe ");
    EXPECT_EQ(Shown(),
              Slice(order, FirstNotLess(cases_, order, "smythe"), kPageRows));
    EXPECT_EQ(Text(kFirstPageRow, 24, 6), "smythe");
  });
  Leave();
  EXPECT_TRUE(Run(P::CAPTION_TBL));
}

TEST_F(CaseTablesTest, NonCharacterKeyResetsTheLocator) {
  LoadCases();
  const TableLayout& layout = Layout(P::CAPTION_TBL);
  const std::vector<std::string> order = Order(layout);
  Type("sm");
  Keys({console::kKeyPgDn});
  Probe([&] {
    EXPECT_EQ(Text(kLocatorRow, layout.locator_column, 15),
              std::string(15, ' '));
  });
  Type("d");
  Probe([&] {
    EXPECT_EQ(Text(kLocatorRow, layout.locator_column, 2), "d ");
    EXPECT_EQ(Shown(),
              Slice(order, FirstNotLess(cases_, order, "D"), kPageRows));
  });
  Leave();
  EXPECT_TRUE(Run(P::CAPTION_TBL));
}

TEST_F(CaseTablesTest, ValuesBeyondEitherEndShowTheFirstOrTheLastCase) {
  LoadCases();
  const std::vector<std::string> order = Order(Layout(P::CASE_TBL));
  Type("zz");
  Probe([&] {
    EXPECT_EQ(Shown(), std::vector<std::string>{order.back()});
    EXPECT_EQ(BarRow(), 1);
  });
  Keys({console::kKeyBackspace, console::kKeyBackspace, '0'});
  Probe([&] {
    EXPECT_EQ(Shown(), Slice(order, 0, kPageRows));
    EXPECT_EQ(BarRow(), 1);
  });
  Leave();
  EXPECT_TRUE(Run(P::CASE_TBL));
}

// The case read last (here by the scroll) leaves its date in the record
// buffer; a case number typed in full still finds that case's first action.
TEST_F(CaseTablesTest, LocatorFindsTheFirstActionOfAValueTypedInFull) {
  for (int i = 0; i < 14; ++i) {
    Case c = MakeCase(i);
    c.case_no = i < 2 ? "A-1" : "B-" + std::to_string(10 + i);
    c.date = core::StandardDate(1 + (i == 0 ? 0 : 5), 1, 2026);
    AddCase(&c);
    cases_.push_back(c);
  }
  Keys(std::vector<KeyCode>(kPageRows, console::kKeyDown));
  Probe([&] { EXPECT_EQ(Text(kFirstPageRow, 11, 3), "A-1"); });
  Type("a-1");
  Probe([&] {
    EXPECT_EQ(Shown(), Slice(Order(Layout(P::CASE_TBL)), 0, kPageRows));
    EXPECT_EQ(BarRow(), 1);
  });
  Leave();
  EXPECT_TRUE(Run(P::CASE_TBL));
}

TEST_F(CaseTablesTest, EmptyFileOpensTheFormToAddAndClosesWhenNothingAdded) {
  for (const TableLayout& layout : CaseTableLayouts()) {
    if (layout.one_date) continue;
    SCOPED_TRACE(Procedure(layout.procedure).name);
    form_.requests.clear();
    Globals().UPDATE_REQUEST.Set(kRequestChange);
    EXPECT_TRUE(Run(layout.procedure));
    EXPECT_EQ(form_.requests, std::vector<int>{kRequestAdd});
    EXPECT_EQ(screen::OpenScreenCount(), 0);
  }
}

TEST_F(CaseTablesTest, CaseAddedToAnEmptyFileStandsOnTopUnderTheBar) {
  Case added = MakeCase(3);
  form_.action = [&] {
    AddCase(&added);
    Globals().UPDATE_REQUEST.Set(kRequestNone);
  };
  Probe([&] {
    EXPECT_EQ(Shown(), std::vector<std::string>{added.case_no});
    EXPECT_EQ(BarRow(), 1);
    EXPECT_EQ(UpdateRequest(), 0);  // as the table was called
  });
  Leave();
  EXPECT_TRUE(Run(P::CASE_TBL));
  EXPECT_EQ(form_.requests, std::vector<int>{kRequestAdd});
}

// Ins, Enter and Del call the form with the case in the record buffer; what
// the form wrote decides the page shown next.
TEST_F(CaseTablesTest, FormWritesReloadThePageFromTheCase) {
  LoadCases();
  const std::vector<std::string> order = Order(Layout(P::CASE_TBL));
  std::vector<std::string> seen;
  form_.action = [&] {
    CasesFields cas;
    std::string n(cas.case_no.value());
    seen.push_back(n.substr(0, n.find(' ')));
    const int request = Globals().UPDATE_REQUEST.value();
    if (request == kRequestChange) {
      cas.case_no.Set("C-999");
      ASSERT_EQ(files::Put(CASES()), 0);
    } else if (request == kRequestDelete) {
      ASSERT_EQ(files::Delete(CASES()), 0);
    } else {
      Case added = MakeCase(1);
      added.case_no = "C-000";
      AddCase(&added);
    }
    Globals().UPDATE_REQUEST.Set(kRequestNone);
  };
  Globals().UPDATE_REQUEST.Set(7);
  // Ctrl-Enter (as Enter) on row 3: the changed case now sorts last and
  // starts the page.
  Keys({console::kKeyDown, console::kKeyDown, console::kKeyCtrlEnter});
  Probe([&] {
    ASSERT_EQ(seen, std::vector<std::string>{order[2]});
    EXPECT_EQ(Shown(), std::vector<std::string>{"C-999"});
    EXPECT_EQ(BarRow(), 1);
    EXPECT_EQ(UpdateRequest(), 7);
  });
  // Del on row 2 of the first page: the page is read again from its top row
  // and the bar stays on row 2.
  Keys({console::kKeyCtrlPgUp, console::kKeyDown, console::kKeyDel});
  Probe([&] {
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], order[1]);
    std::vector<std::string> rest = order;
    rest.erase(rest.begin() + 2);  // changed
    rest.erase(rest.begin() + 1);  // deleted
    EXPECT_EQ(Shown(), Slice(rest, 0, kPageRows));
    EXPECT_EQ(BarRow(), 2);
  });
  // Ins: the case added starts the page.
  Keys({console::kKeyIns});
  Probe([&] {
    EXPECT_EQ(Shown().front(), "C-000");
    EXPECT_EQ(BarRow(), 1);
    EXPECT_EQ(UpdateRequest(), 7);
  });
  Leave();
  EXPECT_TRUE(Run(P::CASE_TBL));
  EXPECT_EQ(form_.requests,
            (std::vector<int>{kRequestChange, kRequestDelete, kRequestAdd}));
}

// Enter or Del on a row whose case another station deleted (and perhaps
// re-used its record for another case) opens no form: the table says the
// case was deleted, and the page closes up with the bar on the case that
// followed it.  The message stays until the next key.
TEST_F(CaseTablesTest, EnterOrDelOnACaseGoneMeanwhileSaysSoAndClosesUpThePage) {
  LoadCases();
  ShareWithOtherStation();
  const struct {
    const char* what;
    KeyCode key;
    bool reused;
  } kRounds[] = {
      {"Enter, deleted", console::kKeyEnter, false},
      {"Del, deleted", console::kKeyDel, false},
      {"Enter, record re-used", console::kKeyEnter, true},
      {"Del, record re-used", console::kKeyDel, true},
  };
  int round = 0;
  int bells = 0;
  for (const auto& r : kRounds) {
    Keys({console::kKeyCtrlPgUp, console::kKeyDown, console::kKeyDown});
    Probe([&] {
      SCOPED_TRACE(r.what);
      EXPECT_EQ(
          Text(kTableMessageRow, kTableMessageColumn, kTableMessageLength),
          std::string(kTableMessageLength, ' '));
      bells = device_.bells();
      const std::vector<std::string> order = Order(Layout(P::CASE_TBL));
      const uint32_t record = RecordOf(order[2]);
      OtherDeletes(order[2]);
      if (r.reused) {
        // Sorts after every case, so the first page stays the same.
        Case other = MakeCase(1);
        other.case_no = "Z-NEW-" + std::to_string(++round);
        OtherAdds(&other);
        ASSERT_EQ(other.record, record);
      }
    });
    Keys({r.key});
    Probe([&] {
      SCOPED_TRACE(r.what);
      EXPECT_TRUE(form_.requests.empty());
      EXPECT_EQ(
          Text(kTableMessageRow, kTableMessageColumn, kTableMessageLength),
          core::Centre(kMessageDeletedElsewhere, kTableMessageLength));
      EXPECT_EQ(device_.bells(), bells + 1);
      EXPECT_EQ(Shown(), Slice(Order(Layout(P::CASE_TBL)), 0, kPageRows));
      EXPECT_EQ(BarRow(), 3);
    });
  }
  Keys({console::kKeyCtrlPgUp});
  Probe([&] {
    EXPECT_EQ(Text(kTableMessageRow, kTableMessageColumn, kTableMessageLength),
              std::string(kTableMessageLength, ' '));
  });
  Leave();
  EXPECT_TRUE(Run(P::CASE_TBL));
}

// A row whose case another station deleted goes at the next key that reads
// the file, though the key read past it (Down on the last row) or did not
// move the page at all (Up on the first row of the first page).  The bar
// keeps its row and its case; the rows close up around it.
TEST_F(CaseTablesTest, RowOfACaseDeletedMeanwhileGoesAtTheNextKeyThatReads) {
  LoadCases();
  ShareWithOtherStation();
  const std::vector<std::string> order = Order(Layout(P::CASE_TBL));
  Keys(std::vector<KeyCode>(kPageRows - 1, console::kKeyDown));
  Probe([&] { OtherDeletes(order[4]); });
  Keys({console::kKeyDown});
  Probe([&] {
    const std::vector<std::string> live = Order(Layout(P::CASE_TBL));
    EXPECT_EQ(Shown(), Slice(live, 0, kPageRows));
    EXPECT_EQ(BarRow(), kPageRows);
    EXPECT_EQ(Text(19, 11, 12).substr(0, order[11].size()), order[11]);
  });
  Keys({console::kKeyCtrlPgUp});
  Probe([&] {
    OtherDeletes(order[0]);
    OtherDeletes(order[6]);
  });
  Keys({console::kKeyUp});
  Probe([&] {
    EXPECT_EQ(Shown(), Slice(Order(Layout(P::CASE_TBL)), 0, kPageRows));
    EXPECT_EQ(BarRow(), 1);
    EXPECT_EQ(device_.bells(), 0);
  });
  Leave();
  EXPECT_TRUE(Run(P::CASE_TBL));
}

// Another station deletes the case on the last row; Down and PgDn go on
// with the case that followed it, none skipped.
TEST_F(CaseTablesTest, CaseAfterAPageWhoseLastCaseWasDeletedIsNotSkipped) {
  LoadCases();
  ShareWithOtherStation();
  const std::vector<std::string> order = Order(Layout(P::CASE_TBL));
  Keys(std::vector<KeyCode>(kPageRows - 1, console::kKeyDown));
  Probe([&] { OtherDeletes(order[10]); });
  Keys({console::kKeyDown});
  Probe([&] {
    EXPECT_EQ(Text(19, 11, 12).substr(0, order[11].size()), order[11]);
    EXPECT_EQ(BarRow(), kPageRows);
  });
  Keys({console::kKeyCtrlPgUp});
  Probe([&] {
    const std::vector<std::string> live = Order(Layout(P::CASE_TBL));
    EXPECT_EQ(Shown(), Slice(live, 0, kPageRows));
    OtherDeletes(live[10]);
  });
  Keys({console::kKeyPgDn});
  Probe([&] {
    EXPECT_EQ(Shown(), Slice(Order(Layout(P::CASE_TBL)), 10, kPageRows));
  });
  Leave();
  EXPECT_TRUE(Run(P::CASE_TBL));
}

// The same at the top of the page with Up and PgUp.
TEST_F(CaseTablesTest, CaseBeforeAPageWhoseFirstCaseWasDeletedIsNotSkipped) {
  LoadCases();
  ShareWithOtherStation();
  const std::vector<std::string> order = Order(Layout(P::ACCT_TBL));
  Keys({console::kKeyPgDn});
  Probe([&] {
    EXPECT_EQ(Shown(), Slice(order, 11, kPageRows));
    OtherDeletes(order[11]);
  });
  Keys({console::kKeyUp});
  Probe([&] {
    EXPECT_EQ(Text(kFirstPageRow, 11, 12).substr(0, order[10].size()),
              order[10]);
    EXPECT_EQ(BarRow(), 1);
    OtherDeletes(order[10]);
  });
  Keys({console::kKeyPgUp});
  Probe([&] {
    const std::vector<std::string> live = Order(Layout(P::ACCT_TBL));
    EXPECT_EQ(Slice(Shown(), 0, 10), Slice(live, 0, 10));
  });
  Leave();
  EXPECT_TRUE(Run(P::ACCT_TBL));
}

// A date typed and ended with Ctrl-Enter is the date the table shows, or
// the date a case is added on when it has none.
TEST_F(CaseTablesTest, DateEnteredWithCtrlEnterIsKept) {
  LoadCases();
  const TableLayout& layout = Layout(P::DATE_TBL);
  const int32_t day3 = core::StandardDate(3, 3, 2026);
  std::vector<std::string> of_day3;
  for (const std::string& n : Order(layout)) {
    for (const Case& c : cases_) {
      if (c.case_no == n && c.date == day3) of_day3.push_back(n);
    }
  }
  ASSERT_FALSE(of_day3.empty());
  Type("03032026");
  Keys({console::kKeyCtrlEnter});
  Probe([&] {
    EXPECT_EQ(Text(kLocatorRow, 46, 10), " 3/03/2026");
    EXPECT_EQ(Shown(), of_day3);
    EXPECT_TRUE(form_.requests.empty());
  });
  // Back to the date; a date without cases offers to add one on it.
  Keys({console::kKeyEsc, console::kKeyCtrlHome});
  Type("07042026");
  Keys({console::kKeyCtrlEnter});
  Probe([&] {
    EXPECT_EQ(form_.requests, std::vector<int>{kRequestAdd});
    EXPECT_EQ(form_.dates,
              std::vector<int32_t>{core::StandardDate(7, 4, 2026)});
    // Nothing was added: entry is back in the date field, on that date.
    EXPECT_EQ(Text(kLocatorRow, 46, 10), "07/04/2026");
  });
  Keys({console::kKeyEsc});
  EXPECT_TRUE(Run(P::DATE_TBL));
}

// Ctrl-Enter on a date that is not valid (or none) is refused as Enter is:
// a beep, and entry stays in the date field.
TEST_F(CaseTablesTest, CtrlEnterWithoutAValidDateStaysInTheDate) {
  LoadCases();
  const std::vector<KeyCode> kTyped[] = {
      {'1', '3', '4', '5', '1', '9', '9', '1'},
      {console::kKeyCtrlHome},  // every digit 0
  };
  for (const std::vector<KeyCode>& typed : kTyped) {
    SCOPED_TRACE("typed " + std::to_string(typed.size()) + " keys");
    steps_.clear();
    form_.requests.clear();
    const int bells = device_.bells();
    Keys(typed);
    Keys({console::kKeyCtrlEnter});
    Probe([&] {
      EXPECT_EQ(device_.bells() - bells, 1);
      EXPECT_TRUE(Shown().empty());
      EXPECT_TRUE(form_.requests.empty());
      EXPECT_EQ(screen::CurrentScreenContext()->completed_field,
                kDateTableFieldDate);
    });
    Keys({console::kKeyEsc});
    EXPECT_TRUE(Run(P::DATE_TBL));
  }
}

// A key that is not part of a typed value is acted on without the locator's
// pause: the clock, which moves only while the table sleeps on it, stands
// still.
TEST_F(CaseTablesTest, NonTypingKeysActWithoutThePause) {
  LoadCases();
  const std::vector<std::string> order = Order(Layout(P::CASE_TBL));
  const struct {
    KeyCode key;
    int top;   // index in the order of the top row afterwards
    int form;  // request the form is called with; 0 none
  } kKeys[] = {
      {console::kKeyPgDn, kPageRows, 0},
      {console::kKeyPgUp, 0, 0},
      {console::kKeyCtrlPgDn, kCaseCount - kPageRows, 0},
      {console::kKeyCtrlPgUp, 0, 0},
      {console::kKeyEnter, 0, kRequestChange},
      {console::kKeyIns, 0, kRequestAdd},
      {console::kKeyDel, 0, kRequestDelete},
  };
  uint64_t before = 0;
  for (const auto& k : kKeys) {
    Probe([&] {
      before = pause_clock_.ms();
      form_.requests.clear();
    });
    Keys({k.key});
    Probe([&] {
      SCOPED_TRACE("key " + std::to_string(k.key));
      EXPECT_EQ(pause_clock_.ms(), before);
      EXPECT_EQ(Shown(), Slice(order, static_cast<size_t>(k.top), kPageRows));
      EXPECT_EQ(form_.requests,
                k.form ? std::vector<int>{k.form} : std::vector<int>{});
    });
  }
  // Typed before the pause would have ended, a Backspace does not take the
  // place of the page key in front of it.
  Keys({console::kKeyPgDn, console::kKeyBackspace});
  Probe([&] { EXPECT_EQ(Shown(), Slice(order, kPageRows, kPageRows)); });
  Leave();
  EXPECT_TRUE(Run(P::CASE_TBL));
}

// Up and Down inside the page are handled by the bar, not by the table;
// they still end the typed value, so typing after them starts a new one.
TEST_F(CaseTablesTest, MovingTheBarWithinThePageResetsTheLocator) {
  LoadCases();
  const TableLayout& layout = Layout(P::CAPTION_TBL);
  const std::vector<std::string> order = Order(layout);
  const std::vector<KeyCode> kMoves[] = {
      {console::kKeyDown},
      {console::kKeyDown, console::kKeyUp},  // the bar back where it was
      {console::kKeyEnd},
  };
  for (const std::vector<KeyCode>& moves : kMoves) {
    Type("sm");
    Keys(moves);
    Type("d");
    Probe([&] {
      SCOPED_TRACE("moves ending " + std::to_string(moves.back()));
      EXPECT_EQ(Text(kLocatorRow, layout.locator_column, 3), "d  ");
      EXPECT_EQ(Shown(),
                Slice(order, FirstNotLess(cases_, order, "D"), kPageRows));
    });
    Keys({console::kKeyCtrlPgUp});
  }
  Leave();
  EXPECT_TRUE(Run(P::CAPTION_TBL));
}

// When the only case of the page goes, the table shows the cases nearest to
// it; the form opens to add only when the table has no case at all.
TEST_F(CaseTablesTest, PageLeftEmptyShowsTheNearestCasesInsteadOfAnAdd) {
  LoadCases();
  const std::vector<std::string> order = Order(Layout(P::CASE_TBL));
  form_.action = [&] {
    if (Globals().UPDATE_REQUEST.value() != kRequestDelete) return;
    DeleteHere(std::string(core::Clip(CasesFields().case_no.value())));
    Globals().UPDATE_REQUEST.Set(kRequestNone);
  };
  Type("zz");
  Probe([&] { EXPECT_EQ(Shown(), std::vector<std::string>{order.back()}); });
  Keys({console::kKeyDel});
  Probe([&] {
    EXPECT_EQ(form_.requests, std::vector<int>{kRequestDelete});
    const std::vector<std::string> rest(order.begin(), order.end() - 1);
    EXPECT_EQ(Shown(), Slice(rest, rest.size() - kPageRows, kPageRows));
    EXPECT_EQ(BarRow(), kPageRows);
  });
  Leave();
  EXPECT_TRUE(Run(P::CASE_TBL));
}

TEST_F(CaseTablesTest, DateChangedAwayLeavesTheOtherCasesOfTheDateShown) {
  Case first = MakeCase(1);
  Case second = MakeCase(6);  // the same date
  ASSERT_EQ(first.date, second.date);
  AddCase(&first);
  AddCase(&second);
  const int32_t other = core::StandardDate(4, 1, 2026);
  form_.action = [&] {
    if (Globals().UPDATE_REQUEST.value() != kRequestChange) return;
    CasesFields().date.Set(other);
    ASSERT_EQ(files::Put(CASES()), 0);
    Globals().UPDATE_REQUEST.Set(kRequestNone);
  };
  Type("03022026");
  Keys({console::kKeyEnter});
  Probe([&] {
    EXPECT_EQ(Shown(),
              (std::vector<std::string>{first.case_no, second.case_no}));
  });
  Keys({console::kKeyEnter});
  Probe([&] {
    EXPECT_EQ(form_.requests, std::vector<int>{kRequestChange});
    EXPECT_EQ(Shown(), std::vector<std::string>{second.case_no});
  });
  Leave();
  EXPECT_TRUE(Run(P::DATE_TBL));
}

}  // namespace
}  // namespace taldo::app
