/*
 * Sorts key entries in bounded memory. Add packs entries into the sort area beside an index of
 * 8-byte prefixes. A full area is sorted and written to the spill file as one run. Finish either
 * leaves everything in the area, which Next reads back in order, or spills the rest and starts a
 * merge over the runs, using a heap of run indexes ordered by each run's buffered head entry.
 */
#include "runtime/files/key_sort.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "runtime/core/byte_order.h"
#include "runtime/files/key_format.h"

namespace taldo::files {

namespace {

// Bytes gathered before one write to the spill file.
constexpr size_t kSpillWriteBytes = size_t{64} << 10;
// Entries the area starts with before it grows towards its capacity.
constexpr size_t kFirstAreaEntries = 1024;

int Report(platform::DosError error) {
  if (!error.ok()) platform::SetLastDosError(error);
  return error.code;
}

// Packs the first 8 entry bytes big-endian, so that comparing prefixes as integers orders the
// entries like memcmp over those bytes.
uint64_t PrefixOf(const uint8_t* entry, int entry_length) {
  uint64_t prefix = 0;
  const int n = std::min(entry_length, 8);
  for (int i = 0; i < 8; ++i) {
    prefix = (prefix << 8) | (i < n ? entry[i] : 0);
  }
  return prefix;
}

}  // namespace

KeySorter::KeySorter(int key_length, std::string spill_path, size_t area_bytes)
    : key_length_(key_length),
      entry_length_(key_length + kEntryPointerSize),
      spill_path_(std::move(spill_path)),
      area_bytes_(area_bytes) {
  const size_t per_entry = entry_length_ + sizeof(SortItem);
  capacity_ = std::max<size_t>(1, area_bytes_ / per_entry);
}

KeySorter::~KeySorter() { Discard(); }

int KeySorter::Add(uint32_t record, const uint8_t* key) {
  // The area is sorted and spilled before the new entry goes in, so it never holds more than
  // capacity entries.
  if (items_.size() == capacity_) {
    SortArea();
    if (int rc = SpillArea(); rc != 0) return rc;
  }
  const size_t used = items_.size() * entry_length_;
  try {
    // Growth doubles from kFirstAreaEntries up to the capacity, so small key files do not reserve
    // the whole budget.
    if (items_.size() == items_.capacity()) {
      const size_t want = std::min(
          capacity_, std::max(kFirstAreaEntries, items_.capacity() * 2));
      items_.reserve(want);
      area_.reserve(want * entry_length_);
    }
    area_.resize(used + entry_length_);
  } catch (const std::bad_alloc&) {
    return platform::kDosInsufficientMemory;
  }
  uint8_t* entry = area_.data() + used;
  std::memcpy(entry, key, key_length_);
  uint8_t* tail = entry + key_length_;
  // The record number goes after the key, most significant byte first, so the whole entry compares
  // as key and then record number.
  tail[0] = static_cast<uint8_t>(record >> 24);
  tail[1] = static_cast<uint8_t>(record >> 16);
  tail[2] = static_cast<uint8_t>(record >> 8);
  tail[3] = static_cast<uint8_t>(record);
  items_.push_back(
      {PrefixOf(entry, entry_length_), static_cast<uint32_t>(items_.size())});
  ++count_;
  return 0;
}

void KeySorter::SortArea() {
  const int rest = entry_length_ > 8 ? entry_length_ - 8 : 0;
  const uint8_t* base = area_.data();
  const size_t e = entry_length_;
  std::sort(items_.begin(), items_.end(),
            [base, e, rest](const SortItem& a, const SortItem& b) {
              // Ties on the prefix compare the remaining bytes; because the record number is the
              // entry's tail, equal keys fall into record order.
              if (a.prefix != b.prefix) return a.prefix < b.prefix;
              if (rest == 0) return false;
              return std::memcmp(base + a.index * e + 8, base + b.index * e + 8,
                                 rest) < 0;
            });
}

int KeySorter::WriteSpill(const uint8_t* bytes, size_t size) {
  if (!spill_.is_open()) {
    if (int rc = Report(platform::DosCreate(spill_path_, &spill_)); rc != 0) {
      return rc;
    }
    spill_size_ = 0;
  }
  if (int rc = Report(platform::DosWrite(spill_, spill_size_, bytes, size));
      rc != 0) {
    return rc;
  }
  spill_size_ += size;
  return 0;
}

int KeySorter::SpillArea() {
  Run run;
  // A run starts where the spill file currently ends.
  run.offset = spill_size_;
  run.remaining = items_.size();
  std::vector<uint8_t> out;
  try {
    out.reserve(kSpillWriteBytes + entry_length_);
  } catch (const std::bad_alloc&) {
    return platform::kDosInsufficientMemory;
  }
  uint8_t entry[kMaxEntryLength];
  for (const SortItem& item : items_) {
    const uint8_t* sorted = AreaEntry(item.index);
    const uint8_t* tail = sorted + key_length_;
    const uint32_t record = (uint32_t{tail[0]} << 24) |
                            (uint32_t{tail[1]} << 16) |
                            (uint32_t{tail[2]} << 8) | tail[3];
    // The spill form puts the record number first, as in a leaf entry, so the merge compares the
    // key bytes and the record number separately.
    core::PutU32(entry, record);
    std::memcpy(entry + kEntryPointerSize, sorted, key_length_);
    out.insert(out.end(), entry, entry + entry_length_);
    if (out.size() >= kSpillWriteBytes) {
      if (int rc = WriteSpill(out.data(), out.size()); rc != 0) return rc;
      out.clear();
    }
  }
  if (!out.empty()) {
    if (int rc = WriteSpill(out.data(), out.size()); rc != 0) return rc;
  }
  try {
    runs_.push_back(std::move(run));
  } catch (const std::bad_alloc&) {
    return platform::kDosInsufficientMemory;
  }
  items_.clear();
  area_.clear();
  return 0;
}

int KeySorter::Finish() {
  SortArea();
  next_item_ = 0;
  // With no runs, Next reads the sorted area directly and no spill file exists.
  if (runs_.empty()) return 0;
  if (!items_.empty()) {
    if (int rc = SpillArea(); rc != 0) return rc;
  }
  // The area memory is released before the merge buffers take their share of the same budget.
  std::vector<uint8_t>().swap(area_);
  std::vector<SortItem>().swap(items_);
  return StartMerge();
}

int KeySorter::StartMerge() {
  // Each run's read buffer gets an equal share of the budget, in whole entries and at least one;
  // e.g. 60000 bytes, 3 runs and 20-byte entries give 1000 entries per run.
  const size_t per_run =
      std::max<size_t>(1, area_bytes_ / runs_.size() / entry_length_) *
      entry_length_;
  try {
    out_.resize(key_length_);
    heap_.reserve(runs_.size());
    for (Run& run : runs_) run.buffer.resize(per_run);
  } catch (const std::bad_alloc&) {
    return platform::kDosInsufficientMemory;
  }
  for (size_t i = 0; i < runs_.size(); ++i) {
    if (runs_[i].remaining == 0) continue;
    if (int rc = FillRun(&runs_[i]); rc != 0) return rc;
    heap_.push_back(i);
  }
  // The std heap functions keep the largest element on top, so the comparator is reversed to keep
  // the run with the smallest head there.
  auto greater = [this](size_t a, size_t b) {
    return RunLess(runs_[b], runs_[a]);
  };
  std::make_heap(heap_.begin(), heap_.end(), greater);
  merging_ = true;
  return 0;
}

int KeySorter::FillRun(Run* run) {
  const uint64_t fit = run->buffer.size() / entry_length_;
  const uint64_t n = std::min(run->remaining, fit);
  const size_t bytes = static_cast<size_t>(n) * entry_length_;
  size_t got = 0;
  if (int rc = Report(platform::DosRead(spill_, run->offset, run->buffer.data(),
                                        bytes, &got));
      rc != 0) {
    return rc;
  }
  // A short read means the spill file no longer holds what was written.
  if (got != bytes) {
    platform::SetLastDosError(
        platform::DosError::Of(platform::kDosUnknownError));
    return platform::kDosUnknownError;
  }
  run->offset += bytes;
  run->remaining -= n;
  run->position = 0;
  run->filled = bytes;
  return 0;
}

bool KeySorter::RunLess(const Run& a, const Run& b) const {
  const uint8_t* x = Head(a);
  const uint8_t* y = Head(b);
  const int c =
      std::memcmp(x + kEntryPointerSize, y + kEntryPointerSize, key_length_);
  if (c != 0) return c < 0;
  // Equal keys order by record number, the same order SortArea gives.
  return core::GetU32(x) < core::GetU32(y);
}

int KeySorter::Next(uint32_t* record, const uint8_t** key, bool* done) {
  *done = false;
  if (!merging_) {
    if (next_item_ >= items_.size()) {
      *done = true;
      return 0;
    }
    const uint8_t* sorted = AreaEntry(items_[next_item_++].index);
    const uint8_t* tail = sorted + key_length_;
    *record = (uint32_t{tail[0]} << 24) | (uint32_t{tail[1]} << 16) |
              (uint32_t{tail[2]} << 8) | tail[3];
    *key = sorted;
    return 0;
  }
  if (heap_.empty()) {
    *done = true;
    return 0;
  }
  auto greater = [this](size_t a, size_t b) {
    return RunLess(runs_[b], runs_[a]);
  };
  std::pop_heap(heap_.begin(), heap_.end(), greater);
  Run& run = runs_[heap_.back()];
  const uint8_t* head = Head(run);
  *record = core::GetU32(head);
  // The key is copied out because refilling the run below overwrites the buffer it lies in.
  std::memcpy(out_.data(), head + kEntryPointerSize, key_length_);
  *key = out_.data();
  run.position += entry_length_;
  // A run is refilled only when its buffer is used up; a run with nothing left leaves the heap.
  if (run.position == run.filled && run.remaining > 0) {
    if (int rc = FillRun(&run); rc != 0) return rc;
  }
  if (run.position < run.filled) {
    std::push_heap(heap_.begin(), heap_.end(), greater);
  } else {
    heap_.pop_back();
  }
  return 0;
}

void KeySorter::Discard() {
  if (spill_.is_open()) {
    platform::DosClose(&spill_);
    platform::DosDelete(spill_path_);
  }
  std::vector<uint8_t>().swap(area_);
  std::vector<SortItem>().swap(items_);
  std::vector<Run>().swap(runs_);
  std::vector<size_t>().swap(heap_);
  merging_ = false;
  next_item_ = 0;
}

}  // namespace taldo::files
