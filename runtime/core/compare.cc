// Comparison, truth test and the compare result.
#include "runtime/core/compare.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "runtime/core/text_table.h"
#include "runtime/core/value.h"

namespace taldo::core {
namespace {

// The result of the latest Compare or Truth. The condition layer reads it through CompareResult to
// push relations; SetCompareResult overwrites it directly.
int compare_result = 0;

int Sign(double a, double b) {
  if (a < b) return -1;
  if (a > b) return 1;
  return 0;  // equal, or not comparable (NaN)
}

}  // namespace

// Each byte weighs its collating-table weight when a table is loaded, otherwise its own value.
// Example: "AB" against "AB  " matches on the two common bytes and the rest of b is blanks, so 0.
// With plain weights, "AB" against "AB!" compares '!' (0x21) with a blank (0x20), so a is the
// smaller and the result is -1.
int CompareText(std::string_view a, std::string_view b) {
  const bool collate = HasCollatingTable();
  auto weight = [collate](char c) -> int {
    const uint8_t byte = static_cast<uint8_t>(c);
    return collate ? CollatingWeight(byte) : byte;
  };
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    const int wa = weight(a[i]);
    const int wb = weight(b[i]);
    if (wa != wb) return wa < wb ? -1 : 1;
  }
  // The rest of the longer string against the blanks the shorter one is
  // taken to have.
  const int blank = weight(' ');
  for (size_t i = common; i < a.size(); ++i) {
    const int w = weight(a[i]);
    if (w != blank) return w < blank ? -1 : 1;
  }
  for (size_t i = common; i < b.size(); ++i) {
    const int w = weight(b[i]);
    // The mirror of the loop above: a character of b weighing more than a blank makes a the
    // smaller, so the signs are swapped.
    if (w != blank) return w < blank ? 1 : -1;
  }
  return 0;
}

// Two non-numeric operands compare as text and two integer kinds as 32-bit integers. Any other
// pair is read as reals, where Sign makes a NaN equal to everything. Each call also stores the
// result for the relation pushes.
int Compare(const Operand& a, const Operand& b) {
  int result;
  const bool a_numeric = IsNumeric(a);
  const bool b_numeric = IsNumeric(b);
  if (!a_numeric && !b_numeric) {
    result = CompareText(ToText(a), ToText(b));
  } else if (IsIntegerKind(a.kind()) && IsIntegerKind(b.kind())) {
    const int32_t x = ToLong(a);
    const int32_t y = ToLong(b);
    result = x < y ? -1 : (x > y ? 1 : 0);
  } else {
    result = Sign(ToReal(a), ToReal(b));
  }
  compare_result = result;
  return result;
}

int CompareInteger(const Operand& a, int32_t k) {
  return Compare(a, Operand(k));
}

// Integers give their sign. Reals give their sign, and NaN gives 1. Text gives 1 when it holds a
// non-blank character and 0 when it is empty or all blanks. The result is stored so that a
// following relation push can test it.
int Truth(const Operand& a) {
  int result;
  if (IsNumeric(a)) {
    if (IsIntegerKind(a.kind())) {
      const int32_t v = ToLong(a);
      result = v < 0 ? -1 : (v > 0 ? 1 : 0);
    } else {
      const double v = ToReal(a);
      result = std::isnan(v) ? 1 : Sign(v, 0.0);  // NaN is not zero
    }
  } else {
    const std::string text = ToText(a);
    result = text.find_first_not_of(' ') != std::string::npos ? 1 : 0;
  }
  compare_result = result;
  return result;
}

int CompareResult() { return compare_result; }

void SetCompareResult(int result) { compare_result = result; }

}  // namespace taldo::core
