// The run-time's table of texts and settings: month names, the critical-error
// texts and the letters "ARIF", the collating table and the other texts of the
// run-time.  Built into the program; the options file "OPTIONS.CTL" may replace
// it byte for byte (1359 bytes after its 4-byte signature).
//
// Options file (fixed format):
//   OFFSET  SIZE  MEANING
//   0       2     signature word 0xA786 (little-endian: 86 A7)
//   2       2     zero word
//   4       1359  the text table below, byte for byte
//
// Text table (fixed format, kTextTableSize bytes):
//   OFFSET  SIZE  MEANING
//   0       39    month abbreviations, 13 entries of 3 bytes, blank-padded;
//                 entry 0 is three blanks, entries 1..12 "JAN".."DEC"
//   39      156   month names, 13 entries of 12 bytes, blank-padded;
//                 entry 0 is blanks, entries 1..12 "January".."December"
//   195     1     collating flag: 0 = no collating table (byte order is the
//                 identity), anything else = the table below is used
//   196     256   collating table: the weight of byte b at offset 196 + b
//   452     4     the letters of the critical-error choices, in the order
//                 Abort, Retry, Ignore, Fail ("ARIF")
//   456     861   counted texts, one slot per `TextId` in enum order: a
//                 length byte, then the text blank-padded to the slot's
//                 capacity.  A length above the capacity counts as the
//                 capacity.
//   1317    42    reserved (zero)
//
// Counted text slots (OFFSET of the length byte, SIZE of the whole slot):
//   OFFSET  SIZE  MEANING
//   456     21    kErrorOnDisk       "Error on disk "
//   477     13    kDuring            " during "
//   490     9     kRead              "read"
//   499     9     kWrite             "write"
//   508     21    kErrorOn           "Error on "
//   529     9     kPrinterName       "Printer "
//   538     41    kFatLine1          "File allocation table"
//   579     41    kFatLine2          "Memory image corrupt"
//   620     41    kWriteProtected    "Write to write protected disk"
//   661     41    kNotReady          "Device not ready"
//   702     41    kPrinterOffLine    "Printer off-line"
//   743     41    kCrcError          "CRC data error"
//   784     41    kSectorNotFound    "Sector not found"
//   825     41    kOutOfPaper        "Printer out of paper"
//   866     41    kGeneralFailure    "General failure"
//   907     16    kAction            "Action:"
//   923     36    kRetryChoice       "(R)etry  - After correcting error"
//   959     36    kAbortChoice       "(A)bort  - End this program!"
//   995     36    kFailChoice        "(F)ail   - Return error to program"
//   1031    36    kIgnoreChoice      "(I)gnore - Error is not important"
//   1067    41    kProgramHalt       "Program Halt"
//   1108    41    kPressAnyKey       "Press any key to continue"
//   1149    21    kProgramStop       "Program Stop  "
//   1170    47    kQuitOrContinue    "Press Esc to quit program, Enter to ..."
//   1217    47    kNoReasonGiven     "NO REASON GIVEN"
//   1264    47    kCtrlBreak         "Ctrl-Break"
//   1311    3     kAm                "AM"
//   1314    3     kPm                "PM"
#ifndef TALDO_RUNTIME_CORE_TEXT_TABLE_H_
#define TALDO_RUNTIME_CORE_TEXT_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace taldo::core {

// Fixed: the size of the table and the options file's signature.
inline constexpr size_t kTextTableSize = 1359;
inline constexpr uint16_t kOptionsSignature = 0xA786;
inline constexpr size_t kOptionsHeaderSize = 4;

// Fixed offsets of the table's parts.
inline constexpr size_t kMonthAbbreviationOffset = 0;
inline constexpr size_t kMonthAbbreviationWidth = 3;
inline constexpr size_t kMonthNameOffset = 39;
inline constexpr size_t kMonthNameWidth = 12;
inline constexpr size_t kCollatingFlagOffset = 195;
inline constexpr size_t kCollatingTableOffset = 196;
inline constexpr size_t kChoiceLettersOffset = 452;
inline constexpr size_t kCountedTextsOffset = 456;
inline constexpr size_t kReservedOffset = 1317;

