#include "runtime/files/unfinished_set.h"

#include <cstdint>
#include <vector>

#include "runtime/files/data_file_header.h"
#include "runtime/files/file_name.h"
#include "runtime/files/journal_format.h"
#include "runtime/files/memo.h"
#include "runtime/files/record.h"
#include "runtime/platform/dos_file.h"

namespace taldo::files {
namespace {

using platform::DosFile;

// Opened so, a file is to oneself: the open fails while any other station
// has it open.
constexpr uint8_t kModeAlone =
    platform::kAccessReadWrite | platform::kShareDenyAll;
constexpr uint8_t kModeLook = platform::kAccessRead | platform::kShareDenyNone;

// The size of the file at `path`; -1 when there is none or it cannot be
// opened to look.
int64_t SizeOf(const std::string& path) {
  DosFile file;
  if (!platform::DosOpen(path, kModeLook, &file).ok()) return -1;
  uint64_t size = 0;
  const bool known = platform::DosFileSize(file, &size).ok();
  platform::DosClose(&file);
  return known ? static_cast<int64_t>(size) : -1;
}

// With the data file to oneself and no journal entry beside it: no room
// for a record, and the header and block not whole or the memo file cut.
bool DataFileUnfinished(const FileDeclaration& decl, const DosFile& data,
                        const std::string& memo_path) {
  uint64_t size = 0;
  if (!platform::DosFileSize(data, &size).ok()) return false;
  const uint64_t declared =
      kFileHeaderSize + DeclarationBlockOnDisk(decl).size();
  if (size >= declared + decl.record_length + kRecordPrefixSize) return false;
  if (size < declared) return true;
  uint8_t bytes[kFileHeaderSize];
  size_t got = 0;
  FileHeader header;
  if (!platform::DosRead(data, 0, bytes, sizeof bytes, &got).ok() ||
      got != sizeof bytes ||
      DecodeFileHeader(bytes, sizeof bytes, &header) != 0) {
    return true;
  }
  if (header.record_count != 0 || !decl.has_memo()) return false;
  const int64_t memo = SizeOf(memo_path);
  return memo >= 0 && memo < static_cast<int64_t>(kMemoHeaderSize);
}

}  // namespace

bool IsUnfinishedSet(const FileDeclaration& decl,
                     const std::string& data_path) {
  const int64_t journal = SizeOf(JournalFileName(data_path));
  if (journal > static_cast<int64_t>(kJournalFirstEntry)) return false;
  DosFile data;
  if (!platform::DosOpen(data_path, kModeAlone, &data).ok()) return false;
  const bool unfinished =
      DataFileUnfinished(decl, data, MemoFileName(data_path));
  platform::DosClose(&data);
  return unfinished;
}

int UnfinishedSetIsMissing(const FileDeclaration& decl,
                           const std::string& data_path, int code) {
  if (code != kInvalidDataFile && code != kInvalidMemoFile) return code;
  return IsUnfinishedSet(decl, data_path) ? platform::kDosFileNotFound : code;
}

}  // namespace taldo::files
