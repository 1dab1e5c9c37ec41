// The main module: TALDO, the main procedure, and the opening of the case
// file at start (G_OPENFILES, G_OPENFILES2).
//
// G_OPENFILES2 shares the file it is given and returns only when the file is
// open for shared use.  A missing file set is created; key files that must
// be rebuilt (a key file missing or damaged, including one cut short or with
// a zeroed header by a program killed while it wrote it) are rebuilt with
// the file opened exclusively; any other failure is a stop that repeats until
// the user quits the program.
#include <string>
#include <string_view>

#include "app/create_file.h"
#include "app/globals.h"
#include "app/open_messages.h"
#include "app/procedure_table.h"
#include "runtime/console/console.h"
#include "runtime/core/call.h"
#include "runtime/core/error.h"
#include "runtime/core/runtime_screens.h"
#include "runtime/core/stop_screen.h"
#include "runtime/core/string_functions.h"
#include "runtime/files/key_rebuild_check.h"
#include "runtime/files/memo.h"
#include "runtime/files/statements.h"
#include "runtime/platform/dos_error.h"
#include "runtime/screen/display.h"

namespace taldo::app {
namespace {

// Colours of the start (USECOLOUR foreground, background).
constexpr int kBlack = 0;
constexpr int kWhite = 7;

// The abandon interval while the file is opened, in seconds.
constexpr int kOpenStaleWaitSeconds = 120;

// Shows a bottom-line notice at once: the work that follows (sharing,
// rebuilding) reads no key that would show it.
void ShowOnBottomLine(const std::string& line) {
  screen::PutText(kBottomRow, 1, core::Operand(line));
  console::TheConsole().Flush();
}

bool Blank(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

void BlankBottomLine() {
  screen::UseColour(kWhite, kBlack);
  screen::Wipe(kBottomRow, 1, 1, kScreenWidth);
}

// The program stop of the opening: the stop screen, shown again for as long
// as the user chooses to continue, so that the only way on is to quit.  The
// bottom line shows the whole reason, which the stop window cuts short.
// With the stop screen switched off (/C) there is no one to ask: the
// program ends with a fatal error that reports the reason.
[[noreturn]] void StopOpening(const OpenStop& stop, int code) {
  ShowOnBottomLine(core::Centre(stop.reason, kScreenWidth));
  for (;;) {
    if (!core::CurrentRuntimeScreenOptions().stop_screen) {
      core::FatalError(code, stop.reason);
    }
    core::Stop(stop.message);
  }
}

[[noreturn]] void StopWith(OpenFailure failure, const std::string& file_name) {
  const int code = core::ErrorCode();
  StopOpening(MakeOpenStop(failure, file_name, core::ErrorText()), code);
}

// Shares the file again after it was created or rebuilt.
void ShareAgain(files::RecordFile& file, const std::string& file_name) {
  files::Close(file);
  files::Share(file);
  if (!Blank(core::ErrorText())) StopWith(OpenFailure::kShare, file_name);
}

void RebuildKeys(files::RecordFile& file, const std::string& file_name) {
  screen::UseColour(kBlack, kWhite);
  ShowOnBottomLine(RebuildingLine(file_name));
  files::Close(file);
  files::Open(file);
  // A failed OPEN leaves the file closed; BUILD opens it again without its
  // key files.
  if (core::ErrorCode() != 0 &&
      !files::KeyFilesMustBeRebuilt(file, core::ErrorCode())) {
    StopWith(OpenFailure::kShare, file_name);
  }
  files::Build(file);
  if (!Blank(core::ErrorText())) StopWith(OpenFailure::kBuild, file_name);
  BlankBottomLine();
  ShareAgain(file, file_name);
  BlankBottomLine();
}

void CreateAndShare(files::RecordFile& file, const std::string& file_name) {
  CreateFile(file);
  if (!Blank(core::ErrorText())) StopWith(OpenFailure::kCreate, file_name);
  ShareAgain(file, file_name);
}

}  // namespace

void TALDO() {
  screen::UseColour(kWhite, kBlack);
  screen::Wipe();
  core::Call(Procedure(ProcedureIndex::G_OPENFILES));
  screen::UseColour();
  core::Call(Procedure(ProcedureIndex::MAIN));
  // The run-time closes CASES at the end of the program.
}

void G_OPENFILES() {
  files::StaleWait(kOpenStaleWaitSeconds);
  core::Call(Procedure(ProcedureIndex::G_OPENFILES2),
             {core::Argument::Object(core::ObjectClass::kFile, &CASES())});
  files::StaleWait();
  screen::Wipe();
}

void G_OPENFILES2() {
  auto& file =
      *static_cast<files::RecordFile*>(core::BoundObject(G_OPENFILES2_FILE()));
  // The file is not open yet: its name is the declared one.
  const std::string file_name = FileNameVariable(file.declaration().name);
  ShowOnBottomLine(SharingLine(file_name));
  files::Share(file);
  if (Blank(core::ErrorText())) return;
  if (files::KeyFilesMustBeRebuilt(file, core::ErrorCode())) {
    RebuildKeys(file, file_name);
    return;
  }
  switch (core::ErrorCode()) {
    case files::kMemoFileNotFound:
      StopWith(OpenFailure::kMemoMissing, file_name);
    case platform::kDosFileNotFound:
      CreateAndShare(file, file_name);
      return;
    default:
      StopWith(OpenFailure::kShare, file_name);
  }
}

}  // namespace taldo::app
