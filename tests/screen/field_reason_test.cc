// Row 25 says why a field refuses to complete, until the next key.
#include "runtime/screen/field_reason.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/core/bottom_line.h"
#include "runtime/core/picture.h"
#include "runtime/core/standard_date.h"
#include "runtime/core/string_functions.h"
#include "runtime/screen/field_handler.h"
#include "runtime/screen/screen_def.h"
#include "tests/screen/screen_test_support.h"

namespace taldo::screen {
namespace {

using console::KeyCode;

constexpr uint8_t kScreenColour = 0x17;
constexpr uint8_t kFieldColour = 0x1F;
constexpr uint8_t kHighlight = 0x70;
constexpr int kRow = 5;
constexpr int kColumn = 10;
constexpr int kLength = 8;
constexpr char kRange[] =
    "Enter a date as MM/DD/YYYY between 01/01/1801 and 12/31/2099";

core::Descriptor Constant(const char* text) {
  auto* bytes = reinterpret_cast<uint8_t*>(const_cast<char*>(text));
  return core::Descriptor::String(bytes, static_cast<int>(std::strlen(text)))
      .AsConstant();
}

enum class Kind { kString, kText, kDate };

// A full screen over a row 25 of its own (text in the screen colour): a
// passed-over field 1 and the field under test, field 2.
class FieldReasonTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    console_.SetBlankDelayTicks(0);
    device_.SetIdleLimitMs(1000);
  }
  void TearDown() override {
    console_.SetPreReadHook(nullptr);
    TakeDownFieldReason();
    ScreenTest::TearDown();
  }

  void Open(Kind kind, uint16_t options, const char* name = nullptr) {
    std::memset(text_, ' ', sizeof text_);
    ScreenBuilder b = ScreenBuilder::FullScreen(kScreenColour);
    b.Text(25, 1, "F1 Help  Esc Back  Ctrl-Enter Done");
    b.Entry(1, 1);
    RecordRef field = kind == Kind::kText
                          ? b.TextField(kRow, kColumn, 2, 20, kFieldColour)
                          : b.Entry(kRow, kColumn, kFieldColour);
    if (kind == Kind::kString) {
      field.Picture(&string_picture_)
          .Bind(core::Descriptor::String(text_, kLength));
    } else if (kind == Kind::kText) {
      field.Bind(core::Descriptor::String(text_, 40));
    } else {
      field.Picture(&date_picture_).Bind(core::Descriptor::Long(date_));
    }
    field.Highlight(kHighlight).Options(options | kEntryOverwrite);
    if (name != nullptr) field.Prompt(Constant(name));
    def_ = b.Build();
    OpenScreen(def_);
    screen_ = CurrentScreenContext();
    ASSERT_NE(screen_, nullptr);
    field_ = screen_->field(2);
    row25_ = Row25();
  }
  int Run() {
    const ScreenRecord& r = screen_->record_of(*field_);
    if (r.kind == RecordKind::kText) return HandleTextField(*screen_, *field_);
    if (r.picture->kind == core::PictureKind::kDate) {
      return HandlePictureField(*screen_, *field_);
    }
    return HandleStringField(*screen_, *field_);
  }

  std::vector<console::Cell> Row25() const {
    std::vector<console::Cell> cells = Snapshot();
    return std::vector<console::Cell>(cells.end() - 80, cells.end());
  }
  // The notice on row 25: its text when the row is in the notice colour,
  // "" when the row is the screen's own.
  std::string Notice() const {
    if (Row25() == row25_) return "";
    EXPECT_EQ(Attr(25, 1), core::kBottomLineAttribute);
    const std::string row = core::Clip(Text(25, 1, 80));
    return row.substr(std::min(row.size(), row.find_first_not_of(' ')));
  }
  // Records every notice seen when a key is looked for or read.
  void WatchNotices() {
    console_.SetPreReadHook([this](int why) -> KeyCode {
      if (why == console::kPreReadForFlush) return 0;
      const std::string now = Notice();
      if (seen_.empty() || seen_.back() != now) seen_.push_back(now);
      return 0;
    });
  }
  int32_t Date() const {
    return static_cast<int32_t>(date_[0] | date_[1] << 8 | date_[2] << 16 |
                                static_cast<uint32_t>(date_[3]) << 24);
  }

  core::Picture string_picture_ = core::StringPicture(kLength);
  core::Picture date_picture_ = core::DatePicture(2);
  uint8_t text_[40];
  uint8_t date_[4] = {0, 0, 0, 0};
  ScreenDef def_;
  ScreenContext* screen_ = nullptr;
  Field* field_ = nullptr;
  std::vector<console::Cell> row25_;
  std::vector<std::string> seen_;
};

// A required field left blank flashes and beeps as ever, and row 25 tells
// why while it flashes; the key that ends the flash gives the row back.
TEST_F(FieldReasonTest, RequiredBlankFieldSaysWhyUntilTheNextKey) {
  const struct {
    Kind kind;
    const char* name;
    std::vector<KeyCode> complete;  // Enter in the field, as often as it takes
    const char* reason;
  } kCases[] = {
      {Kind::kString, "Client", {console::kKeyEnter}, "Client is required"},
      {Kind::kString, nullptr, {console::kKeyEnter}, "This field is required"},
      {Kind::kText,
       "Remarks",
       {console::kKeyEnter, console::kKeyEnter},
       "Remarks is required"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.reason);
    ResetScreenEngineForTest();
    seen_.clear();
    Open(c.kind, kEntryRequired, c.name);
    const int bells = device_.bells();
    for (int i = 0; i < 2; ++i) {
      if (i == 1) Type("Z");
      for (KeyCode key : c.complete) device_.PushCode(key);
    }
    WatchNotices();
    EXPECT_EQ(Run(), 3);
    EXPECT_EQ(device_.bells() - bells, 1);
    EXPECT_EQ(seen_, (std::vector<std::string>{"", c.reason, ""}));
    EXPECT_EQ(Row25(), row25_);
    EXPECT_FALSE(FieldReasonShown());
    EXPECT_EQ(text_[0], 'Z');
    console_.SetPreReadHook(nullptr);
  }
}