static_assert(kMonthNameOffset ==
              kMonthAbbreviationOffset + 13 * kMonthAbbreviationWidth);
static_assert(kCollatingFlagOffset == kMonthNameOffset + 13 * kMonthNameWidth);
static_assert(kChoiceLettersOffset == kCollatingTableOffset + 256);

// The counted texts, in their order in the table.
enum class TextId {
  // Critical device error prompt.
  kErrorOnDisk,     // "Error on disk " (then drive letter and ":")
  kDuring,          // " during "
  kRead,            // "read"
  kWrite,           // "write"
  kErrorOn,         // "Error on " (then the device name)
  kPrinterName,     // "Printer " (shown for the device "PRN")
  kFatLine1,        // "File allocation table"
  kFatLine2,        // "Memory image corrupt"
  kWriteProtected,  // "Write to write protected disk"
  kNotReady,        // "Device not ready"
  kPrinterOffLine,  // "Printer off-line"
  kCrcError,        // "CRC data error"
  kSectorNotFound,  // "Sector not found"
  kOutOfPaper,      // "Printer out of paper"
  kGeneralFailure,  // "General failure"
  kAction,          // "Action:"
  kRetryChoice,     // "(R)etry  - After correcting error"
  kAbortChoice,     // "(A)bort  - End this program!"
  kFailChoice,      // "(F)ail   - Return error to program"
  kIgnoreChoice,    // "(I)gnore - Error is not important"
  // Error window and stop screen.
  kProgramHalt,     // "Program Halt"
  kPressAnyKey,     // "Press any key to continue"
  kProgramStop,     // "Program Stop  " (the version text follows)
  kQuitOrContinue,  // "Press Esc to quit program, Enter to continue"
  kNoReasonGiven,   // "NO REASON GIVEN"
  kCtrlBreak,       // "Ctrl-Break"
  // Time pictures (two letters each, the width of the pictures).
  kAm,  // "AM"
  kPm,  // "PM"
  kCount
};

// The letters of the critical-error choices.
enum class Choice { kAbort = 0, kRetry = 1, kIgnore = 2, kFail = 3 };

// Month abbreviations ("JAN") and names ("January"), month 1..12; month 0 is
// three blanks.  Entries are stored blank-padded: the views are clipped of
// trailing blanks, and an entry of blanks only gives three blanks.  A month
// outside 0..12 gives month 0's entry.
std::string_view MonthAbbreviation(int month);
std::string_view MonthName(int month);

// The collating table: the weight of each byte in string comparisons and key
// building.  Identity unless the options file supplied a table.
uint8_t CollatingWeight(uint8_t byte);
bool HasCollatingTable();
// The 256 weights at once, indexed by byte, for a caller that weighs many
// bytes: CollatingWeight of each byte, or with `fold_case` of the byte with
// a-z upper-cased first.  The bytes follow the table: loading or resetting
// it changes them.
const uint8_t* CollatingWeights(bool fold_case);

// The letter of a critical-error choice ('A', 'R', 'I', 'F' built in).
char ChoiceLetter(Choice choice);

// A counted text of the table (never longer than its slot).
std::string_view Text(TextId id);
// Where the slot of `id` starts (its length byte) and how many text bytes it
// holds.
size_t TextSlotOffset(TextId id);
size_t TextSlotCapacity(TextId id);

// The bytes of the table as it stands (kTextTableSize bytes).
std::string_view TextTableBytes();

// Replaces the table with the block of the options file at `path`.  The file
// must start with the signature word and a zero word followed by at least
// kTextTableSize bytes; otherwise (missing, short, foreign file) the table is
// left as it is and false is returned.  Not an error either way.
bool LoadTextTableFile(const std::string& path);

// Replaces the table with a block that follows the options file's 4-byte
// header; the same checks as LoadTextTableFile.
bool LoadTextTableBytes(std::string_view file_bytes);

// Puts the built-in table back (tests).
void ResetTextTable();

}  // namespace taldo::core

#endif  // TALDO_RUNTIME_CORE_TEXT_TABLE_H_
