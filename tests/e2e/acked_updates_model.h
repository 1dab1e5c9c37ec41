// What a test knows of the set a prog_acked_updates station updated: the
// record numbers and case numbers of every update it acknowledged, and the
// one it had announced and not acknowledged when it died (seen done or not
// at all afterwards).
#ifndef TALDO_TESTS_E2E_ACKED_UPDATES_MODEL_H_
#define TALDO_TESTS_E2E_ACKED_UPDATES_MODEL_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/killed_station_support.h"

namespace taldo::e2e {

// The remarks prog_acked_updates gives case A<n> or P<n>.
inline std::string LoopRemarks(const std::string& case_no) {
  const int n = std::atoi(case_no.c_str() + 1);
  return n % 4 == 0 ? "" : "remarks " + std::to_string(n);
}

// The update a station announced and had not acknowledged when it died.
struct Unacknowledged {
  enum Kind { kNone, kAdd, kPut, kDelete } kind = kNone;
  uint32_t record = 0;
  std::string case_no;
};

// Applies prog_acked_updates's lines to `model` (record number -> case
// number): every acknowledged update; the one in flight is returned, and
// `*next` becomes the number after the highest one used.
inline ::testing::AssertionResult FollowUpdates(
    const std::string& output, std::map<uint32_t, std::string>* model,
    Unacknowledged* pending, uint32_t* next) {
  *pending = {};
  std::istringstream lines(output);
  std::string word;
  while (lines >> word) {
    if (word == "OK") {
      if (pending->kind == Unacknowledged::kAdd) lines >> pending->record;
      if (pending->kind == Unacknowledged::kDelete) {
        model->erase(pending->record);
      } else if (pending->kind != Unacknowledged::kNone) {
        (*model)[pending->record] = pending->case_no;
      } else {
        return ::testing::AssertionFailure() << "OK without update: " << output;
      }
      *pending = {};
      continue;
    }
    if (word == "ADD") {
      pending->kind = Unacknowledged::kAdd;
      lines >> pending->case_no;
    } else if (word == "PUT") {
      pending->kind = Unacknowledged::kPut;
      lines >> pending->record >> pending->case_no;
    } else if (word == "DEL") {
      pending->kind = Unacknowledged::kDelete;
      lines >> pending->record;
    } else {
      return ::testing::AssertionFailure() << "unexpected output: " << output;
    }
    if (!pending->case_no.empty()) {
      *next = std::max<uint32_t>(
          *next,
          static_cast<uint32_t>(std::atoi(pending->case_no.c_str() + 1)) + 1);
    }
  }
  return ::testing::AssertionSuccess();
}

// Takes the update in flight into `model` when `seen` shows it done; it may
// equally be missing.
inline void Settle(const Unacknowledged& pending,
                   const std::map<uint32_t, std::string>& seen,
                   std::map<uint32_t, std::string>* model) {
  switch (pending.kind) {
    case Unacknowledged::kNone:
      break;
    case Unacknowledged::kAdd:
      for (const auto& [record, case_no] : seen) {
        if (!model->count(record) && case_no == pending.case_no) {
          (*model)[record] = case_no;
          break;
        }
      }
      break;
    case Unacknowledged::kPut:
      if (seen.count(pending.record) &&
          seen.at(pending.record) == pending.case_no) {
        (*model)[pending.record] = pending.case_no;
      }
      break;
    case Unacknowledged::kDelete:
      if (!seen.count(pending.record)) model->erase(pending.record);
      break;
  }
}

// The cases `rows` shows, by record number; false when a record came twice
// or has other remarks than its case number gives.
inline bool ByRecord(const std::vector<CaseRow>& rows,
                     std::map<uint32_t, std::string>* out) {
  out->clear();
  for (const CaseRow& row : rows) {
    EXPECT_EQ(row.remarks, LoopRemarks(row.case_no)) << row.case_no;
    if (!out->emplace(row.record, row.case_no).second) {
      ADD_FAILURE() << "record " << row.record << " twice";
      return false;
    }
  }
  return true;
}

}  // namespace taldo::e2e

#endif  // TALDO_TESTS_E2E_ACKED_UPDATES_MODEL_H_
