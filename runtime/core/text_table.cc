/*
 * Holds the run-time's text table as one fixed-size byte block, built from the built-in texts on
 * first use. Month names, collating weights, choice letters and counted texts are all read at
 * fixed offsets in that block. Compile-time checks tie kTextSlots to the TextId enum and to the
 * header's offsets. Loading the options file copies its block over the table, and resetting
 * rebuilds it; both then recompute the cached collating weights, so any change to the table must
 * go through them to keep CurrentWeights in step.
 */
#include "runtime/core/text_table.h"

#include <algorithm>
#include <array>

#include "runtime/core/byte_order.h"
#include "runtime/platform/small_files.h"

namespace taldo::core {
namespace {

// One counted text: its id, its capacity in text bytes (the length byte before it is not counted),
// and the text built in.
struct TextSlot {
  TextId id;
  size_t capacity;
  std::string_view built_in;
};

// One slot per TextId, in enum order.  Capacities keep every text inside the
// box or window it is drawn in.
constexpr TextSlot kTextSlots[] = {
    {TextId::kErrorOnDisk, 20, "Error on disk "},
    {TextId::kDuring, 12, " during "},
    {TextId::kRead, 8, "read"},
    {TextId::kWrite, 8, "write"},
    {TextId::kErrorOn, 20, "Error on "},
    {TextId::kPrinterName, 8, "Printer "},
    {TextId::kFatLine1, 40, "File allocation table"},
    {TextId::kFatLine2, 40, "Memory image corrupt"},
    {TextId::kWriteProtected, 40, "Write to write protected disk"},
    {TextId::kNotReady, 40, "Device not ready"},
    {TextId::kPrinterOffLine, 40, "Printer off-line"},
    {TextId::kCrcError, 40, "CRC data error"},
    {TextId::kSectorNotFound, 40, "Sector not found"},
    {TextId::kOutOfPaper, 40, "Printer out of paper"},
    {TextId::kGeneralFailure, 40, "General failure"},
    {TextId::kAction, 15, "Action:"},
    {TextId::kRetryChoice, 35, "(R)etry  - After correcting error"},
    {TextId::kAbortChoice, 35, "(A)bort  - End this program!"},
    {TextId::kFailChoice, 35, "(F)ail   - Return error to program"},
    {TextId::kIgnoreChoice, 35, "(I)gnore - Error is not important"},
    {TextId::kProgramHalt, 40, "Program Halt"},
    {TextId::kPressAnyKey, 40, "Press any key to continue"},
    {TextId::kProgramStop, 20, "Program Stop  "},
    {TextId::kQuitOrContinue, 46,
     "Press Esc to quit program, Enter to continue"},
    {TextId::kNoReasonGiven, 46, "NO REASON GIVEN"},
    {TextId::kCtrlBreak, 46, "Ctrl-Break"},
    {TextId::kAm, 2, "AM"},
    {TextId::kPm, 2, "PM"},
};

constexpr size_t kTextCount = static_cast<size_t>(TextId::kCount);
// A TextId added without a slot, or a slot without a TextId, fails to compile here.
static_assert(std::size(kTextSlots) == kTextCount);

// Each slot's id must equal its index, so that Text can index kTextSlots by TextId. Each built-in
// text must fit its capacity, and each capacity must fit the single length byte.
constexpr bool SlotsAreInOrderAndFit() {
  for (size_t i = 0; i < kTextCount; ++i) {
    if (static_cast<size_t>(kTextSlots[i].id) != i) return false;
    if (kTextSlots[i].built_in.size() > kTextSlots[i].capacity) return false;
    if (kTextSlots[i].capacity > 255) return false;
  }
  return true;
}
static_assert(SlotsAreInOrderAndFit());

// Slots lie end to end, each taking one length byte plus its capacity. For example, slot 0 at 456
// takes 1 + 20 bytes, so slot 1 starts at 477 and slot 2 at 477 + 13 = 490. The extra last entry
// is where the slots end.
constexpr std::array<size_t, kTextCount + 1> SlotOffsets() {
  std::array<size_t, kTextCount + 1> offsets{};
  size_t at = kCountedTextsOffset;
  for (size_t i = 0; i < kTextCount; ++i) {
    offsets[i] = at;
    at += 1 + kTextSlots[i].capacity;
  }
  offsets[kTextCount] = at;
  return offsets;
}
constexpr std::array<size_t, kTextCount + 1> kSlotOffsets = SlotOffsets();
// Holds only if the capacities plus one length byte each add up to 861 bytes.
static_assert(kSlotOffsets[kTextCount] == kReservedOffset,
              "the counted texts end where the header says");
static_assert(kReservedOffset <= kTextTableSize);

// Index 0 is the month 0 entry; indices 1..12 are the months.
constexpr std::string_view kBuiltInAbbreviations[13] = {
    "   ", "JAN", "FEB", "MAR", "APR", "MAY", "JUN",
    "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
constexpr std::string_view kBuiltInNames[13] = {
    "",     "January", "February",  "March",   "April",    "May",     "June",
    "July", "August",  "September", "October", "November", "December"};

using Table = std::array<uint8_t, kTextTableSize>;

// Writes exactly `width` bytes, cutting `text` or filling with blanks. The range is not checked,
// so callers keep offset + width inside the table.
void PutPadded(Table& table, size_t offset, size_t width,
               std::string_view text) {
  for (size_t i = 0; i < width; ++i) {
    table[offset + i] = static_cast<uint8_t>(i < text.size() ? text[i] : ' ');
  }
}

Table BuiltInTable() {
  // Zero-filled, which leaves the reserved bytes zero.
  Table table{};
  for (int m = 0; m <= 12; ++m) {
    PutPadded(table, kMonthAbbreviationOffset + m * kMonthAbbreviationWidth,
              kMonthAbbreviationWidth, kBuiltInAbbreviations[m]);
    PutPadded(table, kMonthNameOffset + m * kMonthNameWidth, kMonthNameWidth,
              kBuiltInNames[m]);
  }
  // A zero flag means identity weights, but an identity table is still written after it.
  table[kCollatingFlagOffset] = 0;
  for (int b = 0; b < 256; ++b) {
    table[kCollatingTableOffset + b] = static_cast<uint8_t>(b);
  }
  PutPadded(table, kChoiceLettersOffset, 4, "ARIF");
  for (size_t i = 0; i < kTextCount; ++i) {
    const TextSlot& slot = kTextSlots[i];
    // The length byte is the built-in text's own length, not the slot's capacity.
    table[kSlotOffsets[i]] = static_cast<uint8_t>(slot.built_in.size());
    PutPadded(table, kSlotOffsets[i] + 1, slot.capacity, slot.built_in);
  }
  return table;
}

Table& CurrentTable() {
  // Built on first call, so any read before a load sees the built-in table.
  static Table table = BuiltInTable();
  return table;
}

// The collating weights of every byte, as they are and with a-z upper-cased
// first: made from the table whenever it changes (LoadTextTableBytes,
// ResetTextTable), for key building, which weighs every byte of a key.
struct Weights {
  std::array<uint8_t, 256> plain;
  std::array<uint8_t, 256> folded;
};

// With the flag clear, `plain` is the identity and `folded` only upper-cases a-z. With it set,
// both read the table; `folded` reads at the upper-cased byte, so 'b' (98) gets the weight stored
// for 'B' (66).
Weights WeightsOf(const Table& table) {
  const bool collate = table[kCollatingFlagOffset] != 0;
  Weights weights;
  for (int b = 0; b < 256; ++b) {
    const int folded = b >= 'a' && b <= 'z' ? b - ('a' - 'A') : b;
    weights.plain[b] =
        static_cast<uint8_t>(collate ? table[kCollatingTableOffset + b] : b);
    weights.folded[b] = static_cast<uint8_t>(
        collate ? table[kCollatingTableOffset + folded] : folded);
  }
  return weights;
}

Weights& CurrentWeights() {
  // Made from the table on first call; LoadTextTableBytes and ResetTextTable assign it anew.
  static Weights weights = WeightsOf(CurrentTable());
  return weights;
}

// The view points into the table itself, so a view taken earlier shows the new bytes after a load
// or reset.
std::string_view Bytes(size_t offset, size_t size) {
  return std::string_view(
      reinterpret_cast<const char*>(CurrentTable().data() + offset), size);
}

// A blank-padded entry clipped of its trailing blanks; blanks only give three
// blanks (the month 0 entry).
std::string_view ClippedEntry(size_t offset, size_t width) {
  std::string_view entry = Bytes(offset, width);
  const size_t end = entry.find_last_not_of(' ');
  // An entry of blanks only gives three blanks, even for a 12-byte month name.
  if (end == std::string_view::npos) return "   ";
  return entry.substr(0, end + 1);
}

// Any month outside 0..12 falls back to entry 0.
int ValidMonth(int month) { return month >= 0 && month <= 12 ? month : 0; }

}  // namespace

std::string_view MonthAbbreviation(int month) {
  return ClippedEntry(
      kMonthAbbreviationOffset + ValidMonth(month) * kMonthAbbreviationWidth,
      kMonthAbbreviationWidth);
}

std::string_view MonthName(int month) {
  return ClippedEntry(kMonthNameOffset + ValidMonth(month) * kMonthNameWidth,
                      kMonthNameWidth);
}

bool HasCollatingTable() { return CurrentTable()[kCollatingFlagOffset] != 0; }

uint8_t CollatingWeight(uint8_t byte) {
  // Reads the table directly rather than the cached weights.
  if (!HasCollatingTable()) return byte;
  return CurrentTable()[kCollatingTableOffset + byte];
}

const uint8_t* CollatingWeights(bool fold_case) {
  const Weights& weights = CurrentWeights();
  return fold_case ? weights.folded.data() : weights.plain.data();
}

char ChoiceLetter(Choice choice) {
  // The Choice value is the index into the four letters, so kAbort (0) gives the first letter, 'A'
  // when built in.
  return static_cast<char>(
      CurrentTable()[kChoiceLettersOffset + static_cast<size_t>(choice)]);
}

std::string_view Text(TextId id) {
  const size_t i = static_cast<size_t>(id);
  // An id out of range gives an empty view.
  if (i >= kTextCount) return {};
  // A loaded length byte above the capacity is cut to the capacity; a length of 200 in the kAm
  // slot reads 2 bytes.
  const size_t length =
      std::min<size_t>(CurrentTable()[kSlotOffsets[i]], kTextSlots[i].capacity);
  return Bytes(kSlotOffsets[i] + 1, length);
}

size_t TextSlotOffset(TextId id) {
  const size_t i = static_cast<size_t>(id);
  // An id out of range gives the reserved offset and a capacity of 0.
  return i < kTextCount ? kSlotOffsets[i] : kReservedOffset;
}

size_t TextSlotCapacity(TextId id) {
  const size_t i = static_cast<size_t>(id);
  return i < kTextCount ? kTextSlots[i].capacity : 0;
}

std::string_view TextTableBytes() { return Bytes(0, kTextTableSize); }

bool LoadTextTableBytes(std::string_view file_bytes) {
  // At least 4 + 1359 = 1363 bytes are needed; bytes past that are ignored.
  if (file_bytes.size() < kOptionsHeaderSize + kTextTableSize) return false;
  const auto* p = reinterpret_cast<const uint8_t*>(file_bytes.data());
  // On a failed check the function returns before copying, so the table and weights stay as they
  // were.
  if (GetU16(p) != kOptionsSignature || GetU16(p + 2) != 0) return false;
  // Copied as it is: the lengths and letters in the block are not checked; Text clips any length
  // at read time.
  std::copy(p + kOptionsHeaderSize, p + kOptionsHeaderSize + kTextTableSize,
            CurrentTable().begin());
  CurrentWeights() = WeightsOf(CurrentTable());
  return true;
}

bool LoadTextTableFile(const std::string& path) {
  std::string bytes;
  // Asks only for the header plus the table, so a longer file is not read in full.
  if (!platform::ReadFileHead(path, kOptionsHeaderSize + kTextTableSize,
                              &bytes)) {
    return false;
  }
  return LoadTextTableBytes(bytes);
}

void ResetTextTable() {
  // Weights are rebuilt after the table, since WeightsOf reads it.
  CurrentTable() = BuiltInTable();
  CurrentWeights() = WeightsOf(CurrentTable());
}

}  // namespace taldo::core
