#include "runtime/files/journal.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <random>
#include <utility>

#include "runtime/files/data_file_header.h"
#include "runtime/files/file_name.h"
#include "runtime/files/journal_replay_check.h"

namespace taldo::files {
namespace {

using platform::DosError;
using platform::DosFile;

// The most of a journal a scan reads.
constexpr uint64_t kLongestJournal = 256u << 20;

std::string FolderOf(const std::string& path) {
  return std::filesystem::path(path).parent_path().string();
}

uint64_t FreshBase() {
  std::random_device device;
  const uint64_t value = (uint64_t{device()} << 32) | device();
  return (value >> 2) + 1;  // leaves room for sequence numbers after it
}

}  // namespace

std::vector<std::string> JournalSetPaths(const FileDeclaration& decl,
                                         const std::string& data_path) {
  const int keys = static_cast<int>(decl.keys.size());
  std::vector<std::string> paths(JournalKeyTag(keys) + 1);
  paths[kJournalDataTag] = data_path;
  if (decl.has_memo()) paths[kJournalMemoTag] = MemoFileName(data_path);
  for (int i = 0; i < keys; ++i) {
    if (!decl.keys[i].is_index()) {
      paths[JournalKeyTag(i + 1)] = KeyFileName(data_path, i + 1);
    }
  }
  return paths;
}

Journal::Journal(DosFile file, std::string path,
                 std::vector<std::string> set_paths, uint8_t set_mode)
    : file_(file),
      path_(std::move(path)),
      set_paths_(std::move(set_paths)),
      set_mode_(set_mode) {}

Journal::~Journal() {
  CloseOpened();
  if (file_.is_open()) platform::CurrentFileSystem().Close(&file_);
}

platform::FileSystem& Journal::Fs() {
  return fs_ != nullptr ? *fs_ : platform::CurrentFileSystem();
}

int Journal::Fail(const DosError& error, const std::string& path) {
  platform::SetLastDosError(error);
  failed_path_ = path;
  return error.code;
}

int Journal::Open(const std::string& path, std::vector<std::string> set_paths,
                  uint8_t set_mode, std::unique_ptr<Journal>* out) {
  platform::FileSystem& fs = platform::CurrentFileSystem();
  DosFile made;
  DosError error = fs.CreateNew(path, &made);
  if (error.ok()) {
    uint8_t head[kJournalHeaderSize];
    EncodeJournalHeader(JournalHeader{}, head);
    uint8_t state[kJournalStateSize];
    EncodeJournalState(JournalState{}, state);
    error = fs.Write(made, 0, head, sizeof head);
    if (error.ok()) {
      error = fs.Write(made, kJournalStateOffset, state, sizeof state);
    }
    if (error.ok()) error = fs.Sync(made);
    fs.Close(&made);
    if (error.ok()) error = fs.SyncFolder(FolderOf(path));
    if (!error.ok()) {
      fs.Remove(path);
      platform::SetLastDosError(error);
      return error.code;
    }
  } else if (error.extended != platform::kDosExtendedFileExists) {
    platform::SetLastDosError(error);
    return error.code;
  }
  DosFile file;
  error = fs.Open(path, platform::kModeShared, &file);
  if (!error.ok()) {
    platform::SetLastDosError(error);
    return error.code;
  }
  out->reset(new Journal(file, path, std::move(set_paths), set_mode));
  StateRead read = StateRead::kSound;
  int code = (*out)->ReadState(&read);
  if (code == 0 && read == StateRead::kAllDamaged) {
    code = (*out)->Reset(FreshBase());
  }
  if (code != 0) out->reset();
  return code;
}

int Journal::OpenToRead(const std::string& path,
                        std::vector<std::string> set_paths,
                        std::unique_ptr<Journal>* out) {
  constexpr uint8_t kReadShared =
      platform::kAccessRead | platform::kShareDenyNone;
  DosFile file;
  const DosError error =
      platform::CurrentFileSystem().Open(path, kReadShared, &file);
  if (!error.ok()) {
    platform::SetLastDosError(error);
    return error.code;
  }
  out->reset(new Journal(file, path, std::move(set_paths), kReadShared));
  (*out)->read_only_ = true;
  StateRead read = StateRead::kSound;
  const int code = (*out)->ReadState(&read);
  if (code != 0) out->reset();
  return code;
}

void Journal::Attach(uint16_t tag, const DosFile& file) {
  if (file.is_open()) attached_[tag] = file;
}

void Journal::Detach(uint16_t tag) { attached_.erase(tag); }

int Journal::ReadState(StateRead* read) {
  *read = StateRead::kSound;
  uint8_t bytes[kJournalStateSize];
  size_t got = 0;
  DosError error =
      Fs().Read(file_, kJournalStateOffset, bytes, sizeof bytes, &got);
  if (!error.ok()) return Fail(error, path_);
  JournalState state;
  if (got == sizeof bytes && DecodeJournalState(bytes, &state)) {
    state_ = state;
    return 0;
  }
  // The state is torn or missing: the header still tells which entries
  // belong to the journal now.  When the header is damaged too it was being
  // written by a checkpoint, after every file was synced, so nothing in the
  // journal is needed.
  uint8_t head[kJournalHeaderSize];
  JournalHeader header;
  error = Fs().Read(file_, 0, head, sizeof head, &got);
  if (!error.ok()) return Fail(error, path_);
  state_ = JournalState{};
  if (got == sizeof head && DecodeJournalHeader(head, &header)) {
    *read = StateRead::kStateDamaged;
    state_.base = header.base;
    state_.committed = state_.applied = header.base - 1;
    // Where the entries end is not known: every entry that checks counts.
    state_.end = UINT32_MAX;
  } else {
    *read = StateRead::kAllDamaged;
    damaged_ = true;
  }
  return 0;
}

bool Journal::StillAt(const JournalMark& mark) {
  uint8_t bytes[kJournalStateSize];
  if (!state_view_.ReadAt(file_, kJournalStateOffset, bytes, sizeof bytes)) {
    size_t got = 0;
    const DosError error =
        Fs().Read(file_, kJournalStateOffset, bytes, sizeof bytes, &got);
    if (!error.ok() || got != sizeof bytes) return false;
  }
  return JournalStateIsAt(bytes, mark.base, mark.committed);
}

uint64_t Journal::ReplayFrom(bool alone, StateRead read) {
  if (read == StateRead::kAllDamaged) return 0;
  if (read == StateRead::kStateDamaged) return state_.base;
  if (state_.empty()) return 0;
  if (alone) return state_.base;
  // An empty stored id: every applied entry was synced in place by its
  // writer, whatever machine this station runs on.  Another id: the memory
  // that held the in-place writes may be gone, and anything since the
  // checkpoint may be missing.
  if (!state_.cache_id.empty() &&
      state_.cache_id != StoredCacheId(Fs().CacheId(file_))) {
    return state_.base;
  }
  if (state_.committed > state_.applied) return state_.applied + 1;
  return 0;
}

std::string Journal::CacheIdToStore(const std::string& ours) const {
  // An empty id promises that every applied entry is on disk in place.  A
  // writer that syncs its own writes cannot promise that for entries left
  // by a writer that did not: their machine's id stays until the checkpoint.
  // (A station without a cache id replays and checkpoints such entries when
  // it takes the header lock, so this only keeps the promise whatever the
  // caller did before.)
  if (ours.empty() && !state_.empty()) return state_.cache_id;
  return ours;
}

int Journal::Scan(uint64_t from,
                  const std::function<int(const JournalEntry&)>& apply,
                  uint64_t* last) {
  *last = state_.base - 1;
  uint64_t size = 0;
  DosError error = Fs().Size(file_, &size);
  if (!error.ok()) return Fail(error, path_);
  // Entries past the state's end were never reported done: a writer whose
  // sync failed put the state back, or died before it wrote the state.
  size = std::min<uint64_t>(size, state_.end);
  if (size <= kJournalFirstEntry) return 0;
  size = std::min(size, kJournalFirstEntry + kLongestJournal);
  std::vector<uint8_t> bytes(size - kJournalFirstEntry);
  size_t got = 0;
  error =
      Fs().Read(file_, kJournalFirstEntry, bytes.data(), bytes.size(), &got);
  if (!error.ok()) return Fail(error, path_);
  size_t at = 0;
  for (uint64_t sequence = state_.base;; ++sequence) {
    const size_t length =
        CheckJournalEntry(bytes.data() + at, got - at, state_.base, sequence);
    if (length == 0) break;
    if (sequence >= from) {
      if (int code = apply(DecodeJournalEntry(bytes.data() + at, length));
          code != 0) {
        return code;
      }
    }
    *last = sequence;
    at += length;
  }
  return 0;
}

int Journal::Handle(uint16_t tag, DosFile* out) {
  if (auto it = attached_.find(tag); it != attached_.end()) {
    *out = it->second;
    return 0;
  }
  if (auto it = opened_.find(tag); it != opened_.end()) {
    *out = it->second;
    return 0;
  }
  if (tag >= set_paths_.size() || set_paths_[tag].empty()) {
    failed_path_ = path_;
    return kInvalidDataFile;
  }
  DosError error = Fs().Open(set_paths_[tag], set_mode_, out);
  if (!error.ok()) return Fail(error, set_paths_[tag]);
  opened_[tag] = *out;
  return 0;
}

void Journal::CloseOpened() {
  for (auto& [tag, file] : opened_) Fs().Close(&file);
  opened_.clear();
}

int Journal::KeepHeldMarks(const DosFile& file, uint32_t offset,
                           std::vector<uint8_t>* image) {
  const uint64_t length = layout_.record_length;
  const uint64_t end = uint64_t{offset} + image->size();
  // The first status byte at or after `offset`.
  uint64_t first = uint64_t{layout_.first_record} + layout_.status_offset;
  if (offset > first) first += (offset - first + length - 1) / length * length;
  if (first >= end) return 0;
  std::vector<uint8_t> now(end - first);
  size_t got = 0;
  const DosError error = Fs().Read(file, first, now.data(), now.size(), &got);
  if (!error.ok()) return Fail(error, set_paths_[kJournalDataTag]);
  const uint8_t kept = layout_.kept_bits;
  // A status byte past the end of the file has no mark to keep.
  for (uint64_t at = first; at < end && at - first < got; at += length) {
    uint8_t& byte = (*image)[at - offset];
    byte = static_cast<uint8_t>((byte & ~kept) | (now[at - first] & kept));
  }
  return 0;
}

int Journal::Apply(const JournalEntry& entry, bool keep_held) {
  const bool layout_known = layout_.record_length != 0 &&
                            layout_.status_offset < layout_.record_length;
  for (const JournalExtent& extent : entry.extents) {
    DosFile file;
    int code = Handle(extent.tag, &file);
    // A key file that is not there is made again from the data file at the
    // next start or BUILD; what the entry held for it is not needed.
    if (code == platform::kDosFileNotFound && extent.tag > kJournalMemoTag) {
      continue;
    }
    if (code != 0) return code;
    const std::vector<uint8_t>* bytes = &extent.bytes;
    std::vector<uint8_t> kept;
    if (keep_held && layout_known && extent.tag == kJournalDataTag) {
      kept = extent.bytes;
      code = KeepHeldMarks(file, extent.offset, &kept);
      if (code != 0) return code;
      bytes = &kept;
    }
    DosError error =
        Fs().Write(file, extent.offset, bytes->data(), bytes->size());
    if (!error.ok()) return Fail(error, set_paths_[extent.tag]);
  }
  return 0;
}

int Journal::Recover(bool alone, int* replayed) {
  if (replayed != nullptr) *replayed = 0;
  if (read_only_) return platform::kDosAccessDenied;
  StateRead read = StateRead::kSound;
  if (int code = ReadState(&read); code != 0) return code;
  if (read == StateRead::kAllDamaged) return Reset(FreshBase());
  const uint64_t from = ReplayFrom(alone, read);
  if (from == 0) return 0;
  std::vector<JournalEntry> entries;
  uint64_t last = 0;
  if (int code = EntriesToReplay(from, read, &entries, &last); code != 0) {
    CloseOpened();
    return code;
  }
  // The entries up to `applied` were written in place before, and held
  // marks may have been set over them since (see the top).  A damaged state
  // does not say how far its writers got; only the last entry can be a dead
  // writer's, as the next holder of the header lock finishes it before
  // anyone commits another.
  uint64_t applied = state_.applied;
  if (read == StateRead::kStateDamaged) applied = last > 0 ? last - 1 : 0;
  int count = 0;
  int code = 0;
  for (const JournalEntry& entry : entries) {
    ++count;
    code = Apply(entry, !alone && entry.sequence <= applied);
    if (code != 0) break;
  }
  if (code == 0) {
    state_.committed = std::max(state_.committed, last);
    code = Checkpoint();
  }
  CloseOpened();
  if (replayed != nullptr) *replayed = count;
  return code;
}

int Journal::EntriesToReplay(uint64_t from, StateRead read,
                             std::vector<JournalEntry>* out, uint64_t* last) {
  out->clear();
  refusal_.clear();
  int code = Scan(
      from,
      [out](const JournalEntry& entry) {
        out->push_back(entry);
        return 0;
      },
      last);
  if (code != 0) return code;
  // Only the last committed entry can be torn (its writer died before its
  // sync was done, so its statement never returned): an entry before it
  // that does not check was damaged after it was synced, and the committed
  // updates after it cannot be found (R6).
  if (read == StateRead::kSound && *last + 1 < state_.committed) {
    out->clear();
    refusal_ = "update " + std::to_string(*last + 2 - state_.base) +
               " of the journal is damaged, with " +
               std::to_string(state_.committed - *last - 1) +
               " committed update(s) from it on";
    failed_path_ = path_;
    return kInvalidDataFile;
  }
  if (out->empty()) return 0;
  // The files the entries write, as they are before anything is written.
  std::vector<ReplayFile> files(set_paths_.size());
  std::optional<std::vector<uint8_t>> data_header;
  for (const JournalEntry& entry : *out) {
    for (const JournalExtent& extent : entry.extents) {
      const uint16_t tag = extent.tag;
      if (tag >= files.size() || set_paths_[tag].empty() ||
          files[tag].present) {
        continue;
      }
      DosFile file;
      code = Handle(tag, &file);
      if (code == platform::kDosFileNotFound && tag > kJournalMemoTag) {
        files[tag] = {true, false, 0};
        continue;
      }
      if (code != 0) return code;
      files[tag].present = true;
      DosError error = Fs().Size(file, &files[tag].size);
      if (!error.ok()) return Fail(error, set_paths_[tag]);
      if (tag != kJournalDataTag) continue;
      std::vector<uint8_t> head(kFileHeaderSize);
      size_t got = 0;
      error = Fs().Read(file, 0, head.data(), head.size(), &got);
      if (!error.ok()) return Fail(error, set_paths_[tag]);
      if (got == head.size()) data_header = std::move(head);
    }
  }
  JournalReplayCheck check(std::move(files), std::move(data_header));
  for (const JournalEntry& entry : *out) {
    if (!check.Accept(entry, &refusal_)) {
      out->clear();
      failed_path_ = path_;
      return kInvalidDataFile;
    }
  }
  return 0;
}

int Journal::PendingExtents(bool alone, std::vector<JournalExtent>* out,
                            int* entries) {
  out->clear();
  *entries = 0;
  StateRead read = StateRead::kSound;
  if (int code = ReadState(&read); code != 0) return code;
  const uint64_t from = ReplayFrom(alone, read);
  if (from == 0) return 0;
  std::vector<JournalEntry> list;
  uint64_t last = 0;
  if (int code = EntriesToReplay(from, read, &list, &last); code != 0) {
    return code;
  }
  *entries = static_cast<int>(list.size());
  for (const JournalEntry& entry : list) {
    out->insert(out->end(), entry.extents.begin(), entry.extents.end());
  }
  return 0;
}

int Journal::WriteState(platform::FileSystem& fs) {
  uint8_t bytes[kJournalStateSize];
  EncodeJournalState(state_, bytes);
  DosError error = fs.Write(file_, kJournalStateOffset, bytes, sizeof bytes);
  return error.ok() ? 0 : Fail(error, path_);
}

int Journal::Reset(uint64_t base) {
  platform::FileSystem& fs = Fs();
  uint8_t head[kJournalHeaderSize];
  EncodeJournalHeader(JournalHeader{base}, head);
  DosError error = fs.Write(file_, 0, head, sizeof head);
  if (!error.ok()) return Fail(error, path_);
  state_ = JournalState{};
  state_.base = base;
  state_.committed = state_.applied = base - 1;
  if (int code = WriteState(fs); code != 0) return code;
  error = fs.Sync(file_);
  return error.ok() ? 0 : Fail(error, path_);
}

int Journal::Checkpoint() {
  if (read_only_) return platform::kDosAccessDenied;
  std::vector<DosFile> files;
  std::vector<uint16_t> tags;
  for (uint16_t tag = 0; tag < set_paths_.size(); ++tag) {
    if (set_paths_[tag].empty()) continue;
    DosFile file;
    const int code = Handle(tag, &file);
    if (code == platform::kDosFileNotFound && tag > kJournalMemoTag) continue;
    if (code != 0) return code;
    files.push_back(file);
    tags.push_back(tag);
  }
  const std::vector<DosError> results = Fs().SyncAll(files);
  for (size_t i = 0; i < results.size(); ++i) {
    if (!results[i].ok()) return Fail(results[i], set_paths_[tags[i]]);
  }
  const int code = Reset(state_.committed + 1);
  CloseOpened();
  return code;
}

int Journal::Commit(UpdateBatch* batch) {
  const std::vector<UpdateBatch::Written> written = batch->WrittenFiles();
  if (written.empty()) return 0;
  fs_ = &batch->base();
  struct Restore {
    Journal* journal;
    ~Restore() { journal->fs_ = nullptr; }
  } restore{this};
  platform::FileSystem& fs = *fs_;

  // 1. Room for the in-place writes.
  for (const UpdateBatch::Written& w : written) {
    uint64_t size = 0;
    DosError error = fs.Size(w.file, &size);
    if (error.ok() && w.end > size) {
      error = fs.Reserve(w.file, size, w.end - size);
    }
    if (!error.ok()) return Fail(error, set_paths_[w.tag]);
  }
  // 2. The entry, durable.
  JournalEntry entry;
  entry.base = state_.base;
  entry.sequence = state_.committed + 1;
  entry.extents = batch->Extents();
  const std::vector<uint8_t> bytes = EncodeJournalEntry(entry);
  const JournalState before = state_;
  DosError error = fs.Write(file_, state_.end, bytes.data(), bytes.size());
  if (!error.ok()) return Fail(error, path_);
  state_.committed = entry.sequence;
  state_.end += static_cast<uint32_t>(bytes.size());
  const std::string cache_id = fs.CacheId(file_);
  state_.cache_id = StoredCacheId(CacheIdToStore(cache_id));
  if (int code = WriteState(fs); code != 0) {
    state_ = before;
    return code;
  }
  error = fs.Sync(file_);
  if (!error.ok()) {
    // Not durable, and not to be finished by anyone: the state goes back.
    const int code = Fail(error, path_);
    state_ = before;
    WriteState(fs);
    return code;
  }
  // 3. In place.
  for (const JournalExtent& extent : entry.extents) {
    const auto it = std::find_if(written.begin(), written.end(),
                                 [&extent](const UpdateBatch::Written& w) {
                                   return w.tag == extent.tag;
                                 });
    error = fs.Write(it->file, extent.offset, extent.bytes.data(),
                     extent.bytes.size());
    if (!error.ok()) return Fail(error, set_paths_[extent.tag]);
  }
  // Without a cache id no memory can be trusted with the in-place writes:
  // the files written are synced before the entry counts as applied.  A
  // sync that fails is reported as a failed write in place is: the
  // statement stops with its error, naming the file, and the entry stays
  // committed but not applied, so the next holder of the header lock (this
  // station included) writes it again; the update is not lost.
  if (cache_id.empty()) {
    std::vector<DosFile> files;
    for (const UpdateBatch::Written& w : written) files.push_back(w.file);
    const std::vector<DosError> results = fs.SyncAll(files);
    for (size_t i = 0; i < results.size(); ++i) {
      if (!results[i].ok()) return Fail(results[i], set_paths_[written[i].tag]);
    }
  }
  // 4. Applied.
  state_.applied = entry.sequence;
  if (int code = WriteState(fs); code != 0) return code;
  // The update is done whatever the checkpoint gives: a checkpoint that
  // fails leaves the journal as it was, and the next update tries again.
  if (state_.end > kJournalFirstEntry + kJournalCheckpointBytes) Checkpoint();
  return 0;
}

}  // namespace taldo::files
