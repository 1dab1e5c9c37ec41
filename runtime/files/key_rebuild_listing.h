// The duplicates listing of a BUILD: the data file's path with ".BLD".  It is
// created (emptied) at the first duplicate a BUILD finds and closed at the
// end of that BUILD; a BUILD without duplicates leaves an older listing as it
// was.  Its text, lines ended by CR LF:
//   for each key file with duplicates, a heading
//     "%sThe Following record numbers are duplicates for:\r\n" -- %s empty
//     for the first key file of the listing, "\r\n" for each later one --
//     then the key file's full path and "\r\n";
//   for each group of entries with equal key values
//     "\r\nRECORD NUMBER: %lu\r\n" with the group's first record, then
//     "RECORD NUMBER: %lu\r\n" with each further one, in ascending record
//     number (the order of the entries in the key).
#ifndef TALDO_RUNTIME_FILES_KEY_REBUILD_LISTING_H_
#define TALDO_RUNTIME_FILES_KEY_REBUILD_LISTING_H_

#include <cstdint>
#include <string>

#include "runtime/platform/dos_file.h"

namespace taldo::files {

class DuplicatesListing {
 public:
  explicit DuplicatesListing(std::string path);
  ~DuplicatesListing();
  DuplicatesListing(const DuplicatesListing&) = delete;
  DuplicatesListing& operator=(const DuplicatesListing&) = delete;

  // The key file whose entries follow; its heading is written at its first
  // duplicate.
  void StartKey(const std::string& key_path);
  // An entry whose key value equals the previous entry's: `previous` is that
  // entry's record, `record` this one's; `starts_group` when the previous
  // entry was not itself a duplicate.  0 or a DOS error of the listing.
  int Duplicate(uint32_t previous, uint32_t record, bool starts_group);
  // Writes what is buffered and closes the listing (if created).
  int Close();

  bool created() const { return created_; }
  const std::string& path() const { return path_; }

 private:
  int Append(const std::string& text);
  int Flush();

  std::string path_;
  std::string key_path_;
  platform::DosFile file_;
  bool created_ = false;
  bool key_heading_done_ = false;
  int keys_listed_ = 0;
  uint64_t written_ = 0;
  std::string pending_;
};

}  // namespace taldo::files

#endif  // TALDO_RUNTIME_FILES_KEY_REBUILD_LISTING_H_
