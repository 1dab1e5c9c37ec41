// CASE_FORM on the virtual console over a real CASES file set in a fresh
// folder.  A second and a third RecordFile shared on the same folder play
// the other stations: one that changes, deletes and holds cases, and one
// that only looks.
#include "app/case_form.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/cases_file.h"
#include "app/globals.h"
#include "app/procedure_table.h"
#include "runtime/console/key_codes.h"
#include "runtime/core/byte_order.h"
#include "runtime/core/call.h"
#include "runtime/core/end_sequence.h"
#include "runtime/core/fatal.h"
#include "runtime/core/runtime_screens.h"
#include "runtime/core/standard_date.h"
#include "runtime/core/string_functions.h"
#include "runtime/files/data_file.h"
#include "runtime/files/record.h"
#include "runtime/files/statements.h"
#include "runtime/platform/open_file_table.h"
#include "runtime/screen/open_screen.h"
#include "tests/app/procedure_script.h"

namespace taldo::app {
namespace {

using console::KeyCode;

struct ProgramEnded {
  int exit_status;
};
struct FatalEnded {
  core::FatalReport report;
};

// A case as the tests write and read it (strings without trailing blanks).
struct Case {
  std::string case_no, caption, judge, code, status;
  int32_t date = 0;
  std::string atty, acct, remarks;
  bool operator==(const Case&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Case& c) {
  return os << "{" << c.case_no << "|" << c.caption << "|" << c.judge << "|"
            << c.code << "|" << c.status << "|" << c.date << "|" << c.atty
            << "|" << c.acct << "|" << c.remarks << "}";
}

void PutText(uint8_t* at, int length, const std::string& text) {
  std::memset(at, ' ', static_cast<size_t>(length));
  std::memcpy(at, text.data(), std::min<size_t>(text.size(), length));
}
std::string GetText(const uint8_t* at, int length) {
  return core::Clip(
      std::string_view(reinterpret_cast<const char*>(at), length));
}

void Store(const Case& c, files::RecordFile& file) {
  uint8_t* r = file.record();
  PutText(r + kCaseNoOffset, kCaseNoLength, c.case_no);
  PutText(r + kCaptionOffset, kCaptionLength, c.caption);
  PutText(r + kJudgeOffset, kJudgeLength, c.judge);
  PutText(r + kActionCodeOffset, kActionCodeLength, c.code);
  PutText(r + kStatusOffset, kStatusLength, c.status);
  core::PutI32(r + kDateOffset, c.date);
  PutText(r + kAttyOffset, kAttyLength, c.atty);
  PutText(r + kAcctOffset, kAcctLength, c.acct);
  PutText(file.memo().data(), kRemarksLength, c.remarks);
}

Case Load(files::RecordFile& file) {
  const uint8_t* r = file.record();
  Case c;
  c.case_no = GetText(r + kCaseNoOffset, kCaseNoLength);
  c.caption = GetText(r + kCaptionOffset, kCaptionLength);
  c.judge = GetText(r + kJudgeOffset, kJudgeLength);
  c.code = GetText(r + kActionCodeOffset, kActionCodeLength);
  c.status = GetText(r + kStatusOffset, kStatusLength);
  c.date = core::GetI32(r + kDateOffset);
  c.atty = GetText(r + kAttyOffset, kAttyLength);
  c.acct = GetText(r + kAcctOffset, kAcctLength);
  c.remarks = GetText(file.memo().data(), kRemarksLength);
  return c;
}

const Case kSmith{"92-CV-0101", "SMITH V JONES", "HARRIS",
                  "MT",         "OPN",           core::StandardDate(3, 4, 1992),
                  "ABC",        "F-1001",        "Bring the exhibits"};
const Case kBrown{"92-CR-0202", "STATE V BROWN", "WU",
                  "TR",         "SET",           core::StandardDate(5, 6, 1992),
                  "XYZ",        "F-2002",        ""};

class CaseFormTest : public ProcedureScriptTest {
 protected:
  void SetUp() override {
    folder_ = std::make_unique<WorkFolder>("case_form_test");
    ASSERT_TRUE(folder_->ok());
    ProcedureScriptTest::SetUp();
    saved_hooks_ = files::CurrentWaitHooks();
    core::SetProgramEndHookForTest(
        [](int status) { throw ProgramEnded{status}; });
    core::SetFatalHandler(
        [](const core::FatalReport& r) { throw FatalEnded{r}; });
    core::SetRuntimeScreenOptions({});
    // The first run's way: create the file set and share it.
    core::Call(Procedure(ProcedureIndex::G_OPENFILES));
    core::ResetCallStackForTest();
    ASSERT_TRUE(CASES().fcb.shared());
    ASSERT_EQ(files::Share(other_), 0);
    ASSERT_EQ(files::Share(observer_), 0);
    smith_ = AddCase(kSmith);
    brown_ = AddCase(kBrown);
  }
  void TearDown() override {
    files::Close(observer_);
    files::Close(other_);
    files::Close(CASES());
    files::StaleWait();
    files::SetWaitHooks(saved_hooks_);
    core::SetProgramEndHookForTest(nullptr);
    core::SetFatalHandler(nullptr);
    ProcedureScriptTest::TearDown();
    folder_.reset();
  }

