/*
 * Writes the BUILD duplicates listing lazily: nothing is created until the first duplicate
 * arrives. Text is gathered in a buffer and written in pieces at growing offsets, and Close
 * flushes what is left. StartKey must come before each key file's duplicates so that its heading
 * appears once, ahead of the first one.
 */
#include "runtime/files/key_rebuild_listing.h"

#include <utility>

namespace taldo::files {

namespace {

// The listing is written in pieces of about this size.
constexpr size_t kListingWriteBytes = size_t{16} << 10;

constexpr char kHeading[] = "The Following record numbers are duplicates for:";
constexpr char kRecordLine[] = "RECORD NUMBER: ";
constexpr char kLineEnd[] = "\r\n";

// Records a failed DOS result as the last error and hands its code back, which is 0 on success.
int Report(platform::DosError error) {
  if (!error.ok()) platform::SetLastDosError(error);
  return error.code;
}

}  // namespace

DuplicatesListing::DuplicatesListing(std::string path)
    : path_(std::move(path)) {}

DuplicatesListing::~DuplicatesListing() { Close(); }

void DuplicatesListing::StartKey(const std::string& key_path) {
  key_path_ = key_path;
  key_heading_done_ = false;
}

int DuplicatesListing::Duplicate(uint32_t previous, uint32_t record,
                                 bool starts_group) {
  if (!created_) {
    if (int rc = Report(platform::DosCreate(path_, &file_)); rc != 0) {
      return rc;
    }
    created_ = true;
    written_ = 0;
  }
  std::string text;
  if (!key_heading_done_) {
    // Each later key file's heading is set apart by an empty line; the first heading starts the
    // file.
    if (keys_listed_ > 0) text += kLineEnd;
    text += kHeading;
    text += kLineEnd;
    text += key_path_;
    text += kLineEnd;
    key_heading_done_ = true;
    ++keys_listed_;
  }
  if (starts_group) {
    text += kLineEnd;
    text += kRecordLine + std::to_string(previous) + kLineEnd;
  }
  text += kRecordLine + std::to_string(record) + kLineEnd;
  return Append(text);
}

int DuplicatesListing::Append(const std::string& text) {
  pending_ += text;
  return pending_.size() >= kListingWriteBytes ? Flush() : 0;
}

int DuplicatesListing::Flush() {
  if (pending_.empty() || !file_.is_open()) return 0;
  const int rc = Report(
      platform::DosWrite(file_, written_, pending_.data(), pending_.size()));
  // The offset advances only on success, but the buffer is dropped either way, so a failed piece
  // is not retried.
  if (rc == 0) written_ += pending_.size();
  pending_.clear();
  return rc;
}

int DuplicatesListing::Close() {
  if (!file_.is_open()) return 0;
  const int flushed = Flush();
  const int closed = Report(platform::DosClose(&file_));
  // A flush error takes precedence over the close error.
  return flushed != 0 ? flushed : closed;
}

}  // namespace taldo::files
