/*
 * Implements the screen handler for critical errors. Decide saves the prompt area, the cursor and
 * the blank delay in a PromptScope and draws a box with the where and what lines and the choices
 * the device offers. It reads keys until one names an offered choice and then leaves only that
 * choice showing. The scope's destructor puts the saved screen, cursor and blank delay back when
 * Decide returns, and its BreakPollPause member is held for the whole prompt. CriticalWhereText
 * and CriticalWhatText build the two description lines from the CriticalError fields and the text
 * table.
 */
#include "runtime/core/critical_prompt.h"

#include <array>
#include <cctype>
#include <string_view>
#include <vector>

#include "runtime/console/console.h"
#include "runtime/console/console_ops.h"
#include "runtime/console/key_codes.h"
#include "runtime/core/keyboard_break_poll.h"
#include "runtime/core/runtime_screens_window.h"
#include "runtime/core/text_table.h"

namespace taldo::core {
namespace {

// The first inner row: the allocation-table texts start there.
constexpr int kPromptFirstInnerRow = kPromptRow + 1;
// Fixed: the device name of the printer, without its padding.
constexpr std::string_view kPrinterShortName = "PRN";

struct ChoiceLine {
  CriticalAction action;
  Choice letter;
  TextId text;
};

// In the order the prompt lists them.
constexpr std::array<ChoiceLine, 4> kChoiceLines = {{
    {CriticalAction::kRetry, Choice::kRetry, TextId::kRetryChoice},
    {CriticalAction::kAbort, Choice::kAbort, TextId::kAbortChoice},
    {CriticalAction::kFail, Choice::kFail, TextId::kFailChoice},
    {CriticalAction::kIgnore, Choice::kIgnore, TextId::kIgnoreChoice},
}};

// Trailing blanks are dropped, so both "PRN" and the padded "PRN     " match; a disk error never
// counts as the printer.
bool IsPrinter(const CriticalError& error) {
  if (error.device != CriticalDevice::kCharacter) return false;
  std::string_view name = error.device_name;
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return name == kPrinterShortName;
}

// Writes a choice line with the letter in parentheses highlighted.
void WriteChoice(int row, std::string_view text) {
  // The whole line is written first, then only the character after the first '(' is rewritten in
  // the letter attribute. A line without '(', or one ending at it, keeps a single attribute.
  WriteTextAt(row, kPromptChoiceColumn, text, kPromptAttribute);
  const size_t open = text.find('(');
  if (open != std::string_view::npos && open + 1 < text.size()) {
    WriteTextAt(row, kPromptChoiceColumn + static_cast<int>(open) + 1,
                text.substr(open + 1, 1), kPromptLetterAttribute);
  }
}

// Saves the screen, the cursor and the blank delay, and puts them back.
class PromptScope {
 public:
  // Members are initialised in declaration order, so the break-poll pause is in place before the
  // area and cursor are saved. The screen is unblanked so that the prompt is visible.
  PromptScope()
      : console_(console::TheConsole()),
        saved_(console::save_area(kPromptRow, kPromptColumn, kPromptHeight,
                                  kPromptWidth)),
        cursor_row_(console_.cursor_row()),
        cursor_column_(console_.cursor_column()),
        cursor_shape_(console_.cursor_shape_word()),
        blank_delay_(console_.blank_delay_ticks()) {
    console_.SetBlankDelayTicks(0);
    console_.UnblankScreen();
  }
  // Puts back everything the constructor saved, then flushes so that the restored area reaches the
  // screen before control returns.
  ~PromptScope() {
    console::restore_area(saved_);
    console_.SetCursor(cursor_row_, cursor_column_);
    console_.SetCursorShapeWord(cursor_shape_);
    console_.SetBlankDelayTicks(blank_delay_);
    console_.Flush();
  }
  PromptScope(const PromptScope&) = delete;
  PromptScope& operator=(const PromptScope&) = delete;