  // Added by the other station; its record number.
  uint32_t AddCase(const Case& c) {
    Store(c, other_);
    EXPECT_EQ(files::Add(other_), 0);
    return files::Pointer(other_);
  }
  // The case on disk as a station that only reads sees it; nullopt when
  // the record is not there.
  std::optional<Case> OnDisk(uint32_t record) {
    if (files::Get(observer_, record) != 0) return std::nullopt;
    return Load(observer_);
  }
  // Every live case in record order.
  std::vector<Case> AllCases() {
    std::vector<Case> cases;
    files::Set(observer_);
    while (files::Next(observer_) == 0) cases.push_back(Load(observer_));
    return cases;
  }
  // Whether a station can hold the record at once (nobody holds it).
  bool Holdable(uint32_t record) {
    files::Hold(observer_, 0);
    const int rc = files::Get(observer_, record);
    if (rc == 0) files::Release(observer_);
    return rc == 0;
  }

  // Calls CASE_FORM as a table does: the request, and for a change or delete
  // the case read by its record number.
  bool RunForm(int request, uint32_t record = 0) {
    Globals().UPDATE_REQUEST.Set(request);
    if (record != 0) {
      EXPECT_EQ(files::Get(CASES(), record), 0);
    } else {
      Store(Case{}, CASES());
    }
    return Run(ProcedureIndex::CASE_FORM);
  }

  void Type(const std::string& text) {
    std::vector<KeyCode> codes;
    for (char ch : text) codes.push_back(static_cast<uint8_t>(ch));
    Keys(codes);
  }
  // Blanks the field under the cursor and types `text`, then Enter.
  void Replace(const std::string& text) {
    Keys({console::kKeyCtrlHome});
    Type(text);
    Keys({console::kKeyEnter});
  }
  std::string Message() const {
    return WindowText(kFormMessageRow, kFormMessageColumn, kFormMessageLength);
  }
  int FieldWaitingFor() const {
    return screen::CurrentScreenContext()->completed_field;
  }

