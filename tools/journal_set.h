// The CASES file set together with its journal, for the taldofile commands
// that bring it to disk (recover, backup): the data file opened for writing,
// sharing with every station, and its header lock held while no update may
// run.
#ifndef TALDO_TOOLS_JOURNAL_SET_H_
#define TALDO_TOOLS_JOURNAL_SET_H_

#include <string>
#include <vector>

#include "runtime/files/file_control.h"

namespace taldo::tools {

// The set's files by journal tag (journal_format.h): the data file, the memo
// file and each key file; "" for a tag the set does not have.
std::vector<std::string> JournalSetPaths(const std::string& data_path);

class LockedSet {
 public:
  LockedSet();
  ~LockedSet();  // releases the header lock and closes the data file
  LockedSet(const LockedSet&) = delete;
  LockedSet& operator=(const LockedSet&) = delete;

  // Opens the data file shared for reading and writing and takes its header
  // lock, waiting while another station updates.  0, or the exit status
  // after a message (naming `command`) was written.
  int Open(const std::string& data_path, const std::string& command);

  // Under the lock: replays what the journal holds that is not known to be
  // in place (as a station does at open), then syncs every file of the set
  // and empties the journal.  A set without a journal has nothing to do.
  // `*replayed` gets the number of updates replayed.  0, or an error code
  // with `*failed` the path of the file it is about.
  int RecoverAndCheckpoint(int* replayed, std::string* failed);

  // Why RecoverAndCheckpoint refused the journal (files::Journal::refusal);
  // empty when it did not.
  const std::string& refusal() const { return refusal_; }
  const platform::DosFile& data() const { return fcb_.data; }
  const std::string& path() const { return fcb_.path; }

 private:
  files::FileControlBlock fcb_;
  std::string refusal_;
};

}  // namespace taldo::tools

#endif  // TALDO_TOOLS_JOURNAL_SET_H_
