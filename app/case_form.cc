// CASE_FORM: the one place where cases are added, changed and deleted.
#include "app/case_form.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <span>

#include "app/accept_turn.h"
#include "app/cases_file.h"
#include "app/globals.h"
#include "app/procedure_table.h"
#include "runtime/console/console_ops.h"
#include "runtime/console/key_codes.h"
#include "runtime/core/byte_order.h"
#include "runtime/core/error.h"
#include "runtime/core/list.h"
#include "runtime/core/picture.h"
#include "runtime/core/stop_screen.h"
#include "runtime/core/string_functions.h"
#include "runtime/core/value.h"
#include "runtime/files/record.h"
#include "runtime/files/statements.h"
#include "runtime/screen/accept.h"
#include "runtime/screen/display.h"
#include "runtime/screen/field_reason.h"
#include "runtime/screen/open_screen.h"

namespace taldo::app {
namespace {

// HOLD before the second read: the constant 0.1 taken as whole seconds, so a
// hold of another station is not waited for.
constexpr int32_t kNoHoldWait = 0;
// The abandon interval while waiting for another station's hold (seconds).
constexpr int32_t kAbandonSeconds = 120;

// The save list's entry: the record of CASES followed by the memo REMARKS.
constexpr size_t kSaveRecordOffset = 0;
constexpr size_t kSaveMemoOffset = kCasesRecordLength;
constexpr size_t kSaveEntryLength = kCasesRecordLength + kRemarksLength;
static_assert(kSaveEntryLength == 102);

// Positions in the save list.
constexpr int kFirstVersion = 1;  // as read (or as another station wrote it)
constexpr int kUserVersion = 2;   // the user's edit, while it is written

// ---- The screen -----------------------------------------------------------

struct FormPictures {
  core::Picture case_no = core::StringPicture(kCaseNoLength);
  core::Picture caption = core::StringPicture(kCaptionLength);
  core::Picture judge = core::StringPicture(kJudgeLength);
  core::Picture action_code = core::StringPicture(kActionCodeLength);
  core::Picture status = core::StringPicture(kStatusLength);
  core::Picture date = core::DatePicture(2);
  core::Picture atty = core::StringPicture(kAttyLength);
  core::Picture acct = core::StringPicture(kAcctLength);
};

const FormPictures& Pictures() {
  static const FormPictures* pictures = new FormPictures();
  return *pictures;
}

core::Descriptor CaseField(uint16_t offset, uint16_t length) {
  return core::Descriptor::String(CASES().record() + offset, length);
}

// A field's name in the reasons the screen engine gives on row 25 (its
// prompt): a constant over text that lives as long as the program.
core::Descriptor NameConstant(std::string_view name) {
  // Read-only: the constant is never written through it.
  auto* bytes = reinterpret_cast<uint8_t*>(const_cast<char*>(name.data()));
  return core::Descriptor::String(bytes, static_cast<int>(name.size()))
      .AsConstant();
}

struct FormScreen {
  screen::ScreenDef def;
  int message_record = 0;  // index of the message line's record
};

FormScreen BuildFormScreen() {
  using screen::ScreenBuilder;
  const FormPictures& pic = Pictures();
  ScreenBuilder b = ScreenBuilder::Window(kFormHeight, kFormWidth, kFormColour);
  b.Box(kFormFrameColour);
  b.Text(2, 9, "Case Management Data", kFormColour);
  b.Text(5, 4, "CASE NO:", kFormColour);
  b.Text(6, 4, "CAPTION:", kFormColour);
  b.Text(7, 4, "JUDGE  :", kFormColour);
  b.Text(8, 4, "CODE   :", kFormColour);
  b.Text(9, 4, "STATUS :", kFormColour);
  b.Text(10, 4, "DATE   :", kFormColour);
  b.Text(11, 4, "ATTY   :", kFormColour);
  b.Text(12, 4, "FILE NO", kFormColour);
  b.Text(12, 11, ":", kFormColour);
  b.Text(13, 4, "REMARKS:", kFormColour);
  FormScreen form;
  form.message_record = b.Variable(kFormMessageRow, kFormMessageColumn,
                                   kFormMessageLength, kFormColour)
                            .Flags(screen::kRecordBright)
                            .index();

  constexpr uint16_t kText = screen::kEntryOverwrite;
  constexpr uint16_t kLeft = kText | screen::kEntryLeftJustify;
  // Which fields a case must have is the case file's rule (import keeps it
  // too), not the screen's.
  constexpr auto required = [](uint16_t field) -> uint16_t {
    return IsRequiredField(field) ? screen::kEntryRequired : 0;
  };
  auto entry = [&b](int row, std::string_view name,
                    const core::Picture* picture,
                    const core::Descriptor& variable, uint16_t options) {
    b.Entry(row, 12, kFormColour)
        .Highlight(kFormHighlight)
        .Picture(picture)
        .Bind(variable)
        .Options(options)
        .Prompt(NameConstant(name));
  };
  b.Entry(3, 34);  // 1
  entry(5, kNameCaseNo, &pic.case_no, CaseField(kCaseNoOffset, kCaseNoLength),
        kLeft | required(kFieldCaseNo));
  entry(6, kNameCaption, &pic.caption,
        CaseField(kCaptionOffset, kCaptionLength),
        kLeft | required(kFieldCaption));
  entry(7, kNameJudge, &pic.judge, CaseField(kJudgeOffset, kJudgeLength),
        kLeft | required(kFieldJudge));
  entry(8, kNameActionCode, &pic.action_code,
        CaseField(kActionCodeOffset, kActionCodeLength),
        kLeft | required(kFieldActionCode));
  entry(9, kNameStatus, &pic.status, CaseField(kStatusOffset, kStatusLength),
        kLeft | required(kFieldStatus));
  entry(10, kNameDate, &pic.date,
        core::Descriptor::Long(CASES().record() + kDateOffset),
        kText | required(kFieldDate));
  entry(11, kNameAtty, &pic.atty, CaseField(kAttyOffset, kAttyLength),
        kLeft | required(kFieldAtty));
  entry(12, kNameAcct, &pic.acct, CaseField(kAcctOffset, kAcctLength),
        kLeft | required(kFieldAcct));
  // The memo buffer is sized once from the declaration and never resized.
  b.TextField(13, 12, kRemarksLines, kRemarksLineLength, kFormColour)
      .Highlight(kFormHighlight)
      .Bind(core::Descriptor::String(CASES().memo().data(), kRemarksLength))
      .Options(kLeft)
      .Prompt(NameConstant(kNameRemarks));
  b.Entry(13, 32);  // 11
  b.Pause(13, 32);  // 12
  form.def = b.Build();
  return form;
}

const FormScreen& Form() {
  static const FormScreen* form = new FormScreen(BuildFormScreen());
  return *form;
}

// ---- The save list ----------------------------------------------------------

// The record and memo buffers of CASES to and from the save buffer.
void SaveCase(std::span<uint8_t> save) {
  files::RecordFile& cases = CASES();
  std::memcpy(save.data() + kSaveRecordOffset, cases.record(),
              kCasesRecordLength);
  std::memset(save.data() + kSaveMemoOffset, ' ', kRemarksLength);
  const std::vector<uint8_t>& memo = cases.memo();
  std::memcpy(save.data() + kSaveMemoOffset, memo.data(),
              std::min<size_t>(memo.size(), kRemarksLength));
}

void RestoreCase(std::span<const uint8_t> save) {
  files::RecordFile& cases = CASES();
  std::memcpy(cases.record(), save.data() + kSaveRecordOffset,
              kCasesRecordLength);
  std::vector<uint8_t>& memo = cases.memo();
  std::memcpy(memo.data(), save.data() + kSaveMemoOffset,
              std::min<size_t>(memo.size(), kRemarksLength));
}

// True when the buffers of CASES hold, byte for byte, the saved case.
bool SameAsSaved(std::span<const uint8_t> save) {
  std::array<uint8_t, kSaveEntryLength> now{};
  SaveCase(now);
  return std::equal(now.begin(), now.end(), save.begin());
}

// True when the record buffer's case number is the saved case's, compared
// as the case number key compares them (a-z as A-Z).
bool SameCaseNoAsSaved(std::span<const uint8_t> save) {
  const uint8_t* now = CASES().record() + kCaseNoOffset;
  const uint8_t* then = save.data() + kSaveRecordOffset + kCaseNoOffset;
  for (size_t i = 0; i < kCaseNoLength; ++i) {
    if (std::toupper(now[i]) != std::toupper(then[i])) return false;
  }
  return true;
}

// The status byte of the record last read into the buffer of CASES.
uint8_t CurrentStatus() { return CASES().fcb.record_prefix.status; }

// ---- The procedure ------------------------------------------------------

void ShowMessage() {
  core::Assign(core::Centre(Globals().FORM_MESSAGE.value(), kFormMessageLength),
               screen::ScreenVariable(Form().message_record));
}

// FORM_MESSAGE for the next turn, by what the form will write: REQUEST,
// which is UPDATE_REQUEST until a change turns into an add because its case
// is gone.
void SetMessageByRequest(int request) {
  switch (request) {
    case kRequestAdd:
      Globals().FORM_MESSAGE.Set(kMessageAdd);
      break;
    case kRequestChange:
      Globals().FORM_MESSAGE.Set(kMessageChange);
      break;
    case kRequestDelete:
      Globals().FORM_MESSAGE.Set(kMessageDelete);
      break;
    default:
      break;
  }
}

// A finish-all pass moving forward: finish-all mode is on, the last key is 0
// and entry continues after the field just completed.  (The last key alone
// does not tell: opening the screen sets it to 0 as well.)
bool FinishAllMovingOn() {
  const screen::ScreenContext* s = screen::CurrentScreenContext();
  return s != nullptr && s->finish_all && screen::LastKey() == 0 &&
         s->current_field > screen::FieldNum();
}

// True when a case to be added or changed has no date (the date field is
// required; the date picture reads an invalid date as 0).
bool MissingDate() {
  return Globals().UPDATE_REQUEST.value() != kRequestDelete &&
         core::GetI32(CASES().record() + kDateOffset) == 0;
}

class CaseForm {
 public:
  CaseForm() : save_list_(save_) {}
  CaseForm(const CaseForm&) = delete;
  CaseForm& operator=(const CaseForm&) = delete;

