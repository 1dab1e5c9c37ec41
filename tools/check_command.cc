// taldofile check: verifies the CASES file set without writing anything.
// The data file is opened for reading, sharing with every other station,
// and its header lock is held for the whole check, so no update runs in the
// middle of it and the files are seen as one consistent state.  Because
// every station waits while the lock is held, every walk is bounded by what
// the files' sizes allow, never by a count read from them, and a busy mark
// is reported rather than waited for.
//
// The check is as strict as the writers: every byte that the writers never
// produce (a non-zero byte where the format has zeros, a header or
// declaration block that differs from what CREATE writes for the program's
// declaration, a change stamp that is no date and time) is a problem line.
// Work files go to a private folder made for the run inside $TMPDIR.
//
// The set is checked as recovery would leave it: updates that the journal
// holds and a station would still write in place (one died half-way, or the
// machine stopped before the files were synced) are laid over the files
// while they are read (runtime/files/journal_overlay.h), and named in a note.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/cases_file.h"
#include "runtime/core/byte_order.h"
#include "runtime/core/standard_date.h"
#include "runtime/core/standard_time.h"
#include "runtime/files/data_file.h"
#include "runtime/files/file_name.h"
#include "runtime/files/journal.h"
#include "runtime/files/journal_overlay.h"
#include "runtime/files/key_build.h"
#include "runtime/files/key_check.h"
#include "runtime/files/key_file.h"
#include "runtime/files/key_sort.h"
#include "runtime/files/memo.h"
#include "runtime/files/memo_chains.h"
#include "runtime/platform/environment.h"
#include "runtime/platform/private_folder.h"
#include "runtime/platform/process.h"
#include "runtime/platform/standard_streams.h"
#include "tools/commands.h"
#include "tools/file_set.h"
#include "tools/journal_set.h"

namespace taldo::tools {

namespace {

using files::FileControlBlock;

// Reading access that denies nothing to other stations.
constexpr uint8_t kReadShared =
    platform::kAccessRead | platform::kShareDenyNone;
constexpr size_t kReadChunkBytes = size_t{256} << 10;
constexpr size_t kSortAreaPerKey = size_t{2} << 20;
// Problems listed per key file before the rest are only counted.
constexpr int kProblemsPerKey = 20;
constexpr uint8_t kKnownStatusBits = files::kStatusAdded |
                                     files::kStatusRewritten |
                                     files::kStatusDeleted | files::kStatusHeld;

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

class Checker {
 public:
  explicit Checker(std::string path)
      : path_(std::move(path)), fcb_(&app::CasesDeclaration()) {}

  int Run();

 private:
  void Problem(const std::string& file, const std::string& text) {
    ++problems_;
    platform::WriteStandardOutput(BaseName(file) + ": " + text + "\n");
  }
  void Note(const std::string& file, const std::string& text) {
    platform::WriteStandardOutput(BaseName(file) + ": note: " + text + "\n");
  }
  void ReadJournal(files::JournalOverlay* overlay);
  bool CheckHeaderAndSize();
  void CheckHeaderBytes(const uint8_t* bytes, const files::FileHeader& header);
  void CheckDeclarationBlock();
  bool ReadRecords();
  void CheckDeletedChain();
  void CheckMemos();
  void CheckKey(int index);

