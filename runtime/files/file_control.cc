/*
 * Builds and tears down a RecordFile's control block and key files, and stops the program naming
 * the most specific file it can. It also moves the traversal flags between the control block's
 * state word and the KeyTraversal. Every stop gives back the header lock before it reports.
 */
#include "runtime/files/file_control.h"

#include <string>

#include "runtime/core/dump_file.h"
#include "runtime/core/error.h"
#include "runtime/files/file_name.h"
#include "runtime/files/key_build.h"
#include "runtime/files/memo.h"

namespace taldo::files {

RecordFile::RecordFile(const FileDeclaration* declaration,
                       platform::OpenFileTable* open_files)
    : fcb(declaration) {
  fcb.open_files = open_files;
  // One KeyFile per declared key, each pointed at this control block; keys[i] answers sequence key
  // i + 1.
  for (size_t i = 0; i < declaration->keys.size(); ++i) {
    keys.push_back(std::make_unique<KeyFile>());
    keys.back()->set_owner(&fcb);
  }
}

RecordFile::~RecordFile() {
  // Each open file leaves the station's table before it is closed: keys first, then the memo file.
  // The data file's mapping is reset before its handle closes.
  for (auto& key : keys) {
    if (key->is_open()) {
      fcb.open_files->Remove(key->file().handle());
      key->Close();
    }
  }
  if (fcb.memo.file.is_open()) {
    fcb.open_files->Remove(fcb.memo.file.handle());
    CloseMemoFile(&fcb.memo);
  }
  fcb.data_view.Reset();
  if (fcb.data.is_open()) {
    fcb.open_files->Remove(fcb.data.handle());
    platform::DosClose(&fcb.data);
  }
}

void StopStatement(RecordFile& file, int code, std::string_view text) {
  ReleaseHeaderLock(&file.fcb);
  // The data file's path is reported while the table lists it; otherwise the statement text is.
  if (!file.fcb.path.empty() &&
      file.fcb.open_files->FindPath(file.fcb.path) != nullptr) {
    core::FatalError(code, file.fcb.path);
  }
  core::FatalError(code, text);
}

void StopNaming(RecordFile& file, int code, const std::string& path,
                std::string_view text) {
  ReleaseHeaderLock(&file.fcb);
  if (!path.empty() && file.fcb.open_files->FindPath(path) != nullptr) {
    core::FatalError(code, path);
  }
  // The data file's journal is named even when the table does not list it.
  if (!path.empty() && path == JournalFileName(file.fcb.path)) {
    core::FatalError(code, path);
  }
  StopStatement(file, code, text);
}

int BeginStatement(RecordFile* file) {
  // Only a shared file is refreshed, and its header lock is kept (keep = true) for the statement
  // that follows.
  if (!file->fcb.shared()) return 0;
  return RefreshHeader(&file->fcb, true);
}

KeyFile* SequenceKey(RecordFile* file) {
  if (file->fcb.sequence_mode != kSequenceKey) return nullptr;
  // sequence_key counts from 1: 2 selects keys[1]. A value of 0, a number past the keys, or a
  // closed key gives nullptr.
  const int index = file->fcb.sequence_key - 1;
  if (index < 0 || index >= file->key_count()) return nullptr;
  KeyFile* key = file->keys[index].get();
  return key->is_open() ? key : nullptr;
}

void SaveKeyValues(RecordFile* file) {
  for (auto& key : file->keys) {
    if (key->is_open()) key->SaveValue(file->record());
  }
}

void TraversalFromState(RecordFile* file) {
  KeyTraversal& t = file->traversal;
  t.key_position = file->fcb.key_position;
  t.node_changed = Has(*file, kStateOwnInsertion);
  t.take_at_next = Has(*file, kStateNextTakesPosition);
  t.take_at_previous = Has(*file, kStatePreviousTakesPosition);
  t.eof = Has(*file, kStateEof);
  t.bof = Has(*file, kStateBof);
}

void StateFromTraversal(RecordFile* file) {
  const KeyTraversal& t = file->traversal;
  file->fcb.key_position = t.key_position;
  const uint16_t bits = kStateOwnInsertion | kStateNextTakesPosition |
                        kStatePreviousTakesPosition | kStateEof | kStateBof;
  // All five bits are cleared before the traversal's flags are set again, so a flag the traversal
  // dropped does not stay in the state word.
  ClearBits(file, bits);
  uint16_t set = 0;
  if (t.node_changed) set |= kStateOwnInsertion;
  if (t.take_at_next) set |= kStateNextTakesPosition;
  if (t.take_at_previous) set |= kStatePreviousTakesPosition;
  if (t.eof) set |= kStateEof;
  if (t.bof) set |= kStateBof;
  SetBits(file, set);
}

void ReadMemoOrStop(RecordFile* file, std::string_view text) {
  // Nothing is read without a memo in the declaration or with the memo file closed; a failed read
  // stops the program naming the memo file.
  if (!file->declaration().has_memo() || !file->fcb.memo.file.is_open()) {
    return;
  }
  const int rc = ReadMemo(&file->fcb.memo, file->fcb.record_prefix);
  if (rc != 0) StopNaming(*file, rc, file->fcb.memo.path, text);
}

}  // namespace taldo::files
