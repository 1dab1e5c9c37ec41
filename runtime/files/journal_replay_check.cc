#include "runtime/files/journal_replay_check.h"

#include <algorithm>
#include <map>
#include <utility>

namespace taldo::files {
namespace {

// The largest end an extent can have: file offsets are 32 bits wide, and an
// update never writes a byte it could not address (UpdateBatch::Write).
constexpr uint64_t kLargestEnd = 0xFFFFFFFFu;

// Attribute bits an update may change in the header: the creatable bit
// (OPEN writes the declaration's) and the busy bit, which the header keeps
// as it was read.  Every other field derives from the declaration.
constexpr uint16_t kChangingAttributes = kAttrCreatable | kAttrBusy;

std::string FileOfTag(uint16_t tag) {
  if (tag == kJournalDataTag) return "the data file";
  if (tag == kJournalMemoTag) return "the memo file";
  return "key file " + std::to_string(tag - kJournalMemoTag);
}

std::string UpdateText(const JournalEntry& entry) {
  return "update " + std::to_string(entry.sequence - entry.base + 1) +
         " of the journal";
}

// True when `h` carries the declaration-derived fields of `file`.
bool SameDeclaration(const FileHeader& h, const FileHeader& file) {
  return h.key_count == file.key_count && h.field_count == file.field_count &&
         h.picture_count == file.picture_count &&
         h.array_count == file.array_count &&
         h.record_length == file.record_length &&
         h.first_record_offset == file.first_record_offset &&
         h.record_name == file.record_name && h.memo_name == file.memo_name &&
         h.prefix == file.prefix && h.second_prefix == file.second_prefix &&
         h.memo_length == file.memo_length &&
         h.second_memo_word == file.second_memo_word &&
         (h.attributes & ~kChangingAttributes) ==
             (file.attributes & ~kChangingAttributes);
}

}  // namespace

JournalReplayCheck::JournalReplayCheck(
    std::vector<ReplayFile> files,
    std::optional<std::vector<uint8_t>> data_header)
    : files_(std::move(files)) {
  FileHeader header;
  if (data_header && data_header->size() >= kFileHeaderSize &&
      DecodeFileHeader(data_header->data(), data_header->size(), &header) ==
          0 &&
      header.first_record_offset >= kFileHeaderSize) {
    header_ = header;
  }
}

bool JournalReplayCheck::Accept(const JournalEntry& entry, std::string* why) {
  // What the entry writes to each file: a real update grows a file only by
  // what it writes there, so no extent ends further past the file's end.
  std::map<uint16_t, uint64_t> growth;
  for (const JournalExtent& extent : entry.extents) {
    if (extent.tag >= files_.size() || !files_[extent.tag].present) {
      *why = UpdateText(entry) + " writes to file tag " +
             std::to_string(extent.tag) + ", which the set does not have";
      return false;
    }
    growth[extent.tag] += extent.bytes.size();
  }
  std::map<uint16_t, uint64_t> size_after;
  for (const JournalExtent& extent : entry.extents) {
    const ReplayFile& file = files_[extent.tag];
    const uint64_t end = uint64_t{extent.offset} + extent.bytes.size();
    const std::string where =
        std::to_string(extent.bytes.size()) + " bytes at offset " +
        std::to_string(extent.offset) + " of " + FileOfTag(extent.tag);
    if (end > kLargestEnd) {
      *why = UpdateText(entry) + " writes " + where +
             ", past the largest offset a file can have";
      return false;
    }
    if (!file.written) continue;
    if (end > file.size + growth[extent.tag]) {
      *why = UpdateText(entry) + " writes " + where + ", " +
             std::to_string(end - file.size) +
             " bytes past its end, further than the update grows it";
      return false;
    }
    uint64_t& after = size_after[extent.tag];
    after = std::max({after, file.size, end});
    if (extent.tag != kJournalDataTag) continue;
    if (!header_) {
      *why = UpdateText(entry) + " writes " + where +
             ", whose header does not check";
      return false;
    }
    if (extent.offset < header_->first_record_offset && end > kFileHeaderSize &&
        header_->first_record_offset > kFileHeaderSize) {
      *why = UpdateText(entry) + " writes " + where +
             ", over its declaration block";
      return false;
    }
    if (extent.offset < kFileHeaderSize && extent.offset != 0) {
      *why =
          UpdateText(entry) + " writes " + where + ", over part of its header";
      return false;
    }
  }
  // A new header is checked against the data file as the entry leaves it.
  std::optional<FileHeader> header = header_;
  for (const JournalExtent& extent : entry.extents) {
    if (extent.tag != kJournalDataTag || extent.offset != 0) continue;
    FileHeader written;
    if (!CheckHeaderImage(entry, extent, size_after[kJournalDataTag], why)) {
      return false;
    }
    DecodeFileHeader(extent.bytes.data(), extent.bytes.size(), &written);
    header = written;
  }
  for (const auto& [tag, size] : size_after) files_[tag].size = size;
  header_ = header;
  return true;
}

bool JournalReplayCheck::CheckHeaderImage(const JournalEntry& entry,
                                          const JournalExtent& extent,
                                          uint64_t data_size_after,
                                          std::string* why) const {
  FileHeader h;
  const bool decodes =
      extent.bytes.size() >= kFileHeaderSize &&
      DecodeFileHeader(extent.bytes.data(), extent.bytes.size(), &h) == 0;
  std::string fault;
  if (!decodes) {
    fault = "is no header";
  } else if (!SameDeclaration(h, *header_)) {
    fault = "differs from the file's in what the declaration gives";
  } else if (h.busy_mark != 0 || h.checksum != 0) {
    fault = "has a busy mark or checksum, which updates write as 0";
  } else if (h.highest_live > h.record_count ||
             h.lowest_live > h.record_count || h.chain_head > h.record_count ||
             CheckHeaderAgainstSize(h, data_size_after) != 0) {
    fault = "counts records the file would not hold";
  }
  if (fault.empty()) return true;
  *why = UpdateText(entry) + " writes a data file header that " + fault;
  return false;
}

}  // namespace taldo::files
