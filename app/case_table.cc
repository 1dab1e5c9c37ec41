#include "app/case_table.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/accept_turn.h"
#include "app/case_form.h"
#include "app/cases_file.h"
#include "app/globals.h"
#include "app/page_list.h"
#include "app/procedure_table.h"
#include "runtime/console/console_ops.h"
#include "runtime/console/key_codes.h"
#include "runtime/core/call.h"
#include "runtime/core/standard_time.h"
#include "runtime/core/string_functions.h"
#include "runtime/files/statements.h"
#include "runtime/platform/clock.h"
#include "runtime/screen/accept.h"
#include "runtime/screen/display.h"
#include "runtime/screen/open_screen.h"

namespace taldo::app {
namespace {

using console::KeyCode;

const core::ProcedureEntry* form_for_test = nullptr;

// Hundredths of a second in a day: the time of day wraps at midnight.
constexpr int32_t kDayHundredths = 8640000;
// The locator's pause also ends after this many clock ticks (a little over
// half a second), so that a time of day that jumps cannot stretch it.
constexpr uint64_t kLocatorPauseTicks = 10;
constexpr int kPollSleepMs = 10;
// The highest record number, for a position after every case of a date.
constexpr int32_t kHighestRecord = 0x7FFFFFFF;

bool IsCharacter(KeyCode key) { return key > 31 && key < 255; }

std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Case numbers compared as the case number key compares them (a-z as A-Z).
bool SameCaseNo(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

class CaseTable {
 public:
  explicit CaseTable(const TableLayout& layout)
      : layout_(layout),
        screen_(CaseTableScreen(layout)),
        point_field_(PointFieldOf(layout)) {}

  void Run();

 private:
  files::RecordFile& cases() { return CASES(); }
  files::KeyRef key() { return CASES().key(layout_.key); }
  int row_no() const { return screen_.row_no[0]; }
  void set_row_no(int n) { core::AssignInteger(n, screen_.RowNo()); }
  uint32_t Pointer() { return files::Pointer(cases()); }

  // One turn of the loop; false when the table is to be left.  Ctrl-Enter on
  // the bar is acted on as Enter (a finish-all pass would complete the bar
  // with no key at all), so the bar is the field that handles it itself.
  bool Turn();
  void OnField(int field, KeyCode key);
  void OnPointField(KeyCode key);
  void AddToEmptyPage();
  bool Locate(KeyCode key);
  void ResetLocator();
  void WaitForTypingPause();
  void Search();
  void PositionOnCurrentRecord();
  void Act(KeyCode key);
  void CallForm(int request);
  bool FormWrote() const {
    return Globals().UPDATE_REQUEST.value() == kRequestNone;
  }
  bool GetCurrentRow();
  // Enter or Del on a row whose case is gone: the message, a beep, and the
  // page closed up.
  void RowCaseGone();

  // Rows whose case is gone.  A row's case is gone when its record can no
  // longer be read or now holds another case number (another station
  // deleted the case, and may have added another in its record).
  bool CaseGone();  // the entry buffer's case; reads into the record buffer
  // After a key that read the file: the rows whose case is gone (of those
  // not read during this key) are taken off the page and the page closes up
  // around the bar, which keeps its row and its case (or, when its own case
  // is gone, the case after it).  The record buffer is kept when no row is
  // gone (with the current record), and blank after the page is shown
  // again.
  void CloseUpGoneRows();
  void ShowMessage(std::string_view text);

  // The page routines.
  void LoadFirstPage();
  void LoadLastPage();
  void ReadOneForward();
  void ReadOneBack();
  void PositionAfterPage();
  void PositionBeforePage();
  bool PageForward();
  void PageBack();
  void LoadFromRecord();
  void ReloadAfterDelete();
  void ShowPage();
  void WriteRow();

  // The locator text on the screen.
  std::string LocatorText() const;
  void SetLocatorText(const std::string& text);

  const TableLayout& layout_;
  TableScreen& screen_;
  const int point_field_;
  PageList page_;
  CasesFields cas_;
  int bar_row_ = kFirstPageRow;
  int bar_col_ = kBarColumn;
  bool got_one_ = false;
  // Record numbers of the rows read during the key being acted on.
  std::vector<uint32_t> read_this_key_;
  bool message_shown_ = false;
  uint32_t hilite_ptr_ = 0;
  int search_len_ = 0;
  int saved_request_ = 0;
  bool keep_open_ = true;
  int32_t show_date_ = 0;
  // The last turn took the fields into their variables (Ctrl-Enter).
  bool fields_taken_ = false;
  // FieldKeysRead() when the table last finished with the bar: a later
  // reading more than one key on means keys were handled inside the bar.
  uint32_t keys_mark_ = 0;
};

void CaseTable::Run() {
  saved_request_ = Globals().UPDATE_REQUEST.value();
  screen::OpenScreen(screen_.def);
  screen::CursorAt();
  set_row_no(1);
  bar_row_ = screen::FieldRow(screen::ScreenItem::Field(point_field_));
  bar_col_ = screen::FieldCol(screen::ScreenItem::Field(point_field_));
  keep_open_ = true;
  if (layout_.one_date) {
    show_date_ = cas_.date.value();
  } else {
    LoadFirstPage();
  }
  while (Turn()) {
  }
  page_.Free();
}

bool CaseTable::Turn() {
  Globals().UPDATE_REQUEST.Set(saved_request_);
  // The date field shows SHOW_DATE, except on the turn after a Ctrl-Enter:
  // the date just taken from the field is then the one the finish-all pass
  // completes the field with.
  if (layout_.one_date && !fields_taken_) cas_.date.Set(show_date_);
  fields_taken_ = false;
  const AcceptTurn turn = NextAcceptTurn(point_field_);
  if (turn == AcceptTurn::kLeave) return false;
  // A message stays until the next key.
  if (message_shown_) ShowMessage("");
  if (turn == AcceptTurn::kAgain) {
    fields_taken_ = true;
    return true;
  }
  const KeyCode key = screen::LastKey();
  const int field = screen::FieldNum();
  if (field == kTableFieldBack) {
    return key != console::kKeyEsc && keep_open_;
  }
  OnField(field, key);
  return true;
}

void CaseTable::OnField(int field, KeyCode key) {
  if (field == point_field_) {
    OnPointField(key);
  } else if (layout_.one_date && field == kDateTableFieldDate) {
    if (cas_.date.value() == 0) {
      // The date is required: Enter refuses a field without a valid date,
      // and so does a Ctrl-Enter, whose finish-all pass does not check it.
      screen::GoField(kDateTableFieldDate);
      console::beep();
      return;
    }
    show_date_ = cas_.date.value();
    set_row_no(1);
    LoadFirstPage();
    keep_open_ = true;
  } else if (layout_.one_date && field == kDateTableFieldTurn) {
    screen::GoField(key == console::kKeyEsc ? kDateTableFieldDate
                                            : point_field_);
  } else if (!layout_.one_date && field == kTableFieldTurn) {
    if (key == console::kKeyEsc) {
      screen::GoField(kTableFieldBack);
      SetLocatorText("");
      screen::CursorAt();
    } else {
      screen::GoField(point_field_);
      search_len_ = 0;
      screen::CursorAt(kLocatorRow, layout_.locator_column);
      keys_mark_ = screen::FieldKeysRead();
    }
  }
}

void CaseTable::OnPointField(KeyCode key) {
  // Keys the bar handled itself (Up and Down within the page, Home, End,
  // refused keys) came before this one: none of them is typing, so the
  // locator starts again.
  if (screen::FieldKeysRead() - keys_mark_ > 1) ResetLocator();
  if (page_.Count() == 0) {
    AddToEmptyPage();
  } else if (layout_.one_date || Locate(key)) {
    Act(key);
  }
  keys_mark_ = screen::FieldKeysRead();
}

void CaseTable::AddToEmptyPage() {
  cas_.Clear(core::ClearMode::kBlank);
  screen::TakeFields();
  if (layout_.one_date) show_date_ = cas_.date.value();
  files::Get(cases(), 0);
  CallForm(kRequestAdd);
  hilite_ptr_ = Pointer();
  LoadFirstPage();
  if (page_.Count() == 0) {
    keep_open_ = false;
    screen::GoField(layout_.one_date ? kDateTableFieldDate : kTableFieldBack);
  }
}

// ---- The locator ------------------------------------------------------------

std::string CaseTable::LocatorText() const {
  return core::ToText(screen::ScreenVariable(screen_.locator_text));
}

void CaseTable::SetLocatorText(const std::string& text) {
  core::Assign(text, screen::ScreenVariable(screen_.locator_text));
}

void CaseTable::ResetLocator() {
  if (layout_.one_date) return;
  search_len_ = 0;
  SetLocatorText("");
  screen::CursorAt(kLocatorRow, layout_.locator_column);
}

// Returns false when the key is not to be acted on (typing goes on).  Only
// a key that is part of the typed value waits for typing to pause; any
// other key resets the locator and is acted on at once.
bool CaseTable::Locate(KeyCode key) {
  const bool typing = IsCharacter(key) || key == console::kKeyBackspace;
  if (IsCharacter(key)) {
    if (search_len_ < layout_.locator_length) {
      SetLocatorText(LocatorText().substr(0, search_len_) +
                     static_cast<char>(key));
      ++search_len_;
    }
  } else if (key == console::kKeyBackspace) {
    if (search_len_ > 0) {
      --search_len_;
      SetLocatorText(LocatorText().substr(0, search_len_));
    }
  } else {
    search_len_ = 0;
    SetLocatorText("");
  }
  screen::CursorAt(kLocatorRow, layout_.locator_column + search_len_);
  const core::Var& sort = cas_.Field(layout_.sort_field);
  sort.Set(TrimRight(LocatorText()));
  if (!typing) return true;
  WaitForTypingPause();
  const KeyCode waiting = screen::KeyWaiting();
  if (IsCharacter(waiting) || waiting == console::kKeyBackspace) return false;
  if (search_len_ > 0) Search();
  return true;
}

void CaseTable::WaitForTypingPause() {
  platform::Clock& clock = platform::CurrentClock();
  const int32_t wait_start = core::TimeOfDay();
  const uint64_t start_ticks = clock.Ticks();
  while (screen::KeyWaiting() == 0) {
    const int32_t elapsed =
        (core::TimeOfDay() - wait_start + kDayHundredths) % kDayHundredths;
    if (elapsed > kLocatorPause) return;
    if (clock.Ticks() - start_ticks > kLocatorPauseTicks) return;
    clock.SleepMs(kPollSleepMs);
  }
}

// The page starting with the first case not less than the locator text (the
// last case when every case is less).  The key's other components are
// blanked first: left from the case read last, a date there would pass over
// the earlier actions of a case whose value was typed in full.
void CaseTable::Search() {
  cas_.Clear(core::ClearMode::kBlank);
  cas_.Field(layout_.sort_field).Set(TrimRight(LocatorText()));
  files::Set(key(), key());
  const int rc = files::Next(cases());
  if (files::Eof(cases()) && rc != 0) {
    files::Set(key());
    files::Previous(cases());
  }
  hilite_ptr_ = Pointer();
  PositionOnCurrentRecord();
  page_.Free();
  PageForward();
}

// Makes the next read in the key's order read the record just read again.
// (A SKIP back one record would not do at the first record of the order:
// the position stays on that record and the next read gives the second.)
void CaseTable::PositionOnCurrentRecord() {
  files::Set(key(), key(), Pointer());
}

// ---- Keys acted on
// ------------------------------------------------------------

void CaseTable::CallForm(int request) {
  Globals().UPDATE_REQUEST.Set(request);
  core::Call(form_for_test ? *form_for_test
                           : Procedure(ProcedureIndex::CASE_FORM));
}

// The case of the bar's row read into the record buffer; false when it can
// no longer be read.
bool CaseTable::GetCurrentRow() {
  if (!page_.Get(row_no())) return false;
  return !CaseGone();
}

bool CaseTable::CaseGone() {
  if (files::Get(cases(), static_cast<uint32_t>(page_.record_no.value())) !=
      0) {
    return true;
  }
  return !SameCaseNo(page_.case_no.value(), cas_.case_no.value());
}

void CaseTable::ShowMessage(std::string_view text) {
  core::Assign(core::Centre(text, kTableMessageLength),
               screen::ScreenVariable(screen_.message));
  message_shown_ = !text.empty();
}

void CaseTable::RowCaseGone() {
  ShowMessage(kMessageDeletedElsewhere);
  console::beep();
  CloseUpGoneRows();
}

void CaseTable::CloseUpGoneRows() {
  const int count = page_.Count();
  if (count == 0) return;
  files::RecordFile& file = cases();
  const uint32_t current = Pointer();
  std::vector<uint8_t> record(file.record(),
                              file.record() + kCasesRecordLength);
  const std::vector<uint8_t> memo = file.memo();
  std::vector<bool> gone(static_cast<size_t>(count) + 1, false);
  std::vector<uint32_t> numbers(static_cast<size_t>(count) + 1, 0);
  bool any = false;
  bool checked = false;
  for (int n = 1; n <= count; ++n) {
    page_.Get(n);
    numbers[n] = static_cast<uint32_t>(page_.record_no.value());
    if (std::find(read_this_key_.begin(), read_this_key_.end(), numbers[n]) !=
        read_this_key_.end()) {
      continue;
    }
    checked = true;
    gone[n] = CaseGone();
    any = any || gone[n];
  }
  if (!any) {
    // The current record and the buffers as the key left them.
    if (checked) files::Get(file, current);
    std::memcpy(file.record(), record.data(), record.size());
    std::copy(memo.begin(), memo.end(), file.memo().begin());
    return;
  }
  // The bar keeps its case, or takes the case after it (before it at the
  // end of the page).
  const int bar = std::clamp(row_no(), 1, count);
  uint32_t anchor = 0;
  for (int n = bar; n <= count && anchor == 0; ++n) {
    if (!gone[n]) anchor = numbers[n];
  }
  for (int n = bar - 1; n >= 1 && anchor == 0; --n) {
    if (!gone[n]) anchor = numbers[n];
  }
  // Where the page's first case stood, should no row be left.
  page_.Get(1);
  uint8_t first[kPageEntrySize];
  std::memcpy(first, page_.bytes, sizeof first);
  for (int n = count; n >= 1; --n) {
    if (!gone[n]) continue;
    page_.Get(n);
    page_.Delete();
  }
  if (page_.Count() == 0) {
    std::memcpy(page_.bytes, first, sizeof first);
    page_.KeyFieldsToRecord(layout_.key_fields);
    files::Set(key(), key(), static_cast<uint32_t>(page_.record_no.value()));
    if (!PageForward()) set_row_no(std::min(bar, std::max(page_.Count(), 1)));
    return;
  }
  int anchor_at = 1;
  for (int n = 1; n <= page_.Count(); ++n) {
    page_.Get(n);
    if (static_cast<uint32_t>(page_.record_no.value()) == anchor) anchor_at = n;
  }
  // The rows above the bar's case are filled from before the page, the rest
  // from after it; at either end of the order from the other side.
  if (anchor_at < bar) {
    PositionBeforePage();
    for (int i = anchor_at; i < bar; ++i) {
      ReadOneBack();
      if (!got_one_) break;
    }
  }
  if (page_.Count() < kPageRows) {
    PositionAfterPage();
    while (page_.Count() < kPageRows) {
      ReadOneForward();
      if (!got_one_) break;
    }
  }
  if (page_.Count() < kPageRows) {
    PositionBeforePage();
    while (page_.Count() < kPageRows) {
      ReadOneBack();
      if (!got_one_) break;
    }
  }
  hilite_ptr_ = anchor;
  ShowPage();
}

void CaseTable::Act(KeyCode key) {
  read_this_key_.clear();
  switch (key) {
    case console::kKeyIns:
      cas_.Clear(core::ClearMode::kBlank);
      if (layout_.one_date) cas_.date.Set(show_date_);
      files::Get(cases(), 0);
      CallForm(kRequestAdd);
      if (FormWrote()) {
        hilite_ptr_ = Pointer();
        LoadFromRecord();
      }
      break;
    case console::kKeyEnter:
    case console::kKeyCtrlEnter:
      if (!GetCurrentRow()) {
        RowCaseGone();
        return;
      }
      CallForm(kRequestChange);
      if (FormWrote()) {
        hilite_ptr_ = Pointer();
        LoadFromRecord();
      }
      break;
    case console::kKeyDel:
      if (!GetCurrentRow()) {
        RowCaseGone();
        return;
      }
      CallForm(kRequestDelete);
      if (FormWrote()) ReloadAfterDelete();
      break;
    case console::kKeyDown: {
      PositionAfterPage();
      const bool was_full = page_.Count() >= kPageRows;
      ReadOneForward();
      if (!got_one_) break;
      if (!was_full) {
        // A short page grew (another station added a case after it): the
        // rows stay where they are and the new one goes below them.
        ShowPage();
        break;
      }
      screen::ShiftArea(bar_row_, bar_col_, kAreaRows, kAreaColumns, 1);
      page_.Get(page_.Count());
      WriteRow();
      break;
    }
    case console::kKeyPgDn:
      PositionAfterPage();
      PageForward();
      break;
    case console::kKeyCtrlPgDn:
      LoadLastPage();
      set_row_no(page_.Count());
      break;
    case console::kKeyUp:
      PositionBeforePage();
      ReadOneBack();
      if (!got_one_) break;
      screen::ShiftArea(bar_row_, bar_col_, kAreaRows, kAreaColumns, -1);
      page_.Get(1);
      WriteRow();
      break;
    case console::kKeyPgUp:
      PositionBeforePage();
      PageBack();
      break;
    case console::kKeyCtrlPgUp:
      LoadFirstPage();
      set_row_no(1);
      break;
    default:
      return;  // nothing read
  }
  CloseUpGoneRows();
}

// ---- The page routines
// --------------------------------------------------------

void CaseTable::LoadFirstPage() {
  page_.Free();
  cas_.Clear(core::ClearMode::kLowest);
  if (layout_.one_date) {
    page_.record_no.Set(0);
    cas_.date.Set(show_date_);
    files::Set(key(), key(), 0);
  } else {
    files::Set(key());
  }
  for (int i = 0; i < kPageRows; ++i) {
    ReadOneForward();
    if (!got_one_) break;
  }
  set_row_no(1);
  ShowPage();
}

void CaseTable::LoadLastPage() {
  const int saved_row = row_no();
  page_.Free();
  cas_.Clear(core::ClearMode::kHighest);
  if (layout_.one_date) {
    page_.record_no.Set(kHighestRecord);
    cas_.date.Set(show_date_);
    files::Set(key(), key(), static_cast<uint32_t>(kHighestRecord));
  } else {
    files::Set(key());
  }
  for (int i = kPageRows; i >= 1; --i) {
    set_row_no(i);
    ReadOneBack();
    if (!got_one_) break;
  }
  set_row_no(saved_row);
  ShowPage();
}

void CaseTable::ReadOneForward() {
  got_one_ = false;
  if (files::Eof(cases())) return;
  if (files::Next(cases()) != 0) return;
  if (layout_.one_date && cas_.date.value() != show_date_) return;
  got_one_ = true;
  read_this_key_.push_back(Pointer());
  page_.FromRecord(Pointer());
  page_.Append();
  page_.Get(page_.Count() - kPageRows);  // a full page loses its top row
  page_.Delete();
}

void CaseTable::ReadOneBack() {
  got_one_ = false;
  if (files::Bof(cases())) return;
  if (files::Previous(cases()) != 0) return;
  if (layout_.one_date && cas_.date.value() != show_date_) return;
  got_one_ = true;
  read_this_key_.push_back(Pointer());
  page_.FromRecord(Pointer());
  page_.InsertFront();
  page_.Get(kPageRows + 1);  // a full page loses its bottom row
  page_.Delete();
}

// The last row's case read again, so that the next read gives the one after.
// When that case is gone (another station deleted it or moved it in the
// order), the read gives the case that now follows the page instead; the
// position goes back onto it, so that it is the next case read.
void CaseTable::PositionAfterPage() {
  page_.Get(page_.Count());
  page_.KeyFieldsToRecord(layout_.key_fields);
  const auto boundary = static_cast<uint32_t>(page_.record_no.value());
  files::Set(key(), key(), boundary);
  if (files::Next(cases()) == 0 && Pointer() != boundary) {
    PositionOnCurrentRecord();
  }
}

// The first row's case read again, so that the next read back gives the one
// before; a case that is gone is handled as in PositionAfterPage.
void CaseTable::PositionBeforePage() {
  page_.Get(1);
  page_.KeyFieldsToRecord(layout_.key_fields);
  const auto boundary = static_cast<uint32_t>(page_.record_no.value());
  files::Set(key(), key(), boundary);
  if (files::Previous(cases()) == 0 && Pointer() != boundary) {
    PositionOnCurrentRecord();
  }
}

// From an empty page list a short page is shown as it is, unless nothing at
// all follows the position (the case it started from was the last and is
// gone): the last page is loaded then, with the bar on its last row, the
// case nearest to that position, so that the table offers to add a case
// only when it has none.  Returns true in that case.
bool CaseTable::PageForward() {
  const int start_count = page_.Count();
  for (int i = 0; i < kPageRows; ++i) {
    ReadOneForward();
    if (got_one_) continue;
    if (start_count == 0 && page_.Count() > 0) break;
    LoadLastPage();
    if (start_count > 0) return false;
    set_row_no(std::max(page_.Count(), 1));
    return true;
  }
  ShowPage();
  return false;
}

void CaseTable::PageBack() {
  for (int i = 0; i < kPageRows; ++i) {
    ReadOneBack();
    if (!got_one_) break;
  }
  ShowPage();
}

// After an add or a change: the page starts with the case HILITE_PTR names
// (the record buffer holds its key value), with the bar on it.
void CaseTable::LoadFromRecord() {
  files::Set(key(), key(), hilite_ptr_);
  if (hilite_ptr_ == 0) {
    files::Next(cases());
    hilite_ptr_ = Pointer();
    PositionOnCurrentRecord();
  }
  page_.Free();
  PageForward();
}

void CaseTable::ReloadAfterDelete() {
  const int saved_row = row_no();
  page_.Get(1);
  page_.KeyFieldsToRecord(layout_.key_fields);
  files::Set(key(), key(), static_cast<uint32_t>(page_.record_no.value()));
  page_.Free();
  if (PageForward()) return;
  // A page that came back shorter keeps the bar on its last row.
  set_row_no(std::clamp(saved_row, 1, std::max(page_.Count(), 1)));
}

void CaseTable::ShowPage() {
  int bar = row_no();
  for (int n = 1; n <= page_.Count(); ++n) {
    set_row_no(n);
    page_.Get(n);
    WriteRow();
    if (hilite_ptr_ != 0 &&
        static_cast<uint32_t>(page_.record_no.value()) == hilite_ptr_) {
      bar = n;
    }
  }
  for (int n = page_.Count() + 1; n <= kPageRows; ++n) {
    screen::Wipe(bar_row_ + n - 1, bar_col_, 1, kAreaColumns);
  }
  set_row_no(bar);
  hilite_ptr_ = 0;
  cas_.Clear(core::ClearMode::kBlank);
}

// The entry buffer into page row ROW_NO.
void CaseTable::WriteRow() {
  const core::Var* fields[] = {&page_.case_no, &page_.caption, &page_.judge,
                               &page_.status,  &page_.atty,    &page_.acct};
  for (size_t i = 0; i < std::size(fields); ++i) {
    core::Assign(*fields[i], screen::ScreenVariable(screen_.row_strings[i]));
  }
}

}  // namespace

void RunCaseTable(const TableLayout& layout) {
  CaseTable table(layout);
  table.Run();
}

void SetCaseFormForTest(const core::ProcedureEntry* form) {
  form_for_test = form;
}

}  // namespace taldo::app