// The same in a finish-all run: the blank required field stops it, and says
// why.
TEST_F(FieldReasonTest, FinishAllStoppedByABlankFieldSaysWhy) {
  Open(Kind::kString, kEntryRequired, "Client");
  screen_->finish_all = true;
  Type("Z");
  Keys({console::kKeyEnter});
  WatchNotices();
  EXPECT_EQ(Run(), 3);
  EXPECT_FALSE(screen_->finish_all);
  EXPECT_EQ(seen_, (std::vector<std::string>{"Client is required", ""}));
  EXPECT_EQ(Row25(), row25_);
}

// A required date field that refuses Enter beeps, goes back to its start,
// and row 25 says what is wrong with the date until the next key.
TEST_F(FieldReasonTest, DateFieldSaysWhyItRefusesTheDate) {
  const struct {
    const char* name;
    const char* typed;
    std::string reason;
  } kCases[] = {
      {"Due", "02302026", "Not a date: February has 28 days in 2026"},
      {"Due", "04312026", "Not a date: April has 30 days"},
      {"Due", "13011991", "Not a date: the month must be 1 to 12"},
      {"Due", "12312100", kRange},
      {"Due", "01011800", kRange},
      {"Due", "", "Due is required: enter it as MM/DD/YYYY"},
      {nullptr, "", "A date is required: enter it as MM/DD/YYYY"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.typed);
    ResetScreenEngineForTest();
    std::memset(date_, 0, sizeof date_);
    Open(Kind::kDate, kEntryRequired, c.name);
    const int bells = device_.bells();
    Type(c.typed);
    Keys({console::kKeyEnter});
    std::string shown, field;
    int column = 0, refused_bells = 0, calls = 0;
    device_.SetExhaustedHandler([&] {
      if (++calls > 1) throw std::runtime_error("no keys");
      shown = Notice();
      field = Text(kRow, kColumn, 10);
      column = device_.shown_cursor_column();
      refused_bells = device_.bells() - bells;
      Type("02282026");
      Keys({console::kKeyEnter});
    });
    EXPECT_EQ(Run(), 3);
    EXPECT_EQ(shown, c.reason);
    EXPECT_EQ(refused_bells, 1);
    EXPECT_EQ(column, kColumn);  // back at the start
    EXPECT_EQ(Date(), core::StandardDate(2, 28, 2026));
    EXPECT_EQ(Row25(), row25_);
    EXPECT_FALSE(FieldReasonShown());
  }
}

// A character that no date holds (a "-" where the picture has "/") beeps
// and row 25 shows how a date is typed; a digit past the end only beeps.
TEST_F(FieldReasonTest, CharacterADateCannotHoldShowsHowToTypeIt) {
  Open(Kind::kDate, kEntryRequired, "Due");
  const int bells = device_.bells();
  Type("2-");
  std::vector<std::string> shown;
  int calls = 0;
  device_.SetExhaustedHandler([&] {
    shown.push_back(Notice());
    if (++calls == 1) {
      Type("/15/19920");  // the last digit finds no room
    } else if (calls == 2) {
      Keys({console::kKeyEnter});
    } else {
      throw std::runtime_error("no keys");
    }
  });
  EXPECT_EQ(Run(), 3);
  EXPECT_EQ(shown, (std::vector<std::string>{kRange, ""}));
  EXPECT_EQ(device_.bells() - bells, 2);
  EXPECT_EQ(Date(), core::StandardDate(2, 15, 1992));
}

// A field that takes what it holds says nothing: optional fields, and a
// valid date.
TEST_F(FieldReasonTest, FieldThatTakesItsTextSaysNothing) {
  Open(Kind::kDate, 0, "Due");
  Type("02302026");
  Keys({console::kKeyEnter});
  WatchNotices();
  EXPECT_EQ(Run(), 3);
  EXPECT_EQ(Date(), 0);
  EXPECT_EQ(seen_, (std::vector<std::string>{""}));
  EXPECT_EQ(RefusalReason(*screen_, *field_, "  /  /    "), "");

  Open(Kind::kString, 0, "Client");
  EXPECT_EQ(RefusalReason(*screen_, *field_, "        "), "");
  Open(Kind::kString, kEntryRequired, "Client");
  EXPECT_EQ(RefusalReason(*screen_, *field_, "X       "), "");
  EXPECT_EQ(RefusalReason(*screen_, *field_, "        "), "Client is required");
}

// A procedure that refuses a field itself has the engine say why, from
// what the field holds.
TEST_F(FieldReasonTest, ExplainFieldRefusalTellsWhatTheFieldHolds) {
  Open(Kind::kDate, kEntryRequired, "Due");
  ExplainFieldRefusal(2);
  EXPECT_EQ(Notice(), "Due is required: enter it as MM/DD/YYYY");
  // Centred over the 80 columns.
  EXPECT_EQ(Text(25, 21, 10), "Due is req");
  TakeDownFieldReason();
  EXPECT_EQ(Row25(), row25_);

  const int32_t day = core::StandardDate(3, 4, 1992);
  for (int i = 0; i < 4; ++i) date_[i] = static_cast<uint8_t>(day >> 8 * i);
  ExplainFieldRefusal(2);
  EXPECT_FALSE(FieldReasonShown());
  EXPECT_EQ(Row25(), row25_);
}

}  // namespace
}  // namespace taldo::screen