  void Run();

 private:
  enum class WriteOutcome { kDone, kEditAgain };

  WriteOutcome Write();
  // Holds the case and reads it again; false when nothing is to be written
  // now: another station changed the case (the user then edits the new
  // version), or a change finds the case gone (the user's version stays and
  // the next completion adds it).
  bool CheckAgainstFile();
  // The user's version (entry 2) back into the buffers of CASES.
  void RestoreUserVersion();

  std::array<uint8_t, kSaveEntryLength> save_{};
  core::List save_list_;
  int request_ = kRequestNone;  // REQUEST
  uint32_t record_no_ = 0;      // RECORD_NO
  // The status byte of the version in entry 1, as it was read.
  uint8_t first_status_ = 0;
};

void CaseForm::Run() {
  screen::OpenScreen(Form().def);
  screen::CursorAt();
  SaveCase(save_);
  save_list_.Add(kFirstVersion);
  request_ = Globals().UPDATE_REQUEST.value();
  screen::ShowFields();
  record_no_ = request_ == kRequestAdd ? 0 : files::Pointer(CASES());
  first_status_ = CurrentStatus();

  for (;;) {
    if (!FinishAllMovingOn()) ShowMessage();
    const AcceptTurn turn = NextAcceptTurn();
    if (turn == AcceptTurn::kLeave) break;
    SetMessageByRequest(request_);
    if (turn == AcceptTurn::kAgain) continue;
    const console::KeyCode key = screen::LastKey();
    const int field = screen::FieldNum();
    if (field == kFormFieldBack) {
      if (key == console::kKeyEsc) break;
      if (Globals().UPDATE_REQUEST.value() == kRequestDelete) {
        screen::GoField(kFormFieldConfirm);
      }
    } else if (field == kFormFieldWrite) {
      if (key == 0) {
        ShowMessage();
        screen::GoField(kFormFieldWrite);
      }
      if (MissingDate()) {
        // A finish-all pass does not check the required date; it is asked
        // for here, as Enter in the field would, and row 25 says why.
        screen::GoField(kFormFieldWrite);
        screen::GoField(kFormFieldDate);
        console::beep();
        screen::ExplainFieldRefusal(kFormFieldDate);
        continue;
      }
      if (Write() == WriteOutcome::kDone) break;
    } else if (field == kFormFieldConfirm) {
      // A finish-all pass (last key 0) confirms as Enter does.
      if (key == console::kKeyEnter || key == console::kKeyCtrlEnter ||
          key == 0) {
        screen::GoField(kFormFieldWrite);
      } else {
        console::beep();
      }
    }
  }
  save_list_.Free();
}

bool CaseForm::CheckAgainstFile() {
  files::RecordFile& cases = CASES();
  SaveCase(save_);
  save_list_.Add(kUserVersion);
  save_list_.Get(kFirstVersion);

  files::Hold(cases, kNoHoldWait);
  int read = files::Get(cases, record_no_);
  if (read == files::kRecordAlreadyHeld) {
    // Wait for the other station, or until its hold counts as abandoned.
    files::StaleWait(kAbandonSeconds);
    files::Hold(cases);
    read = files::Get(cases, record_no_);
    files::StaleWait();
  }
  RecordAgain again = RecordAgain::kOtherCase;
  if (read != files::kRecordNotFound) {
    again = CompareRecordAgain(first_status_, CurrentStatus(),
                               SameAsSaved(save_), SameCaseNoAsSaved(save_));
  }
  if (again == RecordAgain::kOtherCase) {
    // The record held now (if any) is not the case the user edited: it is
    // let go and nothing is written over it.
    if (read == 0) files::Release(cases);
    RestoreUserVersion();
    if (request_ == kRequestDelete) {
      // The case is gone, as the user wanted.
      Globals().UPDATE_REQUEST.Set(kRequestNone);
      return true;
    }
    // A change: the user sees that the case is gone, keeps the edit, and
    // adds it as a new case only by completing the form again.
    request_ = kRequestAdd;
    Globals().FORM_MESSAGE.Set(kMessageDeletedElsewhere);
    screen::GoField(kFormFieldCaseNo);
    console::beep();
    screen::ShowFields();
    return false;
  }
  if (again == RecordAgain::kChanged) {
    Globals().FORM_MESSAGE.Set(kMessageChangedElsewhere);
    screen::GoField(kFormFieldCaseNo);
    console::beep();
    files::Release(cases);
    SaveCase(save_);
    screen::ShowFields();
    save_list_.Put();
    first_status_ = CurrentStatus();
    return false;
  }
  RestoreUserVersion();
  return true;
}

void CaseForm::RestoreUserVersion() {
  save_list_.Get(kUserVersion);
  RestoreCase(save_);
  save_list_.Delete();
}

CaseForm::WriteOutcome CaseForm::Write() {
  const int update_request = Globals().UPDATE_REQUEST.value();
  // A change whose case was found gone has become an add: there is no case
  // left to check against.
  if (request_ == kRequestChange || request_ == kRequestDelete) {
    if (!CheckAgainstFile()) return WriteOutcome::kEditAgain;
    // A delete of a case another station deleted counts as done: there is
    // no record left to delete.
    if (Globals().UPDATE_REQUEST.value() == kRequestNone) {
      return WriteOutcome::kDone;
    }
  }
  files::RecordFile& cases = CASES();
  switch (request_) {
    case kRequestAdd:
      files::Add(cases);
      break;
    case kRequestChange:
      files::Put(cases);
      break;
    case kRequestDelete:
      files::Delete(cases);
      break;
    default:
      break;
  }
  const std::string message = core::ErrorText();
  if (!core::Clip(message).empty()) {
    // The user may go on past the stop; the case was not written, so the
    // caller is not told it was.
    core::Stop(CaseFormStopText(update_request, message));
    return WriteOutcome::kDone;
  }
  Globals().UPDATE_REQUEST.Set(kRequestNone);
  return WriteOutcome::kDone;
}

}  // namespace

const screen::ScreenDef& CaseFormScreen() { return Form().def; }

RecordAgain CompareRecordAgain(uint8_t status_then, uint8_t status_now,
                               bool same_bytes, bool same_case_no) {
  const bool rewritten_then = status_then & files::kStatusRewritten;
  const bool rewritten_now = status_now & files::kStatusRewritten;
  if (!same_case_no) return RecordAgain::kOtherCase;
  // Written afresh by ADD since it was read.
  if (!rewritten_now && (rewritten_then || !same_bytes)) {
    return RecordAgain::kOtherCase;
  }
  return same_bytes ? RecordAgain::kSame : RecordAgain::kChanged;
}

std::string CaseFormStopText(int update_request, std::string_view message) {
  std::string text = "Error: ";
  text += message;
  text += ' ';
  switch (update_request) {
    case kRequestAdd:
      text += "Adding to cases";
      break;
    case kRequestChange:
      text += "Changing cases";
      break;
    case kRequestDelete:
      text += "Deleting from cases";
      break;
    default:
      break;
  }
  if (text.size() > kStopTextLength) text.resize(kStopTextLength);
  return core::Clip(text);
}

void CASE_FORM() {
  CaseForm form;
  form.Run();
}

}  // namespace taldo::app
