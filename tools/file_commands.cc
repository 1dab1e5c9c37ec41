// taldofile info and build.
#include <cstdio>
#include <string>
#include <vector>

#include "app/cases_file.h"
#include "runtime/files/data_file.h"
#include "runtime/files/file_name.h"
#include "runtime/files/key_file.h"
#include "runtime/files/key_rebuild.h"
#include "runtime/files/memo.h"
#include "runtime/files/statements.h"
#include "runtime/platform/process.h"
#include "runtime/platform/small_files.h"
#include "runtime/platform/standard_streams.h"
#include "tools/commands.h"
#include "tools/file_set.h"
#include "tools/text_safety.h"

namespace taldo::tools {

namespace {

// Read access that denies other programs nothing, so info and the key-file probes can look at a
// set that is in use.
constexpr uint8_t kReadShared =
    platform::kAccessRead | platform::kShareDenyNone;
// The listing shown at most (it can be long when a key is all duplicates).
constexpr size_t kListingShown = size_t{1} << 20;

// Returns the part after the last '/', or the whole path when it has no slash; for example
// "data/CASES.DAT" gives "CASES.DAT".
std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What BUILD did to a damaged memo link, as a line for standard error.
std::string RepairText(const files::MemoLinkRepair& repair,
                       const std::string& memo_name) {
  using Fault = files::MemoLinkRepair::Fault;
  std::string text = "record " + std::to_string(repair.record) + ": its memo ";
  const std::string block = "block " + std::to_string(repair.block);
  // Each fault kind words where the chain went wrong; only a block shared with another memo also
  // names the record that owns it.
  switch (repair.fault) {
    case Fault::kPastEnd:
      text += "led to " + block + ", past the end of " + memo_name;
      break;
    case Fault::kShared:
      text += "led into " + block + " of record " +
              std::to_string(repair.owner) + "'s memo";
      break;
    case Fault::kLoop:
      text += "chain came back to its " + block;
      break;
    case Fault::kTooLong:
      text += "chain went on past the memo's length at " + block;
      break;
  }
  // A repair either dropped the whole link, so the remarks are lost, or ended the chain after
  // block cut_after, so the blocks before it are kept.
  if (repair.link_cleared) {
    text += "; the link was cleared, its remarks are blank now";
  } else {
    text += "; the chain was ended after block " +
            std::to_string(repair.cut_after) + ", its remarks are kept";
  }
  return text;
}

}  // namespace

// Nothing is written until every step is done: the report is gathered in one string and sent to
// standard output once at the end. A header failure ends the command, but a key file that cannot
// be opened only gets its own line.
int InfoCommand() {
  const std::string path = CasesPath();
  if (path.empty()) return kExitCannotOpen;
  files::FileControlBlock fcb(&app::CasesDeclaration());
  if (const platform::DosError error =
          platform::DosOpen(path, kReadShared, &fcb.data);
      !error.ok()) {
    Complain("cannot open " + path + ": " + CodeText(error.code) +
             (platform::DosIsLink(path) ? " (a symbolic link; refused)" : ""));
    return kExitCannotOpen;
  }
  // The block is marked open and shared by hand, since no open statement was used on it and only
  // its data handle is open.
  fcb.path = path;
  fcb.open_state = files::kOpenShared;
  // The header is read under the header lock but not through the statements'
  // ReadHeader, which would wait for as long as another program's busy mark
  // stays: info shows the mark instead.
  uint8_t bytes[files::kFileHeaderSize];
  files::FileHeader h;
  size_t got = 0;
  // Each step runs only while rc is still 0, so the first failure is the one reported. A short
  // read counts as an invalid data file rather than a read error.
  int rc = files::TakeHeaderLock(&fcb);
  if (rc == 0)
    rc = platform::DosRead(fcb.data, 0, bytes, sizeof bytes, &got).code;
  if (rc == 0 && got < sizeof bytes) rc = files::kInvalidDataFile;
  if (rc == 0) rc = files::DecodeFileHeader(bytes, sizeof bytes, &h);
  // On failure the lock is let go and the file closed before complaining, just as on the normal
  // path.
  if (rc != 0) {
    files::ReleaseHeaderLock(&fcb);
    platform::DosClose(&fcb.data);
    Complain(path + ": header: " + CodeText(rc));
    return kExitCannotOpen;
  }
  std::string out;
  // Deleted is capped at the record count, so a header that claims more deleted than records shows
  // 0 live instead of an impossible count.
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
  // Either the attribute bit or a nonzero mark counts as busy, and both are listed when both are
  // present, for example "busy bit set, busy mark 0x00001234".
  if ((h.attributes & files::kAttrBusy) || h.busy_mark != 0) {
    std::string marks = (h.attributes & files::kAttrBusy) ? "busy bit set" : "";
    if (h.busy_mark != 0) {
      char mark[32];
      std::snprintf(mark, sizeof mark, "busy mark 0x%08X", h.busy_mark);
      marks += (marks.empty() ? "" : ", ") + std::string(mark);
    }
    out += "  marked busy by another program: " + marks +
           " (\"taldofile build\" clears it when no program uses the set)\n";
  }
  const files::FileDeclaration& decl = app::CasesDeclaration();
  // Key files are numbered from 1 in their names, while the declaration's keys are indexed from 0.
  for (size_t i = 0; i < decl.keys.size(); ++i) {
    const std::string key_path =
        files::KeyFileName(path, static_cast<int>(i) + 1);
    files::KeyFile key;
    const int krc = key.Open(key_path, kReadShared, decl.keys[i]);
    out += BaseName(key_path) + " (" + decl.keys[i].name + "): ";
    if (krc != 0) {
      // These three codes mean the key file itself must be made anew, so the line points to build.
      // A symbolic link is named in preference, since the file manager refuses links whatever the
      // code.
      const bool rebuild = krc == files::kKeyErrorMismatch ||
                           krc == files::kKeyErrorInvalid ||
                           krc == files::kKeyErrorRebuild;
      out += "cannot be opened: " + CodeText(krc) +
             (platform::DosIsLink(key_path) ? " (a symbolic link; refused)"
              : rebuild                     ? " (run taldofile build)"
                                            : "") +
             "\n";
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

// The command refuses to start when a name of the set is a link or the data file is missing.
// Otherwise it rebuilds the keys through files::Build, then reports memo repairs, and then either
// duplicates, a failure or a one-line summary.
int BuildCommand() {
  const std::string path = CasesPath();
  if (path.empty()) return kExitCannotOpen;
  // The rebuild refuses to write through a link (access denied); say so
  // before anything is rebuilt.
  if (const std::string link = LinkInSet(path); !link.empty()) {
    Complain(link +
             " is a symbolic link; the files of the set must be "
             "plain files, nothing was rebuilt");
    return kExitCannotOpen;
  }
  if (!platform::DosFileExists(path)) {
    Complain(path + " does not exist");
    return kExitCannotOpen;
  }
  // The progress text and its " done" ending go only to a terminal, so a redirected standard error
  // holds just the result lines.
  const bool terminal = platform::StandardErrorIsTerminal();
  if (terminal) {
    platform::WriteStandardError(
        "taldofile: " + TerminalSafe("rebuilding the keys of " + path) +
        " ...");
  }
  files::RecordFile cases(&app::CasesDeclaration());
  // BUILD opens the data file exclusively without its key files, so damaged
  // or missing key files do not stand in the way.
  const int rc = files::Build(cases);
  // The reclaimed count and the repair list are copied out of the control block before Close, so
  // they can still be reported after the set is closed.
  const uint32_t reclaimed = cases.fcb.memo.reclaimed;
  const std::vector<files::MemoLinkRepair> repairs = cases.fcb.memo.repairs;
  files::Close(cases);
  if (terminal) platform::WriteStandardError(" done\n");
  const std::string memo_name = BaseName(files::MemoFileName(path));
  for (const files::MemoLinkRepair& repair : repairs) {
    Complain(RepairText(repair, memo_name));
  }
  // With duplicate keys the keys are still rebuilt. At most kListingShown bytes (1 MiB) of the
  // listing are shown, and the exit status reports problems rather than a failure to open.
  if (rc == files::kDuplicateKey) {
    const std::string listing =
        files::ReplaceExtension(path, files::kListingExtension);
    std::string text;
    platform::ReadFileHead(listing, kListingShown, &text);
    platform::WriteStandardOutput(text);
    Complain("keys rebuilt; duplicates listed in " + listing);
    return kExitProblems;
  }
  if (rc != 0) {
    Complain("build failed: " + FailureText(rc));
    return kExitCannotOpen;
  }
  // Each extra clause appears only when its count is nonzero, for example "keys of CASES.DAT
  // rebuilt; 2 damaged memo link(s) mended".
  Complain("keys of " + path + " rebuilt" +
           (repairs.empty() ? std::string()
                            : "; " + std::to_string(repairs.size()) +
                                  " damaged memo link(s) mended") +
           (reclaimed == 0 ? std::string()
                           : "; " + std::to_string(reclaimed) +
                                 " lost memo block(s) put back on the free "
                                 "chain"));
  return kExitOk;
}

}  // namespace taldo::tools
