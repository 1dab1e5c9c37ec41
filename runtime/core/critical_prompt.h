// The critical-error prompt: what the user sees when a disk or the printer
// fails during input or output, and the choice read from the keyboard.
//
// The prompt (fixed; rows and columns from 1) is a box at row 7, column 12,
// 9 rows by 54 columns.  Column 14 of row 9 tells where the error happened
// ("Error on disk C: during write", "Error on Printer "), row 10 what
// happened (by the error type), row 11 "Action:"; the choices stand at
// column 30 from row 11: Retry and Abort, and for a character device also
// Fail and Ignore, each with its letter highlighted.  For a damaged file
// allocation table rows 8 and 9 read "File allocation table" and "Memory
// image corrupt".  The cursor waits at row 11, column 21.
//
// Keys typed before the prompt appeared are dropped.  Keys are upper-cased
// and compared with the letters "ARIF" of the text
// table; a letter the device does not offer (F and I on a disk) is ignored,
// any other key beeps.  The screen under the prompt and the cursor are put
// back afterwards.  While the prompt is up the break poll and the screen
// blanker are off.  All texts come from the text table.
#ifndef TALDO_RUNTIME_CORE_CRITICAL_PROMPT_H_
#define TALDO_RUNTIME_CORE_CRITICAL_PROMPT_H_

#include <cstdint>
#include <string>

#include "runtime/core/critical_error.h"

namespace taldo::core {

inline constexpr int kPromptRow = 7;
inline constexpr int kPromptColumn = 12;
inline constexpr int kPromptHeight = 9;
inline constexpr int kPromptWidth = 54;
inline constexpr int kPromptTextColumn = 14;
inline constexpr int kPromptWhereRow = 9;
inline constexpr int kPromptWhatRow = 10;
inline constexpr int kPromptActionRow = 11;
inline constexpr int kPromptChoiceColumn = 30;
inline constexpr int kPromptCursorColumn = 21;
// Colours: bright white on red, the choice letters yellow on red.
inline constexpr uint8_t kPromptAttribute = 0x4F;
inline constexpr uint8_t kPromptLetterAttribute = 0x4E;

// The texts of rows 9 and 10 for `error`.
std::string CriticalWhereText(const CriticalError& error);
std::string CriticalWhatText(const CriticalError& error);

// The prompt as a CriticalErrorHandler, on the current console.
class CriticalPrompt final : public CriticalErrorHandler {
 public:
  CriticalAction Decide(const CriticalError& error) override;
};

// The prompt the start-up installs.
CriticalPrompt& TheCriticalPrompt();

}  // namespace taldo::core

#endif  // TALDO_RUNTIME_CORE_CRITICAL_PROMPT_H_
