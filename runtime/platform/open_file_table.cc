/*
 * Keeps the entries in a vector searched front to back, by handle or by path. Only Add puts
 * entries in, and it checks the path first, so no two entries share a path; handles are not
 * checked, so FindHandle, Remove and SetState act on the first entry with a given handle.
 */
#include "runtime/platform/open_file_table.h"

#include <algorithm>
#include <cstdio>

namespace taldo::platform {

const char* OpenFileKindName(OpenFileKind kind) {
  switch (kind) {
    case OpenFileKind::kFile:
      return "FILE";
    case OpenFileKind::kKey:
      return "KEY";
    case OpenFileKind::kIndex:
      return "INDX";
    case OpenFileKind::kMemo:
      return "MEMO";
    case OpenFileKind::kDos:
      return "DOS";
    case OpenFileKind::kReport:
      return "RPT";
    case OpenFileKind::kOther:
      // Falls out of the switch to the "OTHR" return below, as does any value outside the listed
      // kinds.
      break;
  }
  return "OTHR";
}

int OpenFileTable::Add(const std::string& path, int handle, OpenFileKind kind) {
  if (FindPath(path) != nullptr) return kFileAlreadyOpen;
  OpenFileEntry entry;
  entry.path = path;
  entry.handle = handle;
  entry.kind = kind;
  // push_back can reallocate the vector, so a pointer from an earlier FindHandle or FindPath must
  // not be kept across an Add.
  entries_.push_back(std::move(entry));
  return 0;
}

bool OpenFileTable::Remove(int handle) {
  auto it =
      std::find_if(entries_.begin(), entries_.end(),
                   [&](const OpenFileEntry& e) { return e.handle == handle; });
  if (it == entries_.end()) return false;
  // Erasing shifts the later entries down, which also moves what earlier-returned pointers refer
  // to.
  entries_.erase(it);
  return true;
}

const OpenFileEntry* OpenFileTable::FindHandle(int handle) const {
  for (const OpenFileEntry& e : entries_) {
    if (e.handle == handle) return &e;
  }
  return nullptr;
}

const OpenFileEntry* OpenFileTable::FindPath(const std::string& path) const {
  for (const OpenFileEntry& e : entries_) {
    if (e.path == path) return &e;
  }
  return nullptr;
}

void OpenFileTable::SetState(int handle, char open_state, char busy,
                             char read_only) {
  for (OpenFileEntry& e : entries_) {
    if (e.handle == handle) {
      e.state[0] = open_state;
      e.state[1] = busy;
      e.state[2] = read_only;
      return;
    }
  }
}

OpenFileTable& ProcessOpenFiles() {
  // Made on first use and never destroyed, so the table is still usable by code that runs while
  // other statics are torn down.
  static OpenFileTable* table = new OpenFileTable;
  return *table;
}

}  // namespace taldo::platform
