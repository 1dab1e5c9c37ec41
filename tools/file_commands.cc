// taldofile info and build.
#include <string>

#include "app/cases_file.h"
#include "runtime/files/data_file.h"
#include "runtime/files/file_name.h"
#include "runtime/files/key_file.h"
#include "runtime/files/key_rebuild.h"
#include "runtime/files/statements.h"
#include "runtime/platform/process.h"
#include "runtime/platform/small_files.h"
#include "runtime/platform/standard_streams.h"
#include "tools/commands.h"

namespace taldo::tools {

namespace {

constexpr uint8_t kReadShared =
    platform::kAccessRead | platform::kShareDenyNone;
// The listing shown at most (it can be long when a key is all duplicates).
constexpr size_t kListingShown = size_t{1} << 20;

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int InfoCommand() {
  const std::string path = CasesPath();
  if (path.empty()) return kExitCannotOpen;
  files::FileControlBlock fcb(&app::CasesDeclaration());
  if (!platform::DosOpen(path, kReadShared, &fcb.data).ok()) {
    platform::WriteStandardError("taldofile: cannot open " + path + "\n");
    return kExitCannotOpen;
  }
  fcb.path = path;
  fcb.open_state = files::kOpenShared;
  uint8_t bytes[files::kFileHeaderSize];
  files::FileHeader h;
  int rc = files::ReadHeader(&fcb, bytes, true, true);
  if (rc == 0) rc = files::DecodeFileHeader(bytes, sizeof bytes, &h);
  if (rc != 0) {
    files::ReleaseHeaderLock(&fcb);
    platform::DosClose(&fcb.data);
    platform::WriteStandardError("taldofile: " + path +
                                 ": header: " + CodeText(rc) + "\n");
    return kExitCannotOpen;
  }
  std::string out;
  out += BaseName(path) + ": records " + std::to_string(h.record_count) +
         ", deleted " + std::to_string(h.deleted_count) + ", live " +
         std::to_string(h.record_count -
                        std::min(h.record_count, h.deleted_count)) +
         "\n";
  out += "  live range " + std::to_string(h.lowest_live) + ".." +
         std::to_string(h.highest_live) + ", deleted chain head " +
         std::to_string(h.chain_head) + ", record length " +
         std::to_string(h.record_length) + ", first record at " +
         std::to_string(h.first_record_offset) + "\n";
  out += "  change stamp date " + std::to_string(h.stamp.date) + " time " +
         std::to_string(h.stamp.time) + ", keys " +
         std::to_string(h.key_count) + ", memo length " +
         std::to_string(h.memo_length) + "\n";
  const files::FileDeclaration& decl = app::CasesDeclaration();
  for (size_t i = 0; i < decl.keys.size(); ++i) {
    const std::string key_path =
        files::KeyFileName(path, static_cast<int>(i) + 1);
    files::KeyFile key;
    const int krc = key.Open(key_path, kReadShared, decl.keys[i]);
    out += BaseName(key_path) + " (" + decl.keys[i].name + "): ";
    if (krc != 0) {
      out += "cannot be opened: " + CodeText(krc) + "\n";
      continue;
    }
    const files::KeyHeader& k = key.tree().header();
    out += "height " + std::to_string(k.height) + ", nodes " +
           std::to_string(k.nodes) + ", entries " + std::to_string(k.entries) +
           ", fan-out " + std::to_string(k.fan_out) + ", root " +
           std::to_string(k.root) + ", last leaf " +
           std::to_string(k.last_leaf) + "\n";
  }
  files::ReleaseHeaderLock(&fcb);
  platform::DosClose(&fcb.data);
  platform::WriteStandardOutput(out);
  return kExitOk;
}

int BuildCommand() {
  const std::string path = CasesPath();
  if (path.empty()) return kExitCannotOpen;
  if (!platform::DosFileExists(path)) {
    platform::WriteStandardError("taldofile: " + path + " does not exist\n");
    return kExitCannotOpen;
  }
  const bool terminal = platform::StandardErrorIsTerminal();
  if (terminal) {
    platform::WriteStandardError("taldofile: rebuilding the keys of " + path +
                                 " ...");
  }
  files::RecordFile cases(&app::CasesDeclaration());
  // BUILD opens the data file exclusively without its key files, so damaged
  // or missing key files do not stand in the way.
  const int rc = files::Build(cases);
  files::Close(cases);
  if (terminal) platform::WriteStandardError(" done\n");
  if (rc == files::kDuplicateKey) {
    const std::string listing =
        files::ReplaceExtension(path, files::kListingExtension);
    std::string text;
    platform::ReadFileHead(listing, kListingShown, &text);
    platform::WriteStandardOutput(text);
    platform::WriteStandardError(
        "taldofile: keys rebuilt; duplicates listed in " + listing + "\n");
    return kExitProblems;
  }
  if (rc != 0) {
    platform::WriteStandardError("taldofile: build failed: " + CodeText(rc) +
                                 "\n");
    return kExitCannotOpen;
  }
  platform::WriteStandardError("taldofile: keys of " + path + " rebuilt\n");
  return kExitOk;
}

}  // namespace taldo::tools
