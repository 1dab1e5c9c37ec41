// What a replay of the journal may write, checked before it writes anything.
//
// An entry whose CRC checks holds the bytes that were written to the
// journal, nothing more: a journal copied from another set, crafted, or
// damaged in a way the CRC does not see would otherwise have recovery write
// wherever it says.  Every extent of every entry to replay is therefore held
// against what a real update can write (journal.h, invariants R1 to R5), with
// the set's files as the entries before it leave them; one extent that fails
// refuses the whole replay, before a byte is written.
#ifndef TALDO_RUNTIME_FILES_JOURNAL_REPLAY_CHECK_H_
#define TALDO_RUNTIME_FILES_JOURNAL_REPLAY_CHECK_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/files/data_file_header.h"
#include "runtime/files/journal_format.h"

namespace taldo::files {

// A file of the set as the replay finds it, by journal tag.
struct ReplayFile {
  // False for a tag the set does not have; also for a key file that is
  // missing (it is made again from the data file, and a replay skips it).
  bool present = false;
  // False for a key file that is missing: its extents are not written.
  bool written = true;
  uint64_t size = 0;
};

class JournalReplayCheck {
 public:
  // `files[tag]` for every tag; `data_header` the data file's 85 bytes as
  // read before the replay (nullopt when the file is shorter).
  JournalReplayCheck(std::vector<ReplayFile> files,
                     std::optional<std::vector<uint8_t>> data_header);

  // True when every extent of `entry` is one a real update can write, with
  // the files as the entries accepted before left them; then the entry
  // counts as written (the sizes and the header move on).  False with
  // `*why` saying what the entry would do; nothing moves on.
  bool Accept(const JournalEntry& entry, std::string* why);

 private:
  bool CheckHeaderImage(const JournalEntry& entry, const JournalExtent& extent,
                        uint64_t data_size_after, std::string* why) const;

  std::vector<ReplayFile> files_;
  // The data file's header as the replay leaves it so far.
  std::optional<FileHeader> header_;
};

}  // namespace taldo::files

#endif  // TALDO_RUNTIME_FILES_JOURNAL_REPLAY_CHECK_H_