  std::string path_;
  FileControlBlock fcb_;
  int problems_ = 0;
  uint32_t records_ = 0;  // records present in the file
  std::vector<uint8_t> status_;
  std::vector<uint32_t> links_;
  std::vector<std::unique_ptr<files::KeySorter>> sorters_;
  std::string work_folder_;  // private folder of the spill files
};

int Checker::Run() {
  const platform::DosError opened =
      platform::DosOpen(path_, kReadShared, &fcb_.data);
  if (!opened.ok()) {
    platform::WriteStandardError("taldofile: cannot open " + path_ +
                                 ": DOS error " + std::to_string(opened.code) +
                                 "\n");
    return kExitCannotOpen;
  }
  fcb_.path = path_;
  fcb_.open_state = files::kOpenShared;
  // The lock first: no station writes the journal or the files from here on.
  // Without it the check could read an update half made: it does not start.
  if (const int rc = files::TakeHeaderLock(&fcb_); rc != 0) {
    platform::DosClose(&fcb_.data);
    platform::WriteStandardError("taldofile: cannot take the header lock of " +
                                 path_ + ": DOS error " + std::to_string(rc) +
                                 "\n");
    return kExitCannotOpen;
  }
  {
    files::JournalOverlay overlay(&platform::CurrentFileSystem(),
                                  JournalSetPaths(path_));
    ReadJournal(&overlay);
    platform::ScopedFileSystem use(&overlay);
    overlay.Track(fcb_.data, files::kJournalDataTag);
    // Every other command refuses a set with a link among its files; the
    // check must not call it sound.
    for (const std::string& link : LinksInSet(path_)) {
      Problem(link,
              "is a symbolic link; the files of the set must be plain files");
    }
    if (CheckHeaderAndSize() && ReadRecords()) {
      CheckDeletedChain();
      CheckMemos();
      for (int i = 0; i < static_cast<int>(sorters_.size()); ++i) CheckKey(i);
    }
    files::ReleaseHeaderLock(&fcb_);
    platform::DosClose(&fcb_.data);
    sorters_.clear();
  }
  if (!work_folder_.empty()) platform::RemovePrivateFolder(work_folder_);
  if (problems_ == 0) {
    platform::WriteStandardError("taldofile: " + path_ +
                                 ": no problems found\n");
    return kExitOk;
  }
  platform::WriteStandardError("taldofile: " + path_ + ": " +
                               std::to_string(problems_) +
                               " problem(s) found\n");
  return kExitProblems;
}

// What recovery would still write, from the journal beside the data file;
// a set without one is checked as it is.
void Checker::ReadJournal(files::JournalOverlay* overlay) {
  const std::string path = files::JournalFileName(path_);
  std::unique_ptr<files::Journal> journal;
  int code = files::Journal::OpenToRead(path, JournalSetPaths(path_), &journal);
  if (code == platform::kDosFileNotFound) return;
  std::vector<files::JournalExtent> extents;
  int entries = 0;
  if (code == 0) code = journal->PendingExtents(false, &extents, &entries);
  if (code != 0 && journal && !journal->refusal().empty()) {
    // Recovery refuses the same journal, writing nothing.
    Problem(path, journal->refusal() +
                      "; recovery refuses the journal and writes nothing, "
                      "and the files are checked without it");
    return;
  }
  if (code != 0) {
    Note(path, "cannot be read (" + CodeText(code) +
                   "); the files are checked without it");
    return;
  }
  if (journal->damaged()) {
    Note(path,
         "header and state are damaged; recovery starts the journal again "
         "and replays nothing from it");
    return;
  }
  if (entries > 0) {
    Note(path, std::to_string(entries) +
                   " committed update(s) not yet written in place; recovery "
                   "finishes them");
  }
  overlay->SetExtents(extents);
}

bool Checker::CheckHeaderAndSize() {
  uint8_t bytes[files::kFileHeaderSize];
  // As OPEN does, the check does not wait for a busy mark; it reports it
  // below from the bytes on disk (the file is open for reading, so nothing
  // is written back).
  fcb_.operation = files::kOpOpen;
  int rc = files::ReadHeader(&fcb_, bytes, true, true);
  if (rc == 0) {
    size_t got = 0;
    const platform::DosError error =
        platform::DosRead(fcb_.data, 0, bytes, sizeof bytes, &got);
    if (!error.ok()) rc = error.code;
    if (error.ok() && got != sizeof bytes) rc = files::kInvalidDataFile;
  }
  files::FileHeader header;
  if (rc == 0) rc = files::DecodeFileHeader(bytes, sizeof bytes, &header);
  if (rc == 0) rc = files::CheckHeader(header, app::CasesDeclaration());
  if (rc != 0) {
    Problem(path_, "header: " + CodeText(rc));
    return false;
  }
  files::CopyHeader(header, &fcb_);
  CheckHeaderBytes(bytes, header);
  CheckDeclarationBlock();
  uint64_t size = 0;
  platform::DosFileSize(fcb_.data, &size);
  const uint64_t end = files::RecordOffset(
      fcb_.first_record_offset, fcb_.record_length, fcb_.record_count + 1);
  records_ = fcb_.record_count;
  if (size < end) {
    Problem(path_, "file is " + std::to_string(size) + " bytes, its " +
                       std::to_string(fcb_.record_count) + " records need " +
                       std::to_string(end));
    records_ = size < fcb_.first_record_offset
                   ? 0
                   : static_cast<uint32_t>((size - fcb_.first_record_offset) /
                                           fcb_.record_length);
  } else if (size > end) {
    Problem(path_, std::to_string(size - end) +
                       " bytes past the last record the header counts");
  }
  return true;
}

// The header against what the writers put there: the declaration's fields
// as CREATE writes them, no busy mark, checksum 0 and a valid change stamp.
void Checker::CheckHeaderBytes(const uint8_t* bytes,
                               const files::FileHeader& header) {
  namespace h = files::data_header;
  if (header.attributes & files::kAttrBusy) {
    Problem(path_,
            "header: busy bit set (another program marks the file busy)");
  }
  if (header.busy_mark != 0) {
    Problem(path_, "header: busy mark " + std::to_string(header.busy_mark) +
                       " at offset 71 (written as 0)");
  }
  if (header.checksum != 0) {
    Problem(path_, "header: checksum word " + std::to_string(header.checksum) +
                       " (written as 0)");
  }
  const files::ChangeStamp stamp = header.stamp;
  if (stamp.time < core::kFirstStandardTime ||
      stamp.time > core::kLastStandardTime ||
      stamp.date < core::kFirstStandardDate ||
      stamp.date > core::kLastStandardDate + 1) {
    Problem(path_, "header: change stamp date " + std::to_string(stamp.date) +
                       ", time " + std::to_string(stamp.time) +
                       " is no valid date and time");
  }
  FileControlBlock expected(&app::CasesDeclaration());
  files::InitFromDeclaration(&expected);
  expected.record_count = header.record_count;
  expected.deleted_count = header.deleted_count;
  expected.highest_live = header.highest_live;
  expected.lowest_live = header.lowest_live;
  expected.chain_head = header.chain_head;
  expected.stamp = header.stamp;
  uint8_t want[files::kFileHeaderSize];
  files::EncodeFileHeader(files::WrittenHeader(expected), want);
  // The busy bit is reported above; the other attribute bits are compared.
  core::PutU16(want + h::kAttributes,
               static_cast<uint16_t>(core::GetU16(want + h::kAttributes) |
                                     (header.attributes & files::kAttrBusy)));
  struct Field {
    size_t offset, size;
    const char* name;
  };
  static constexpr Field kFields[] = {
      {h::kAttributes, 2, "attribute word"},
      {h::kKeyCount, 1, "number of keys"},
      {h::kFieldCount, 2, "number of field descriptors"},
      {h::kPictureCount, 2, "number of picture entries"},
      {h::kArrayCount, 2, "number of array entries"},
      {h::kRecordLength, 2, "record length"},
      {h::kFirstRecord, 4, "offset of record 1"},
      {h::kRecordName, files::kHeaderNameSize, "record name"},
      {h::kMemoName, files::kHeaderNameSize, "memo name"},
      {h::kPrefix, files::kHeaderPrefixSize, "field prefix"},
      {h::kSecondPrefix, files::kHeaderPrefixSize, "second prefix"},
      {h::kMemoLength, 2, "memo length"},
      {h::kSecondMemoWord, 2, "second memo word"},
  };
  for (const Field& f : kFields) {
    if (std::memcmp(bytes + f.offset, want + f.offset, f.size) != 0) {
      Problem(path_, std::string("header: ") + f.name + " at offset " +
                         std::to_string(f.offset) +
                         " differs from the declaration");
    }
  }
}

// The declaration block byte for byte as CREATE writes it.
void Checker::CheckDeclarationBlock() {
  const std::vector<uint8_t> want =
      files::DeclarationBlockOnDisk(app::CasesDeclaration());
  std::vector<uint8_t> got(want.size());
  size_t read = 0;
  const platform::DosError error = platform::DosRead(
      fcb_.data, files::kFileHeaderSize, got.data(), got.size(), &read);
  if (!error.ok() || read != got.size()) {
    Problem(path_, "declaration block cannot be read whole");
    return;
  }
  const auto differ = std::mismatch(want.begin(), want.end(), got.begin());
  if (differ.first != want.end()) {
    Problem(path_, "declaration block differs from the declaration at offset " +
                       std::to_string(files::kFileHeaderSize +
                                      (differ.first - want.begin())));
  }
}

bool Checker::ReadRecords() {
  const files::FileDeclaration& decl = app::CasesDeclaration();
  const platform::DosError made = platform::CreatePrivateFolder(
      platform::TemporaryFolder(), "taldofile-check-", &work_folder_);
  if (!made.ok()) {
    work_folder_.clear();
    platform::WriteStandardError("taldofile: work folder in " +
                                 platform::TemporaryFolder() + ": DOS error " +
                                 std::to_string(made.code) + "\n");
    ++problems_;
    return false;
  }
  for (size_t i = 0; i < decl.keys.size(); ++i) {
    const std::string spill =
        work_folder_ + "/KEY" + std::to_string(i + 1) + ".KTP";
    sorters_.push_back(std::make_unique<files::KeySorter>(
        static_cast<int>(decl.keys[i].length()), spill, kSortAreaPerKey));
  }
  status_.assign(records_ + 1, 0);
  links_.assign(records_ + 1, 0);
  const size_t length = fcb_.record_length;
  const size_t per_chunk = std::max<size_t>(1, kReadChunkBytes / length);
  std::vector<uint8_t> chunk(per_chunk * length);
  std::vector<uint8_t> value(files::kMaxKeyLength);
  uint32_t deleted = 0, lowest = 0, highest = 0;
  for (uint32_t r = 1; r <= records_;) {
    const size_t n = std::min<uint64_t>(per_chunk, uint64_t{records_} - r + 1);
    size_t got = 0;
    const platform::DosError error = platform::DosRead(
        fcb_.data,
        files::RecordOffset(fcb_.first_record_offset, fcb_.record_length, r),
        chunk.data(), n * length, &got);
    if (!error.ok() || got != n * length) {
      Problem(path_, "records cannot be read from record " + std::to_string(r));
      return false;
    }
    for (size_t i = 0; i < n; ++i, ++r) {
      const uint8_t* at = chunk.data() + i * length;
      const files::RecordPrefix prefix = files::DecodeRecordPrefix(at);
      status_[r] = prefix.status;
      links_[r] = prefix.link;
      if (prefix.status & ~kKnownStatusBits) {
        Problem(path_, "record " + std::to_string(r) +
                           ": unknown status bits " +
                           std::to_string(prefix.status));
      }
      if (prefix.deleted()) {
        ++deleted;
        continue;
      }
      if (prefix.held()) {
        Note(path_, "record " + std::to_string(r) + " is held by a station");
      }
      if (lowest == 0) lowest = r;
      highest = r;
      const uint8_t* data = at + files::kRecordPrefixSize;
      for (size_t k = 0; k < decl.keys.size(); ++k) {
        const files::KeyDeclaration& key = decl.keys[k];
        if (!key.blanks_entered() && files::IsBlankKey(key, data)) continue;
        files::BuildKey(key, data, value.data());
        if (int rc = sorters_[k]->Add(r, value.data()); rc != 0) {
          platform::WriteStandardError("taldofile: work file: DOS error " +
                                       std::to_string(rc) + "\n");
          return false;
        }
      }
    }
  }
  if (deleted != fcb_.deleted_count) {
    Problem(path_, "header counts " + std::to_string(fcb_.deleted_count) +
                       " deleted records, the file has " +
                       std::to_string(deleted));
  }
  if (lowest != fcb_.lowest_live || highest != fcb_.highest_live) {
    Problem(path_, "header gives live records " +
                       std::to_string(fcb_.lowest_live) + " to " +
                       std::to_string(fcb_.highest_live) +
                       ", the file has them from " + std::to_string(lowest) +
                       " to " + std::to_string(highest));
  }
  return true;
}

void Checker::CheckDeletedChain() {
  std::vector<bool> on_chain(records_ + 1, false);
  uint32_t r = fcb_.chain_head;
  uint32_t steps = 0;
  while (r != 0) {
    if (r > records_) {
      Problem(path_, "deleted chain leads to record " + std::to_string(r) +
                         ", past the last record");
      break;
    }
    if (on_chain[r]) {
      Problem(path_, "deleted chain comes back to record " + std::to_string(r));
      break;
    }
    if (!(status_[r] & files::kStatusDeleted)) {
      Problem(path_, "deleted chain passes live record " + std::to_string(r));
      break;
    }
    on_chain[r] = true;
    ++steps;
    r = links_[r];
  }
  for (uint32_t i = 1; i <= records_; ++i) {
    if ((status_[i] & files::kStatusDeleted) && !on_chain[i] && r == 0) {
      Problem(path_, "deleted record " + std::to_string(i) +
                         " is not on the deleted chain");
    }
  }
}

void Checker::CheckMemos() {
  const std::string memo_path = files::MemoFileName(path_);
  platform::DosFile memo;
  if (!platform::DosOpen(memo_path, kReadShared, &memo).ok()) {
    Problem(memo_path, "cannot be opened");
    return;
  }
  // Besides the links, only where each block's text ends is kept: the
  // length up to its last non-zero byte and whether that byte is a blank.
  std::vector<uint8_t> text_end;
  std::vector<bool> ends_blank;
  files::MemoBlockMap map;
  const int rc = files::ReadMemoBlockMap(
      memo, &map, [&](uint32_t number, const uint8_t* block) {
        if (text_end.empty()) {
          text_end.assign(size_t{map.blocks} + 1, 0);
          ends_blank.assign(size_t{map.blocks} + 1, false);
        }
        const uint8_t* text = block + files::kMemoTextOffset;
        size_t end = files::kMemoTextSize;
        while (end > 0 && text[end - 1] == 0) --end;
        text_end[number] = static_cast<uint8_t>(end);
        ends_blank[number] = end > 0 && text[end - 1] == ' ';
      });
  platform::DosClose(&memo);
  if (rc != 0 && map.unread_block == 0) {
    Problem(memo_path, "header: " + CodeText(files::kInvalidMemoFile));
    return;
  }
  if (map.ends_in_partial_block()) {
    Problem(memo_path, "ends in the middle of a block");
  }
  if (rc != 0) {
    Problem(memo_path,
            "cannot be read from block " + std::to_string(map.unread_block));
    return;
  }
  const size_t max_blocks =
      (app::kRemarksLength + files::kMemoTextSize - 1) / files::kMemoTextSize;
  // A memo is stored as its text without trailing blanks, the rest of its
  // last block zero; no text at all is stored as no block.
  auto check_text = [&](uint32_t last, size_t length, const std::string& what) {
    const size_t stored = (length - 1) * files::kMemoTextSize + text_end[last];
    if (text_end[last] == 0) {
      Problem(memo_path, what + " holds no text");
    } else if (stored > app::kRemarksLength) {
      Problem(memo_path, what + ": bytes after the text are not zero");
    } else if (ends_blank[last]) {
      Problem(memo_path, what + " is stored with trailing blanks");
    }
  };
  auto follow = [&](uint32_t first, uint32_t who, const std::string& what) {
    const bool free = who == files::kMemoFreeOwner;
    const files::MemoChainWalk walk =
        files::ClaimMemoChain(&map, first, who, free ? SIZE_MAX : max_blocks);
    switch (walk.stop) {
      case files::MemoChainStop::kEnd:
        if (!free && walk.length > 0) check_text(walk.from, walk.length, what);
        break;
      case files::MemoChainStop::kPastEnd:
        Problem(memo_path, what + " leads to block " + std::to_string(walk.at) +
                               ", past the end of the file");
        break;
      case files::MemoChainStop::kTaken: {
        const uint32_t owner = map.owner[walk.at];
        Problem(memo_path, what + " reaches block " + std::to_string(walk.at) +
                               (owner == files::kMemoFreeOwner
                                    ? ", which is on the free chain"
                                : owner == who ? " a second time"
                                               : ", which belongs to record " +
                                                     std::to_string(owner)));
        break;
      }
      case files::MemoChainStop::kTooLong:
        Problem(memo_path, what + " is longer than the memo");
        break;
    }
  };
  for (uint32_t r = 1; r <= records_; ++r) {
    if ((status_[r] & files::kStatusDeleted) || links_[r] == 0) continue;
    follow(links_[r], r, "memo of record " + std::to_string(r));
  }
  follow(map.free_head, files::kMemoFreeOwner, "free chain");
  uint32_t lost = 0;
  for (uint32_t b = 1; b <= map.blocks; ++b) {
    lost += map.owner[b] == files::kMemoNoOwner;
  }
  if (lost > 0) {
    Problem(memo_path, std::to_string(lost) +
                           " block(s) neither in a memo nor on the free chain");
  }
}

void Checker::CheckKey(int index) {
  const files::KeyDeclaration& decl = app::CasesDeclaration().keys[index];
  const std::string key_path = files::KeyFileName(path_, index + 1);
  files::KeySorter& sorter = *sorters_[index];
  files::KeyFile key;
  if (int rc = key.Open(key_path, kReadShared, decl); rc != 0) {
    Problem(key_path, "cannot be opened: " + CodeText(rc));
    return;
  }
  const files::KeyCheckResult tree = files::CheckKeyTree(&key.tree());
  for (const std::string& p : tree.problems) Problem(key_path, p);
  if (!tree.ok()) return;
  if (int rc = sorter.Finish(); rc != 0) return;
  const int length = static_cast<int>(decl.length());
  int listed = 0, more = 0;
  auto report = [&](const std::string& text) {
    if (listed < kProblemsPerKey) {
      Problem(key_path, text);
      ++listed;
    } else {
      ++more;
    }
  };
  files::KeyPosition at;
  files::KeyTraversal walk;
  bool have_entry = false;
  if (key.tree().FirstEntry(&at) == 0 && at.record != 0 &&
      key.tree().LoadTraversal(at, &walk) == 0) {
    have_entry = true;
  }
  uint32_t record = 0;
  const uint8_t* value = nullptr;
  bool done = false;
  sorter.Next(&record, &value, &done);
  while (have_entry || !done) {
    int order = 0;  // <0: the key's entry comes first; >0: the record's
    if (!have_entry) {
      order = 1;
    } else if (done) {
      order = -1;
    } else {
      const uint8_t* entry_key = walk.buffer.key(walk.index);
      order = std::memcmp(entry_key, value, length);
      if (order == 0) {
        const uint32_t entry_record = walk.buffer.pointer(walk.index);
        order = entry_record < record ? -1 : entry_record > record ? 1 : 0;
      }
    }
    if (order < 0) {
      const uint32_t r = walk.buffer.pointer(walk.index);
      report(r >= 1 && r <= records_ && !(status_[r] & files::kStatusDeleted)
                 ? "entry for record " + std::to_string(r) +
                       " does not have the record's key value"
                 : "entry for record " + std::to_string(r) +
                       ", which is not a live record");
    } else if (order > 0) {
      report("record " + std::to_string(record) +
             " has no entry with its key value");
    }
    if (order <= 0) {
      bool moved = false;
      if (key.tree().NextEntry(&walk, &moved) != 0) {
        report("leaves cannot be walked to the end");
        moved = false;
      }
      have_entry = moved;
    }
    if (order >= 0) {
      if (sorter.Next(&record, &value, &done) != 0) done = true;
    }
  }
  if (more > 0) {
    Problem(key_path, "and " + std::to_string(more) + " more entries differ");
  }
  sorter.Discard();
}

}  // namespace

int CheckCommand() {
  const std::string path = CasesPath();
  if (path.empty()) return kExitCannotOpen;
  return Checker(path).Run();
}

}  // namespace taldo::tools