 private:
  console::Console& console_;
  BreakPollPause pause_;
  std::vector<uint8_t> saved_;
  int cursor_row_;
  int cursor_column_;
  uint16_t cursor_shape_;
  uint32_t blank_delay_;
};

void DrawPrompt(const CriticalError& error) {
  constexpr uint8_t a = kPromptAttribute;
  DrawBoxWindow(kPromptRow, kPromptColumn, kPromptHeight, kPromptWidth, a);
  // With the allocation-table flag, two fixed lines replace the where line; the first of them goes
  // on the row above it.
  if (error.allocation_table) {
    WriteTextAt(kPromptFirstInnerRow, kPromptTextColumn,
                Text(TextId::kFatLine1), a);
    WriteTextAt(kPromptWhereRow, kPromptTextColumn, Text(TextId::kFatLine2), a);
  } else {
    WriteTextAt(kPromptWhereRow, kPromptTextColumn, CriticalWhereText(error),
                a);
  }
  WriteTextAt(kPromptWhatRow, kPromptTextColumn, CriticalWhatText(error), a);
  WriteTextAt(kPromptActionRow, kPromptTextColumn, Text(TextId::kAction), a);
  // The first choice goes on the Action row itself, right of the label at the choice column, and
  // each further one on the next row. A disk shows two lines, Retry and Abort; a character device
  // shows all four.
  int row = kPromptActionRow;
  for (const ChoiceLine& line : kChoiceLines) {
    if (!CriticalActionOffered(error.device, line.action)) continue;
    WriteChoice(row++, Text(line.text));
  }
}

// The choice line for a typed key, or null when the key names none.
const ChoiceLine* ChoiceForKey(console::KeyCode key) {
  // Only keys of the character class count. The low byte is upper-cased and compared with each
  // choice's upper-cased letter, so either case of a letter picks the same choice.
  if ((key & 0xFF00) != console::kClassCharacter) return nullptr;
  const int typed = std::toupper(key & 0xFF);
  for (const ChoiceLine& line : kChoiceLines) {
    const int letter =
        std::toupper(static_cast<unsigned char>(ChoiceLetter(line.letter)));
    if (typed == letter) return &line;
  }
  return nullptr;
}

}  // namespace

std::string CriticalWhereText(const CriticalError& error) {
  std::string text;
  // A disk names the drive letter and a colon, then the during text and read or write. Any other
  // device names the printer text for PRN, or otherwise its name as given, padding included.
  if (error.device == CriticalDevice::kDisk) {
    text = Text(TextId::kErrorOnDisk);
    text.push_back(error.drive);
    text += ":";
    text += Text(TextId::kDuring);
    text += Text(error.writing ? TextId::kWrite : TextId::kRead);
  } else {
    text = Text(TextId::kErrorOn);
    text += IsPrinter(error) ? std::string(Text(TextId::kPrinterName))
                             : error.device_name;
  }
  return text;
}

std::string CriticalWhatText(const CriticalError& error) {
  const bool printer = IsPrinter(error);
  // Types without their own text, such as unknown unit, seek error or write fault, fall to the
  // general failure text. For the printer, not ready and every defaulted type read as off line.
  switch (error.type) {
    case critical_type::kWriteProtected:
      return std::string(Text(TextId::kWriteProtected));
    case critical_type::kNotReady:
      return std::string(
          Text(printer ? TextId::kPrinterOffLine : TextId::kNotReady));
    case critical_type::kCrcError:
      return std::string(Text(TextId::kCrcError));
    case critical_type::kSectorNotFound:
      return std::string(Text(TextId::kSectorNotFound));
    case critical_type::kOutOfPaper:
      return std::string(Text(TextId::kOutOfPaper));
    default:
      return std::string(
          Text(printer ? TextId::kPrinterOffLine : TextId::kGeneralFailure));
  }
}

CriticalAction CriticalPrompt::Decide(const CriticalError& error) {
  console::Console& con = console::TheConsole();
  PromptScope scope;
  // A key typed ahead for the program is no answer to a question it never
  // saw.
  con.FlushKeys();
  DrawPrompt(error);
  con.SetCursor(kPromptActionRow, kPromptCursorColumn);
  con.SetCursorShape(console::CursorShape::kNormal);
  const ChoiceLine* chosen = nullptr;
  // A key naming no choice beeps. The letter of a choice this device does not offer, such as Fail
  // on a disk, is ignored silently, and the loop keeps waiting.
  while (chosen == nullptr) {
    const console::KeyCode key = con.ReadKey();
    const ChoiceLine* line = ChoiceForKey(key);
    if (line == nullptr) {
      con.Beep();
    } else if (CriticalActionOffered(error.device, line->action)) {
      chosen = line;
    }
  }
  // The chosen line stands alone after "Action:" for a moment.
  for (int row = kPromptActionRow; row < kPromptRow + kPromptHeight - 1;
       ++row) {
    // Blanks each row from the Action row to the one above the bottom border, from the choice
    // column to just before the right border, before the chosen text is rewritten alone.
    BlankRun(row, kPromptChoiceColumn,
             kPromptColumn + kPromptWidth - 1 - kPromptChoiceColumn,
             kPromptAttribute);
  }
  WriteTextAt(kPromptActionRow, kPromptChoiceColumn, Text(chosen->text),
              kPromptAttribute);
  // The flush shows the answer before the scope's destructor restores the screen on return.
  con.Flush();
  return chosen->action;
}

// A single function-local static, built on first use and shared by every caller.
CriticalPrompt& TheCriticalPrompt() {
  static CriticalPrompt prompt;
  return prompt;
}

}  // namespace taldo::core
