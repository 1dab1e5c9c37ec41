// In-memory lists: an ordered list of fixed-size entries that a procedure
// keeps while it needs them (the page list of a table, the save list of a
// form).
//
// A list works through its entry buffer, the storage of the GROUP that lays
// out one entry: Add and Put copy the buffer into the list, Get copies an
// entry back into it.  Entries are numbered from 1.  Every operation sets the
// error code (0 on success): 30 "ENTRY NOT FOUND", 31 "ENTRY NOT AVAILABLE",
// 8 "INSUFFICIENT MEMORY".
//
// The list remembers the current entry (the one last reached by a get or an
// add) and which operation last succeeded; Put needs a get, an add or a put
// before it, Delete a get or an add.  A failed Get leaves no current entry,
// so a Delete right after it does nothing (and sets 31).
#ifndef TALDO_RUNTIME_CORE_LIST_H_
#define TALDO_RUNTIME_CORE_LIST_H_

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace taldo::core {

class List {
 public:
  // `entry_buffer` is the storage of the entry layout; not owned, it must
  // outlive the list.  Every entry is a copy of its full length.
  explicit List(std::span<uint8_t> entry_buffer);
  List(const List&) = delete;
  List& operator=(const List&) = delete;

  // Removes every entry and gives their memory back; no current entry.
  void Free();
  // Copies entry `position` into the entry buffer and makes it current.
  // Outside 1..Count(): error 30, buffer unchanged, no current entry.
  void Get(int position);
  // Appends a copy of the entry buffer; it becomes the current entry.
  void Add();
  // Inserts a copy of the entry buffer before entry `position` (1..Count());
  // a position outside that range appends.  It becomes the current entry.
  void Add(int position);
  // Replaces the current entry by the entry buffer (error 31 unless the last
  // successful operation was a get, an add or a put).
  void Put();
  // Removes the current entry; those behind it move up one place; no current
  // entry afterwards (error 31 unless the last successful operation was a get
  // or an add).
  void Delete();

  int Count() const { return static_cast<int>(entries_.size()); }
  // The position of the current entry, 0 when there is none.
  int Position() const { return current_; }

  // Tests: the most bytes of entries the list may hold before it reports
  // error 8, as if memory had run out.
  void set_memory_limit_for_test(size_t bytes) { memory_limit_ = bytes; }

 private:
  enum class LastOperation { kNone, kGet, kAdd, kPut, kDelete, kFree, kFailed };

  void Insert(size_t index);

  std::span<uint8_t> buffer_;
  std::vector<std::string> entries_;
  int current_ = 0;
  LastOperation last_ = LastOperation::kNone;
  size_t memory_limit_ = std::numeric_limits<size_t>::max();
};

}  // namespace taldo::core

#endif  // TALDO_RUNTIME_CORE_LIST_H_
