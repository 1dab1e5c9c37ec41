/*
 * Keeps a list's entries as byte strings, each a full copy of the entry buffer, and moves data
 * only between that buffer and the entries. Each operation first resets the error code. It then
 * records the current position and the last successful operation, which Put and Delete check
 * before they touch an entry.
 */
#include "runtime/core/list.h"

#include <algorithm>
#include <new>
#include <utility>

#include "runtime/core/error.h"

namespace taldo::core {

List::List(std::span<uint8_t> entry_buffer) : buffer_(entry_buffer) {}

void List::Free() {
  SetErrorCode(error_code::kNone);
  // Swapping with an empty vector also gives back the vector's capacity, which clear() would keep.
  std::vector<std::string>().swap(entries_);
  current_ = 0;
  last_ = LastOperation::kFree;
}

void List::Get(int position) {
  SetErrorCode(error_code::kNone);
  if (position < 1 || position > Count()) {
    SetErrorCode(error_code::kEntryNotFound);
    current_ = 0;
    last_ = LastOperation::kFailed;
    return;
  }
  const std::string& entry = entries_[static_cast<size_t>(position - 1)];
  std::copy(entry.begin(), entry.end(), buffer_.begin());
  current_ = position;
  last_ = LastOperation::kGet;
}

void List::Add() { Add(0); }

void List::Add(int position) {
  SetErrorCode(error_code::kNone);
  // With Count 3, position 2 gives index 1, so the new entry goes before the old entry 2; position
  // 0 or 4 gives index 3, an append.
  const size_t index = position >= 1 && position <= Count()
                           ? static_cast<size_t>(position - 1)
                           : entries_.size();
  Insert(index);
}

// Inserts a copy of the buffer at `index`.  Running out of memory leaves the
// list as it was and sets error 8.
void List::Insert(size_t index) {
  const size_t used = entries_.size() * buffer_.size();
  // The check subtracts rather than adds, so the sum cannot overflow. For example, with limit 100,
  // buffer 30 and three entries, used is 90, which is more than 70, so error 8. A failed insert
  // keeps the current entry and the last operation.
  if (buffer_.size() > memory_limit_ || used > memory_limit_ - buffer_.size()) {
    SetErrorCode(error_code::kInsufficientMemory);
    return;
  }
  try {
    std::string entry(reinterpret_cast<const char*>(buffer_.data()),
                      buffer_.size());
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(index),
                    std::move(entry));
  } catch (const std::bad_alloc&) {
    SetErrorCode(error_code::kInsufficientMemory);
    return;
  }
  current_ = static_cast<int>(index + 1);
  last_ = LastOperation::kAdd;
}

void List::Put() {
  SetErrorCode(error_code::kNone);
  if (current_ == 0 ||
      (last_ != LastOperation::kGet && last_ != LastOperation::kAdd &&
       last_ != LastOperation::kPut)) {
    SetErrorCode(error_code::kEntryNotAvailable);
    return;
  }
  std::string& entry = entries_[static_cast<size_t>(current_ - 1)];
  std::copy(buffer_.begin(), buffer_.end(), entry.begin());
  last_ = LastOperation::kPut;
}

void List::Delete() {
  SetErrorCode(error_code::kNone);
  if (current_ == 0 ||
      (last_ != LastOperation::kGet && last_ != LastOperation::kAdd)) {
    SetErrorCode(error_code::kEntryNotAvailable);
    return;
  }
  entries_.erase(entries_.begin() + (current_ - 1));
  current_ = 0;
  last_ = LastOperation::kDelete;
}

}  // namespace taldo::core