  std::unique_ptr<WorkFolder> folder_;
  files::WaitHooks saved_hooks_;
  // Each station keeps its own table of open files.
  platform::OpenFileTable other_files_;
  platform::OpenFileTable observer_files_;
  files::RecordFile other_{&CasesDeclaration(), &other_files_};
  files::RecordFile observer_{&CasesDeclaration(), &observer_files_};
  uint32_t smith_ = 0;
  uint32_t brown_ = 0;
};

std::string Centred(std::string_view text) {
  return core::Centre(text, kFormMessageLength);
}

TEST_F(CaseFormTest, ShowsTheCaseInItsWindow) {
  Probe([this] {
    const screen::ScreenContext* s = screen::CurrentScreenContext();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->height, kFormHeight);
    EXPECT_EQ(s->width, kFormWidth);
    // The double-line frame in yellow on red, the inside in the window
    // colour.
    EXPECT_EQ(Ch(s->top, s->left), 0xC9);
    EXPECT_EQ(Ch(s->top + 15, s->left + 35), 0xBC);
    EXPECT_EQ(WindowAttr(1, 1), kFormFrameColour);
    EXPECT_EQ(WindowAttr(16, 36), kFormFrameColour);
    EXPECT_EQ(WindowAttr(4, 20), kFormColour);
    const struct {
      int row, column;
      std::string text;
    } kShown[] = {
        {2, 9, "Case Management Data"},
        {3, 4, Centred(kMessageChange)},
        {5, 4, "CASE NO:92-CV-0101"},
        {6, 4, "CAPTION:SMITH V JONES"},
        {7, 4, "JUDGE  :HARRIS"},
        {8, 4, "CODE   :MT"},
        {9, 4, "STATUS :OPN"},
        {10, 4, "DATE   : 3/04/1992"},
        {11, 4, "ATTY   :ABC"},
        {12, 4, "FILE NO:F-1001"},
        {13, 4, "REMARKS:Bring the exhibits  "},
    };
    for (const auto& e : kShown) {
      EXPECT_EQ(WindowText(e.row, e.column, static_cast<int>(e.text.size())),
                e.text)
          << e.row;
    }
    // Entry in the highlight on the case number; the rest in 0x4F.
    EXPECT_EQ(FieldWaitingFor(), kFormFieldCaseNo);
    EXPECT_EQ(WindowAttr(5, 12), kFormHighlight);
    EXPECT_EQ(WindowAttr(6, 12), kFormColour);
    EXPECT_EQ(WindowAttr(13, 12), kFormColour);
  });
  Keys({console::kKeyCtrlEsc});
  EXPECT_TRUE(RunForm(kRequestChange, smith_));
  EXPECT_EQ(screen::OpenScreenCount(), 0);
}

TEST_F(CaseFormTest, AddWritesTheCaseAndClearsUpdateRequest) {
  const Case added{"92-CV-0303", "DOE V ROE", "KIM",
                   "HR",         "NEW",       core::StandardDate(2, 15, 1992),
                   "ABC",        "F-3003",    "Call the clerk"};
  Probe([this] { EXPECT_EQ(Message(), Centred(kMessageAdd)); });
  Replace(added.case_no);
  Replace(added.caption);
  Replace(added.judge);
  Replace(added.code);
  Replace(added.status);
  Type("02151992");
  Keys({console::kKeyEnter});
  Replace(added.atty);
  Replace(added.acct);
  Type(added.remarks);
  // Enter to the second line, Enter there completes the remarks.
  Keys({console::kKeyEnter, console::kKeyEnter});
  EXPECT_TRUE(RunForm(kRequestAdd));
  EXPECT_EQ(UpdateRequest(), kRequestNone);
  EXPECT_EQ(AllCases(), (std::vector<Case>{kSmith, kBrown, added}));
  EXPECT_EQ(device_.bells(), 0);
}

TEST_F(CaseFormTest, LeavingWithoutCompletingWritesNothing) {
  const struct {
    const char* what;
    int request;
    std::vector<KeyCode> keys;
  } kCases[] = {
      {"Esc on a new case", kRequestAdd, {console::kKeyEsc}},
      {"Ctrl-Esc on a new case", kRequestAdd, {'X', console::kKeyCtrlEsc}},
      {"Esc back from the judge",
       kRequestChange,
       {console::kKeyEnter, console::kKeyCtrlHome, 'Z', console::kKeyEnter,
        console::kKeyEsc, console::kKeyEsc, console::kKeyEsc}},
      {"Ctrl-Esc after an edit",
       kRequestChange,
       {console::kKeyCtrlHome, 'Z', console::kKeyEnter, console::kKeyCtrlEsc}},
      {"Esc at the delete confirmation", kRequestDelete, {console::kKeyEsc}},
      {"Ctrl-Esc at the delete confirmation",
       kRequestDelete,
       {console::kKeyCtrlEsc}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    steps_.clear();
    Keys(c.keys);
    EXPECT_TRUE(RunForm(c.request, c.request == kRequestAdd ? 0 : smith_));
    EXPECT_EQ(UpdateRequest(), c.request);
    EXPECT_EQ(screen::OpenScreenCount(), 0);
    EXPECT_EQ(AllCases(), (std::vector<Case>{kSmith, kBrown}));
    EXPECT_TRUE(Holdable(smith_));
  }
}

TEST_F(CaseFormTest, CtrlEnterWritesAtOnce) {
  Case changed = kSmith;
  changed.caption = "SMITH V JONES";
  changed.judge = "PATEL";
  Keys({console::kKeyEnter, console::kKeyEnter});
  Keys({console::kKeyCtrlHome});
  Type("PATEL");
  Keys({console::kKeyCtrlEnter});
  EXPECT_TRUE(RunForm(kRequestChange, smith_));
  EXPECT_EQ(UpdateRequest(), kRequestNone);
  EXPECT_EQ(OnDisk(smith_), changed);
  EXPECT_EQ(OnDisk(brown_), kBrown);
  EXPECT_TRUE(Holdable(smith_));
}

// Remarks typed and ended with Ctrl-Enter are written with the case, on an
// add as on a change.
TEST_F(CaseFormTest, CtrlEnterInTheRemarksWritesThem) {
  Case changed = kSmith;
  changed.remarks = "Call the clerk";
  Keys(std::vector<KeyCode>(kFormFieldRemarks - kFormFieldCaseNo,
                            console::kKeyEnter));
  Keys({console::kKeyCtrlHome});
  Type(changed.remarks);
  Keys({console::kKeyCtrlEnter});
  EXPECT_TRUE(RunForm(kRequestChange, smith_));
  EXPECT_EQ(UpdateRequest(), kRequestNone);
  EXPECT_EQ(OnDisk(smith_), changed);

  const Case added{"92-CV-0505", "LEE V PARK", "",
                   "",           "NEW",        core::StandardDate(2, 15, 1992),
                   "",           "",           "Second line too"};
  steps_.clear();
  for (const std::string& text :
       {added.case_no, added.caption, std::string(), std::string(),
        added.status, std::string("02151992"), std::string(), std::string()}) {
    Type(text);
    Keys({console::kKeyEnter});
  }
  Type(added.remarks);
  Keys({console::kKeyCtrlEnter});
  EXPECT_TRUE(RunForm(kRequestAdd));
  EXPECT_EQ(UpdateRequest(), kRequestNone);
  EXPECT_EQ(AllCases(), (std::vector<Case>{changed, kBrown, added}));
}

// A required field left blank refuses Enter and stops a Ctrl-Enter run: the
// field flashes (the date field beeps), entry stays in it and nothing is
// written until it is filled.
TEST_F(CaseFormTest, RequiredFieldLeftBlankCannotBeCompleted) {
  const Case full{"92-CV-0404", "A V B", "",
                  "",           "NEW",   core::StandardDate(1, 5, 1991),
                  "",           "",      ""};
  const struct {
    int field;
    bool ctrl_enter;  // else Enter from field to field
    std::string typed;
  } kBlanks[] = {
      {kFormFieldCaseNo, false, full.case_no},
      {kFormFieldCaption, false, full.caption},
      {kFormFieldCaption, true, full.caption},
      {kFormFieldStatus, false, full.status},
      {kFormFieldStatus, true, full.status},
      {kFormFieldDate, false, "01051991"},
      {kFormFieldDate, true, "01051991"},
  };
  for (const auto& b : kBlanks) {
    SCOPED_TRACE(testing::Message() << b.field << (b.ctrl_enter ? " ^" : ""));
    steps_.clear();
    Case blank = full;
    if (b.field == kFormFieldCaseNo) blank.case_no.clear();
    if (b.field == kFormFieldCaption) blank.caption.clear();
    if (b.field == kFormFieldStatus) blank.status.clear();
    if (b.field == kFormFieldDate) blank.date = 0;
    const int bells = device_.bells();
    // The flash lasts until a key is typed: the value follows at once.
    std::vector<KeyCode> keys;
    if (b.ctrl_enter) {
      keys.push_back(console::kKeyCtrlEnter);
    } else {
      keys.assign(static_cast<size_t>(b.field - 1), console::kKeyEnter);
    }
    for (char ch : b.typed) keys.push_back(static_cast<uint8_t>(ch));
    Keys(keys);
    Probe([this, b, bells] {
      EXPECT_EQ(device_.bells(), bells + 1);
      EXPECT_EQ(FieldWaitingFor(), b.field);
      EXPECT_EQ(screen::OpenScreenCount(), 1);
      EXPECT_EQ(AllCases().size(), 2u);
    });
    Keys({console::kKeyCtrlEnter});
    Globals().UPDATE_REQUEST.Set(kRequestAdd);
    Store(blank, CASES());
    EXPECT_TRUE(Run(ProcedureIndex::CASE_FORM)) << "form did not finish";
    EXPECT_EQ(UpdateRequest(), kRequestNone);
    const std::vector<Case> all = AllCases();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[2], full);
    ASSERT_EQ(files::Get(other_, 3), 0);
    ASSERT_EQ(files::Delete(other_), 0);
  }
}

// A field the form refuses says why on row 25 until the next key; the window
// stays as it is and nothing is written.
TEST_F(CaseFormTest, RefusedFieldSaysWhyOnTheBottomRow) {
  const Case full{"92-CV-0404", "A V B", "",
                  "",           "NEW",   core::StandardDate(1, 5, 1991),
                  "",           "",      ""};
  const KeyCode kEnter = console::kKeyEnter;
  // Enter through the case number, caption, judge, code and status.
  auto in_date = [kEnter](std::string_view text) {
    std::vector<KeyCode> keys(kFormFieldDate - kFormFieldCaseNo, kEnter);
    keys.insert(keys.end(), text.begin(), text.end());
    keys.push_back(kEnter);
    return keys;
  };
  const struct {
    const char* what;
    int blank_field;  // left blank in the case the form starts with
    std::vector<KeyCode> keys;
    std::string reason;
  } kCases[] = {
      {"Enter on a blank case number",
       kFormFieldCaseNo,
       {kEnter},
       "Case Number is required"},
      {"Enter on a blank caption",
       kFormFieldCaption,
       {kEnter, kEnter},
       "Caption is required"},
      {"Ctrl-Enter past a blank status",
       kFormFieldStatus,
       {console::kKeyCtrlEnter},
       "Status is required"},
      {"Ctrl-Enter past a blank date",
       kFormFieldDate,
       {console::kKeyCtrlEnter},
       "Date is required: enter it as MM/DD/YYYY"},
      {"Enter on a blank date", kFormFieldDate, in_date(""),
       "Date is required: enter it as MM/DD/YYYY"},
      {"February 30th", 0, in_date("02302026"),
       "Not a date: February has 28 days in 2026"},
      {"a year past the calendar", 0, in_date("12312100"),
       "Enter a date as MM/DD/YYYY between 01/01/1801 and 12/31/2099"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    steps_.clear();
    Case start = full;
    if (c.blank_field == kFormFieldCaseNo) start.case_no.clear();
    if (c.blank_field == kFormFieldCaption) start.caption.clear();
    if (c.blank_field == kFormFieldStatus) start.status.clear();
    if (c.blank_field == kFormFieldDate) start.date = 0;
    std::vector<KeyCode> keys = c.keys;
    // The key after the refusal (a digit: every field takes it), then away.
    keys.push_back('1');
    keys.push_back(console::kKeyCtrlEsc);
    Keys(keys);

    const std::string row25 = Text(25, 1, 80);
    std::vector<std::string> seen;  // row 25 whenever a key is looked for
    std::string message_line;
    console_.SetPreReadHook([&](int why) -> KeyCode {
      if (why == console::kPreReadForFlush) return 0;
      const std::string now = Text(25, 1, 80);
      std::string notice;
      if (now != row25) {
        EXPECT_EQ(Attr(25, 1), 0x70);
        notice = core::Clip(now.substr(now.find_first_not_of(' ')));
        message_line = Message();
      }
      if (seen.empty() || seen.back() != notice) seen.push_back(notice);
      return 0;
    });
    const int bells = device_.bells();
    Globals().UPDATE_REQUEST.Set(kRequestAdd);
    Store(start, CASES());
    const bool finished = Run(ProcedureIndex::CASE_FORM);
    console_.SetPreReadHook(nullptr);
    EXPECT_TRUE(finished);
    EXPECT_EQ(seen, (std::vector<std::string>{"", c.reason, ""}));
    EXPECT_EQ(message_line, Centred(kMessageAdd));
    EXPECT_EQ(device_.bells(), bells + 1);
    EXPECT_EQ(Text(25, 1, 80), row25);
    EXPECT_EQ(UpdateRequest(), kRequestAdd);
    EXPECT_EQ(AllCases().size(), 2u);
  }
}

TEST_F(CaseFormTest, DeleteWaitsForEnterAndBeepsAtOtherKeys) {
  Probe([this] {
    EXPECT_EQ(Message(), Centred(kMessageDelete));
    EXPECT_EQ(WindowText(5, 12, 10), "92-CV-0101");
    EXPECT_EQ(FieldWaitingFor(), kFormFieldConfirm);
  });
  Keys({'x'});
  Probe([this] {
    EXPECT_EQ(device_.bells(), 1);
    EXPECT_EQ(OnDisk(smith_), kSmith);
  });
  Keys({console::kKeyF1, console::kKeyDown});
  Probe([this] {
    EXPECT_EQ(device_.bells(), 3);
    EXPECT_EQ(FieldWaitingFor(), kFormFieldConfirm);
  });
  Keys({console::kKeyEnter});
  EXPECT_TRUE(RunForm(kRequestDelete, smith_));
  EXPECT_EQ(UpdateRequest(), kRequestNone);
  EXPECT_EQ(AllCases(), std::vector<Case>{kBrown});
}

TEST_F(CaseFormTest, CtrlEnterConfirmsADelete) {
  Keys({console::kKeyCtrlEnter});
  EXPECT_TRUE(RunForm(kRequestDelete, brown_));
  EXPECT_EQ(UpdateRequest(), kRequestNone);
  EXPECT_EQ(AllCases(), std::vector<Case>{kSmith});
  EXPECT_EQ(device_.bells(), 0);
}

// The other station writes while this one edits: the write shows the other
// version, drops the edit, and a second completion writes the edit of the
// new version.
TEST_F(CaseFormTest, ChangeOfACaseChangedByAnotherStationShowsItsVersion) {
  Case theirs = kSmith;
  theirs.judge = "LOPEZ";
  theirs.remarks = "Moved to room 4";
  Keys({console::kKeyEnter});
  Replace("SMITH V DOE");
  Probe([this, theirs] {
    ASSERT_EQ(files::Get(other_, smith_), 0);
    Store(theirs, other_);
    ASSERT_EQ(files::Put(other_), 0);
  });
  Keys({console::kKeyCtrlEnter});
  Probe([this, theirs] {
    EXPECT_EQ(Message(), Centred(kMessageChangedElsewhere));
    EXPECT_EQ(device_.bells(), 1);
    EXPECT_EQ(FieldWaitingFor(), kFormFieldCaseNo);
    EXPECT_EQ(WindowText(6, 12, 15), "SMITH V JONES  ");
    EXPECT_EQ(WindowText(7, 12, 10), "LOPEZ     ");
    EXPECT_EQ(WindowText(13, 12, 15), "Moved to room 4");
    EXPECT_EQ(OnDisk(smith_), theirs);
    EXPECT_TRUE(Holdable(smith_));
    EXPECT_EQ(UpdateRequest(), kRequestChange);
  });
  Keys({console::kKeyEnter});
  Replace("SMITH V DOE");
  Keys({console::kKeyCtrlEnter});
  EXPECT_TRUE(RunForm(kRequestChange, smith_));
  EXPECT_EQ(UpdateRequest(), kRequestNone);
  Case expected = theirs;
  expected.caption = "SMITH V DOE";
  EXPECT_EQ(OnDisk(smith_), expected);
  EXPECT_TRUE(Holdable(smith_));
}

// The record read again is no longer the case the form showed: deleted,
// or deleted and its record taken by an ADD since (another client's case,
// or the same case number added again with other data).  The write says so
// and writes nothing; the user's version stays on the form, and only the
// next completion adds it, as a new case beside whatever holds the record.
TEST_F(CaseFormTest,
       ChangeOfACaseDeletedMeanwhileWritesNothingUntilAddedAgain) {
  const Case kNewClient{
      "26-NEW-0001", "NEW CLIENT Q", "ORTIZ",
      "MT",          "NEW",          core::StandardDate(1, 2, 2026),
      "QQQ",         "F-9001",       "Retainer signed"};
  Case smith_again = kSmith;
  smith_again.judge = "LOPEZ";
  smith_again.remarks = "Refiled";
  const struct {
    const char* what;
    std::optional<Case> added;  // added by the other station after the delete
  } kRounds[] = {
      {"deleted", std::nullopt},
      {"record re-used by another case", kNewClient},
      {"same case number added again", smith_again},
  };
  for (const auto& r : kRounds) {
    SCOPED_TRACE(r.what);
    steps_.clear();
    const int bells = device_.bells();
    Case mine = kSmith;
    mine.caption = "SMITH V DOE";
    Keys({console::kKeyEnter});
    Replace(mine.caption);
    Probe([&] {
      ASSERT_EQ(files::Get(other_, smith_), 0);
      ASSERT_EQ(files::Delete(other_), 0);
      if (r.added) {
        Store(*r.added, other_);
        ASSERT_EQ(files::Add(other_), 0);
        ASSERT_EQ(files::Pointer(other_), smith_);
      }
    });
    Keys({console::kKeyCtrlEnter});
    Probe([&] {
      EXPECT_EQ(Message(), Centred(kMessageDeletedElsewhere));
      EXPECT_EQ(device_.bells(), bells + 1);
      EXPECT_EQ(FieldWaitingFor(), kFormFieldCaseNo);
      EXPECT_EQ(WindowText(5, 12, 10), "92-CV-0101");
      EXPECT_EQ(WindowText(6, 12, 15), "SMITH V DOE    ");
      EXPECT_EQ(OnDisk(smith_), r.added);
      EXPECT_EQ(AllCases().size(), r.added ? 2u : 1u);
      EXPECT_TRUE(!r.added || Holdable(smith_));
      EXPECT_EQ(UpdateRequest(), kRequestChange);
    });
    // From the next key on the form says what completing it will do.
    Keys({console::kKeyEnter});
    Probe([&] { EXPECT_EQ(Message(), Centred(kMessageAdd)); });
    Keys({console::kKeyCtrlEnter});
    EXPECT_TRUE(RunForm(kRequestChange, smith_));
    EXPECT_EQ(UpdateRequest(), kRequestNone);
    const uint32_t added_at = files::Pointer(CASES());
    EXPECT_EQ(OnDisk(added_at), mine);
    if (r.added) {
      EXPECT_NE(added_at, smith_);
      EXPECT_EQ(OnDisk(smith_), r.added);
    }
    EXPECT_EQ(AllCases().size(), r.added ? 3u : 2u);
    // Clear up for the next round: only kBrown and kSmith at smith_.
    ASSERT_EQ(files::Get(other_, added_at), 0);
    ASSERT_EQ(files::Delete(other_), 0);
    if (!r.added) {
      Store(kSmith, other_);
      ASSERT_EQ(files::Add(other_), 0);
      ASSERT_EQ(files::Pointer(other_), smith_);
    } else {
      ASSERT_EQ(files::Get(other_, smith_), 0);
      Store(kSmith, other_);
      ASSERT_EQ(files::Put(other_), 0);
    }
    ASSERT_EQ(AllCases(), (std::vector<Case>{kSmith, kBrown}));
  }
}

// A delete whose record another station emptied and filled with another
// case counts as done and leaves that case alone.
TEST_F(CaseFormTest, DeleteOfACaseWhoseRecordHoldsAnotherCaseLeavesThatCase) {
  Case theirs = kBrown;
  theirs.case_no = "26-NEW-0001";
  Probe([&] {
    ASSERT_EQ(files::Get(other_, smith_), 0);
    ASSERT_EQ(files::Delete(other_), 0);
    Store(theirs, other_);
    ASSERT_EQ(files::Add(other_), 0);
    ASSERT_EQ(files::Pointer(other_), smith_);
  });
  Keys({console::kKeyEnter});
  EXPECT_TRUE(RunForm(kRequestDelete, smith_));
  EXPECT_EQ(UpdateRequest(), kRequestNone);
  EXPECT_EQ(OnDisk(smith_), theirs);
  EXPECT_EQ(OnDisk(brown_), kBrown);
  EXPECT_TRUE(Holdable(smith_));
  EXPECT_EQ(device_.bells(), 0);
}

TEST(CompareRecordAgainTest, TellsAnotherCaseFromAChange) {
  constexpr uint8_t kAdded = files::kStatusAdded;
  constexpr uint8_t kPut = files::kStatusAdded | files::kStatusRewritten;
  constexpr uint8_t kHeld = files::kStatusHeld;
  const struct {
    uint8_t then, now;
    bool same_bytes, same_case_no;
    RecordAgain expected;
  } kCases[] = {
      {kAdded, kAdded, true, true, RecordAgain::kSame},
      {kAdded, kAdded | kHeld, true, true, RecordAgain::kSame},
      {kPut | kHeld, kPut, true, true, RecordAgain::kSame},
      // Rewritten by PUT since: a change.
      {kAdded, kPut, true, true, RecordAgain::kSame},
      {kAdded, kPut, false, true, RecordAgain::kChanged},
      {kPut, kPut | kHeld, false, true, RecordAgain::kChanged},
      // Another case number: another case, whatever the status says.
      {kAdded, kPut, false, false, RecordAgain::kOtherCase},
      {kPut, kPut, false, false, RecordAgain::kOtherCase},
      // Written afresh by ADD: other bytes without a PUT, or the
      // rewritten bit lost.
      {kAdded, kAdded, false, true, RecordAgain::kOtherCase},
      {kAdded, kAdded | kHeld, false, true, RecordAgain::kOtherCase},
      {kPut, kAdded, true, true, RecordAgain::kOtherCase},
      {kPut, kAdded, false, true, RecordAgain::kOtherCase},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(CompareRecordAgain(c.then, c.now, c.same_bytes, c.same_case_no),
              c.expected)
        << int{c.then} << " " << int{c.now} << " " << c.same_bytes << " "
        << c.same_case_no;
  }
}

TEST_F(CaseFormTest, DeleteOfACaseDeletedMeanwhileCountsAsDeleted) {
  Probe([this] {
    ASSERT_EQ(files::Get(other_, smith_), 0);
    ASSERT_EQ(files::Delete(other_), 0);
  });
  Keys({console::kKeyEnter});
  EXPECT_TRUE(RunForm(kRequestDelete, smith_));
  EXPECT_EQ(UpdateRequest(), kRequestNone);
  EXPECT_EQ(AllCases(), std::vector<Case>{kBrown});
  EXPECT_EQ(device_.bells(), 0);
  EXPECT_EQ(screen::OpenScreenCount(), 0);
}

// The other station holds the case: the write waits, with the form open
// and nothing written, until the hold ends -- released by its holder, taken
// as abandoned after 120 seconds, or ended by the holder's delete (then the
// form says so, and the change is added as a new case when the form is
// completed again).
TEST_F(CaseFormTest, WriteWaitsForACaseHeldByAnotherStation) {
  // Ticks of the 18.2 Hz clock in 118 and in 3 seconds.
  constexpr uint64_t kTicks118s = 118 * 182 / 10;
  constexpr uint64_t kTicks3s = 3 * 182 / 10;
  enum class End { kReleased, kAbandoned, kDeleted };
  const struct {
    const char* what;
    End end;
  } kEnds[] = {{"released", End::kReleased},
               {"abandoned", End::kAbandoned},
               {"deleted", End::kDeleted}};
  for (const auto& e : kEnds) {
    SCOPED_TRACE(e.what);
    steps_.clear();
    files::Hold(other_);
    ASSERT_EQ(files::Get(other_, smith_), 0);
    int waits = 0;
    files::WaitHooks hooks;
    hooks.poll_break = [&] {
      ++waits;
      if (waits == 3) {
        EXPECT_EQ(screen::OpenScreenCount(), 1);
        EXPECT_EQ(OnDisk(smith_), kSmith);
        if (e.end == End::kReleased) files::Release(other_);
        if (e.end == End::kAbandoned) clock_.AdvanceTicks(kTicks118s);
        if (e.end == End::kDeleted) {
          EXPECT_EQ(files::Delete(other_), 0);
        }
      } else if (waits == 5 && e.end == End::kAbandoned) {
        EXPECT_EQ(OnDisk(smith_), kSmith);
        clock_.AdvanceTicks(kTicks3s);
      }
    };
    files::SetWaitHooks(hooks);
    Keys({console::kKeyEnter});
    Replace("SMITH V DOE");
    Keys({console::kKeyCtrlEnter});
    if (e.end == End::kDeleted) {
      // Deleted while waited for: nothing written until completed again.
      Probe([this] {
        EXPECT_EQ(Message(), Centred(kMessageDeletedElsewhere));
        EXPECT_EQ(AllCases(), std::vector<Case>{kBrown});
      });
      Keys({console::kKeyCtrlEnter});
    }
    EXPECT_TRUE(RunForm(kRequestChange, smith_));
    files::SetWaitHooks(saved_hooks_);
    EXPECT_GE(waits, e.end == End::kAbandoned ? 5 : 3);
    EXPECT_EQ(UpdateRequest(), kRequestNone);
    EXPECT_EQ(files::AbandonInterval(), 0);
    Case expected = kSmith;
    expected.caption = "SMITH V DOE";
    const std::vector<Case> all = AllCases();
    EXPECT_EQ(all.size(), 2u);
    EXPECT_NE(std::find(all.begin(), all.end(), expected), all.end());
    // Put the case back for the next round.
    ASSERT_EQ(files::Get(other_, smith_), 0);
    Store(kSmith, other_);
    ASSERT_EQ(files::Put(other_), 0);
  }
}

TEST(CaseFormStopTextTest, IsCutToThirtyTwoCharacters) {
  const struct {
    int request;
    std::string message;
    std::string text;
  } kCases[] = {
      {kRequestChange, "RECORD NOT AVAILABLE",
       "Error: RECORD NOT AVAILABLE Chan"},
      {kRequestAdd, "ACCESS DENIED", "Error: ACCESS DENIED Adding to c"},
      {kRequestDelete, "X", "Error: X Deleting from cases"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(CaseFormStopText(c.request, c.message), c.text) << c.message;
  }
}

}  // namespace
}  // namespace taldo::app
