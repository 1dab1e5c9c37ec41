// The start of the program on the virtual console with real files in a
// fresh folder: TALDO, G_OPENFILES and G_OPENFILES2 creating, sharing and
// rebuilding the case file, and the stops that only a quit gets past.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/app_steps.h"
#include "app/cases_file.h"
#include "app/globals.h"
#include "app/open_messages.h"
#include "app/procedure_table.h"
#include "runtime/console/console.h"
#include "runtime/console/console_device.h"
#include "runtime/console/key_codes.h"
#include "runtime/console/virtual_device.h"
#include "runtime/core/byte_order.h"
#include "runtime/core/call.h"
#include "runtime/core/end_sequence.h"
#include "runtime/core/error.h"
#include "runtime/core/fatal.h"
#include "runtime/core/runtime_screens.h"
#include "runtime/core/startup.h"
#include "runtime/core/string_functions.h"
#include "runtime/files/statements.h"
#include "runtime/platform/clock.h"
#include "runtime/platform/dos_error.h"
#include "runtime/platform/forwarding_file_system.h"
#include "runtime/platform/posix_file_system.h"
#include "runtime/screen/display.h"
#include "runtime/screen/open_screen.h"
#include "tests/support/temp_folder.h"

namespace taldo::app {
namespace {

namespace fs = std::filesystem;
using console::KeyCode;

// NextStep throws this when the program waits for a key and the script has none left. A test that
// never supplied the input it needs then fails instead of waiting for ever.
struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("script exhausted") {}
};
// SetUp installs a program-end hook that throws this with the end status. Call then unwinds back
// into the test, which can catch it and compare the status.
struct ProgramEnded {
  int exit_status;
};
// SetUp installs a fatal handler that throws this with the report. The tests that switch off the
// stop screen catch it and check the code and statement line.
struct FatalEnded {
  core::FatalReport report;
};

// The bottom line of every image the program shows, with the colour of its
// first non-blank cell; everything else goes to the virtual device.
struct ShownLine {
  std::string text;
  uint8_t colour = 0;
};
// Wraps the virtual device and passes every call on to it unchanged. In Present it also notes the
// bottom row of each image before passing the image on.
class BottomLineRecorder final : public console::ConsoleDevice {
 public:
  explicit BottomLineRecorder(console::VirtualDevice* inner) : inner_(inner) {}
  void Start() override { inner_->Start(); }
  void Stop() override { inner_->Stop(); }
  void Present(const console::ScreenImage& image) override {
    ShownLine line;
    // The cells are stored row by row, so the last row starts at (rows - 1) * columns. With the 25
    // by 80 screen the tests read, that is cell 1920.
    const size_t first = (console::kScreenRows - 1) * console::kScreenColumns;
    for (int c = 0; c < console::kScreenColumns; ++c) {
      const console::Cell& cell = image.cells[first + c];
      line.text.push_back(static_cast<char>(cell.ch));
      // A row of blanks keeps colour 0, because only a non-blank cell sets it.
      if (line.colour == 0 && cell.ch != ' ') line.colour = cell.attr;
    }
    // A repaint that leaves the bottom row unchanged adds nothing. As a result lines lists the
    // changes of that row, and the tests count on its exact size.
    if (lines.empty() || lines.back().text != line.text) lines.push_back(line);
    inner_->Present(image);
  }
  std::optional<console::DeviceKey> PeekKey() override {
    return inner_->PeekKey();
  }
  std::optional<console::DeviceKey> TakeKey() override {
    return inner_->TakeKey();
  }
  void WaitForInput(int max_ms) override { inner_->WaitForInput(max_ms); }
  void Bell() override { inner_->Bell(); }

  std::vector<ShownLine> lines;

 private:
  console::VirtualDevice* inner_;
};

// The data file, five key files and the memo file. A first run creates all of them, and the
// looping tests delete all of them between rounds.
const char* const kFileSet[] = {"CASES.DAT", "CASES.K01", "CASES.K02",
                                "CASES.K03", "CASES.K04", "CASES.K05",
                                "CASES.MEM"};

class TaldoOpenTest : public ::testing::Test {
 protected:
  // The fake clock and the console are installed before any procedure runs. With the idle limit
  // set, a wait with no keys calls NextStep, which lets the script feed the program.
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    ASSERT_TRUE(in_folder_.ok());

    platform::SetClock(&clock_);
    console::SetConsole(&console_);
    console_.SetBlankDelayTicks(0);
    device_.SetIdleLimitMs(1000);
    device_.SetExhaustedHandler([this] { NextStep(); });
    // Ending the program and fatal errors both become exceptions here, so they stop Call rather
    // than the test process.
    core::SetProgramEndHookForTest(
        [](int status) { throw ProgramEnded{status}; });
    core::SetFatalHandler(
        [](const core::FatalReport& r) { throw FatalEnded{r}; });
    core::SetRuntimeScreenOptions({});
    core::ResetCallStackForTest();
    screen::ResetScreenEngineForTest();
    core::SetErrorCode(0);
    // The program variables outlive each test, so they start from their reset values every time.
    Globals().Reset();
  }
  // CASES is closed and every hook and global that SetUp installed is cleared. The next test then
  // starts without this one's open file, console or clock.
  void TearDown() override {
    files::Close(CASES());
    files::StaleWait();
    screen::ResetScreenEngineForTest();
    core::ResetCallStackForTest();
    core::SetProgramEndHookForTest(nullptr);
    core::SetFatalHandler(nullptr);
    core::SetRuntimeScreenOptions({});
    console::SetConsole(nullptr);
    platform::SetClock(nullptr);
  }

  // Only queues a step. The codes reach the device when NextStep runs that step, which happens
  // once the program has used up the keys before them and waits again.
  void Keys(std::vector<KeyCode> codes) {
    steps_.push_back([this, codes] {
      for (KeyCode c : codes) device_.PushCode(c);
    });
  }
  // The check runs when the program next waits for a key, so it sees the screen as it stands at
  // that moment.
  void Probe(std::function<void()> probe) { steps_.push_back(probe); }
  // Runs queued steps in order until one leaves keys pending. For example, with Probe then Keys
  // queued, the probe runs, the keys are pushed, and the loop stops. If the queue empties and no
  // key is pending, the script is exhausted.
  void NextStep() {
    while (!steps_.empty() && device_.keys_pending() == 0) {
      std::function<void()> step = steps_.front();
      steps_.pop_front();
      step();
    }
    if (device_.keys_pending() == 0) throw ScriptExhausted();
  }

  void Call(ProcedureIndex p) { core::Call(Procedure(p)); }

  // Makes the file set as a first run does and adds cases dated 100, 99,
  // ... (their number given), then closes it.
  void MakeFileSet(int cases) {
    // On an empty folder this opening creates the whole file set, as
    // FirstRunCreatesTheFileSetAndSharesIt checks.
    Call(ProcedureIndex::G_OPENFILES);
    files::RecordFile& file = CASES();
    for (int i = 0; i < cases; ++i) {
      // Each record starts as blanks, then gets the case number "C0", "C1", ... and a 32-bit date.
      // With three cases, the dates are 100, 99 and 98.
      std::memset(file.record(), ' ', kCasesRecordLength);
      const std::string no = "C" + std::to_string(i);
      std::memcpy(file.record() + kCaseNoOffset, no.data(), no.size());
      core::PutI32(file.record() + kDateOffset, 100 - i);
      ASSERT_EQ(files::Add(file), 0);
    }
    // The file is closed and the call stack emptied, so the test's own call opens a closed,
    // existing set the way a later run would.
    files::Close(file);
    core::ResetCallStackForTest();
  }

  // The dates of the cases in date-key order.
  std::vector<int32_t> DatesInDateOrder() {
    std::vector<int32_t> dates;
    files::RecordFile& file = CASES();
    // Set positions on the date key, and Next returns 0 while records remain. Three cases
    // therefore come back in ascending order as 98, 99, 100.
    files::Set(file.key(kDateKey));
    while (files::Next(file) == 0) {
      dates.push_back(core::GetI32(file.record() + kDateOffset));
    }
    return dates;
  }

  // Rows and columns count from 1, so Text(row, 1, 80) reads a whole row.
  std::string Row(int row) const { return console_.screen().Text(row, 1, 80); }
  uint8_t Attr(int row, int column) const {
    return console_.screen().At(row, column).attr;
  }

  // Members are built in the order declared. in_folder_ takes folder_'s path, so it must come
  // after folder_. shown_ wraps device_ and console_ draws through shown_, so device_, shown_ and
  // console_ must stay in that order.
  test_support::TempFolder folder_{"taldo_open_test"};
  test_support::CurrentFolder in_folder_{folder_.path()};
  fs::path dir_ = folder_.path();
  platform::FakeClock clock_;
  console::VirtualDevice device_;
  BottomLineRecorder shown_{&device_};
  console::Console console_{&shown_};
  std::deque<std::function<void()>> steps_;
};

const std::string kBlankRow(80, ' ');

TEST_F(TaldoOpenTest, FirstRunCreatesTheFileSetAndSharesIt) {
  Call(ProcedureIndex::G_OPENFILES);
  for (const char* name : kFileSet) {
    EXPECT_TRUE(fs::exists(dir_ / name)) << name;
  }
  EXPECT_EQ(fs::file_size(dir_ / "CASES.DAT"), 462u);
  EXPECT_TRUE(CASES().is_open());
  EXPECT_TRUE(CASES().fcb.shared());
  // The whole screen is blanked in white on black afterwards.
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(Row(row), kBlankRow) << row;
    EXPECT_EQ(Attr(row, 40), 0x07) << row;
  }
}

TEST_F(TaldoOpenTest, ExistingFileIsSharedAsItIs) {
  MakeFileSet(3);
  // The key file's time is noted so the test can show that reopening an intact set does not
  // rewrite its keys.
  const auto written = fs::last_write_time(dir_ / "CASES.K01");
  Call(ProcedureIndex::G_OPENFILES);
  EXPECT_TRUE(CASES().fcb.shared());
  EXPECT_EQ(fs::last_write_time(dir_ / "CASES.K01"), written);
  // The date key still reaches all three cases in order.
  EXPECT_EQ(DatesInDateOrder(), (std::vector<int32_t>{98, 99, 100}));
}

TEST_F(TaldoOpenTest, MissingKeyFileIsRebuiltAndTheFileShared) {
  MakeFileSet(3);
  fs::remove(dir_ / "CASES.K03");
  Call(ProcedureIndex::G_OPENFILES);
  EXPECT_TRUE(fs::exists(dir_ / "CASES.K03"));
  EXPECT_TRUE(CASES().fcb.shared());
  EXPECT_EQ(DatesInDateOrder(), (std::vector<int32_t>{98, 99, 100}));
  // Once the rebuild is done, the bottom line is blank again.
  EXPECT_EQ(Row(25), kBlankRow);
  EXPECT_EQ(Attr(25, 1), 0x07);
}

// A key file that SHARE finds damaged (as a program killed while writing it
// could leave it) is rebuilt as a missing one is, with the same notice, and
// the file is shared afterwards with every case in every order.
TEST_F(TaldoOpenTest, DamagedKeyFileIsRebuiltAsAMissingOneIs) {
  // Each case names a file, how it is damaged, and the code Share is expected to return before the
  // program runs. The codes are only compared, not interpreted.
  struct Damage {
    const char* what;
    const char* file;
    std::function<void(const fs::path&)> apply;
    int share_code;  // what SHARE reports before the rebuild
  };
  // Returns an action that overwrites size bytes at offset with zeros, in place, leaving the
  // file's length as it was.
  auto zero = [](size_t offset, size_t size) {
    return [offset, size](const fs::path& p) {
      std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(static_cast<std::streamoff>(offset));
      f.write(std::string(size, '\0').data(),
              static_cast<std::streamsize>(size));
    };
  };
  const Damage damages[] = {
      {"cut to 0 bytes", "CASES.K01",
       [](const fs::path& p) { fs::resize_file(p, 0); }, 38},
      {"zeroed header", "CASES.K04", zero(0, 64), 27},
      {"cut inside its nodes", "CASES.K02",
       [](const fs::path& p) { fs::resize_file(p, fs::file_size(p) - 100); },
       38},
      {"missing", "CASES.K05", [](const fs::path& p) { fs::remove(p); }, 46},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    MakeFileSet(3);
    d.apply(dir_ / d.file);
    {
      // A separate RecordFile checks that Share sees the damage as expected before the program
      // opens the set. It is closed again so it does not hold the file during the program's own
      // open.
      files::RecordFile probe(&CasesDeclaration());
      EXPECT_EQ(files::Share(probe), d.share_code);
      files::Close(probe);
    }
    // The list is cleared so that entry 0 is this call's sharing notice and entry 1 its rebuild
    // notice.
    shown_.lines.clear();
    Call(ProcedureIndex::G_OPENFILES);
    console_.Flush();
    ASSERT_TRUE(CASES().is_open());
    EXPECT_TRUE(CASES().fcb.shared());
    ASSERT_GE(shown_.lines.size(), 2u);
    EXPECT_EQ(shown_.lines[1].text,
              RebuildingLine(FileNameVariable("CASES.DAT")));
    EXPECT_EQ(DatesInDateOrder(), (std::vector<int32_t>{98, 99, 100}));
    for (int key = 0; key < CASES().key_count(); ++key) {
      if (key == kAttyKey || key == kAcctKey) continue;  // blank values
      int count = 0;
      files::Set(CASES().key(key));
      while (files::Next(CASES()) == 0) ++count;
      EXPECT_EQ(count, 3) << "key " << key + 1;
    }
    // Closing the file, emptying the stack and deleting the set lets the next round start from a
    // fresh MakeFileSet(3).
    files::Close(CASES());
    core::ResetCallStackForTest();
    for (const char* name : kFileSet) fs::remove(dir_ / name);
  }
}

// Damage in the data file itself is not the keys' and still stops, 27
// included: the same code from a key file would have been rebuilt.
TEST_F(TaldoOpenTest, DamagedDataFileStopsAndIsNotRebuilt) {
  // Each case gives an offset and the bytes written there in CASES.DAT, plus the error text the
  // stop must show.
  struct Damage {
    const char* what;
    size_t offset;
    std::string bytes;
    const char* message;
  } damages[] = {
      {"zeroed header", 0, std::string(85, '\0'), "INVALID DATA FILE"},
      // The attribute word (offset 2) with the bit of an incompatible file.
      {"incompatible file", 2, std::string("\xb8\x00", 2),
       "DATA FILE DOES NOT MATCH PROGRAM"},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    MakeFileSet(1);
    {
      std::fstream f(dir_ / "CASES.DAT",
                     std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(static_cast<std::streamoff>(d.offset));
      f.write(d.bytes.data(), static_cast<std::streamsize>(d.bytes.size()));
    }
    // An unchanged time on a key file later shows that no rebuild was started.
    const auto written = fs::last_write_time(dir_ / "CASES.K01");
    // Runs when the stop waits for its answer. The clipped bottom row must hold the reason with
    // the file name and the error text.
    Probe([this, &d] {
      const std::string reason = core::Clip(Row(25));
      EXPECT_NE(reason.find(std::string("Cannot Share CASES.DAT - Error: ") +
                            d.message),
                std::string::npos)
          << reason;
    });
    // Esc quits at the stop. The program then ends through the hook, which throws ProgramEnded.
    Keys({console::kKeyEsc});
    EXPECT_THROW(Call(ProcedureIndex::G_OPENFILES), ProgramEnded);
    EXPECT_EQ(fs::last_write_time(dir_ / "CASES.K01"), written);
    // An empty queue shows that the probe really ran before the quit.
    EXPECT_TRUE(steps_.empty());
    core::ResetCallStackForTest();
    for (const char* name : kFileSet) fs::remove(dir_ / name);
  }
}

// The bottom line is shown while the work goes on: the sharing notice in
// white on black, then the rebuild notice in black on white, then blanks.
TEST_F(TaldoOpenTest, BottomLineShowsSharingThenRebuilding) {
  MakeFileSet(1);
  fs::remove(dir_ / "CASES.K05");
  shown_.lines.clear();
  Call(ProcedureIndex::G_OPENFILES);
  console_.Flush();
  const std::string name = FileNameVariable("CASES.DAT");
  // Exactly three changes of the bottom line: the sharing notice, the rebuild notice, then blanks.
  ASSERT_EQ(shown_.lines.size(), 3u);
  EXPECT_EQ(shown_.lines[0].text, SharingLine(name));
  EXPECT_EQ(shown_.lines[0].colour, 0x07);
  EXPECT_EQ(shown_.lines[1].text, RebuildingLine(name));
  EXPECT_EQ(shown_.lines[1].colour, 0x70);
  EXPECT_EQ(shown_.lines[2].text, kBlankRow);
}

// With no existing files nothing is rebuilt, so only the sharing notice appears before the row
// goes blank.
TEST_F(TaldoOpenTest, FirstRunShowsOnlyTheSharingNotice) {
  Call(ProcedureIndex::G_OPENFILES);
  console_.Flush();
  ASSERT_EQ(shown_.lines.size(), 2u);
  EXPECT_EQ(shown_.lines[0].text, SharingLine(FileNameVariable("CASES.DAT")));
  EXPECT_EQ(shown_.lines[1].text, kBlankRow);
}

TEST_F(TaldoOpenTest, MissingMemoFileStopsAgainUntilTheUserQuits) {
  MakeFileSet(1);
  fs::remove(dir_ / "CASES.MEM");
  // The stop shows its title on row 11 and the message on row 13, while the bottom line holds the
  // reason, centred on 80 columns.
  auto expect_stop = [this] {
    EXPECT_NE(Row(13).find("'Cannot Open Memo File for CASES.DAT"),
              std::string::npos)
        << Row(13);
    EXPECT_NE(Row(11).find("Program Stop"), std::string::npos) << Row(11);
    // The whole reason on the bottom line.
    EXPECT_EQ(
        Row(25),
        core::Centre("Cannot Open Memo File for CASES.DAT MEMO FILE NOT FOUND",
                     80));
  };
  // Each Enter brings the same stop back again, and only Esc ends it. The three probes show the
  // stop was shown three times.
  Probe(expect_stop);
  Keys({console::kKeyEnter});
  Probe(expect_stop);
  Keys({console::kKeyEnter});
  Probe(expect_stop);
  Keys({console::kKeyEsc});
  try {
    Call(ProcedureIndex::G_OPENFILES);
    FAIL() << "G_OPENFILES returned";
  } catch (const ProgramEnded& ended) {
    // Quitting at a stop ends the program with status 0.
    EXPECT_EQ(ended.exit_status, 0);
  }
  EXPECT_TRUE(steps_.empty());
  // The stop does not create the missing memo file.
  EXPECT_FALSE(fs::exists(dir_ / "CASES.MEM"));  // never created
}

TEST_F(TaldoOpenTest, FileHeldExclusivelyElsewhereStopsWithCannotShare) {
  MakeFileSet(1);
  // A second RecordFile opened with Open, not Share, holds the set while the program tries to
  // share it.
  files::RecordFile other(&CasesDeclaration());
  ASSERT_EQ(files::Open(other), 0);
  Probe([this] {
    EXPECT_NE(Row(13).find("'Cannot Share CASES.DAT"), std::string::npos)
        << Row(13);
    const std::string reason = core::Clip(Row(25));
    EXPECT_NE(reason.find("Cannot Share CASES.DAT - Error: "),
              std::string::npos)
        << reason;
  });
  Keys({console::kKeyEsc});
  EXPECT_THROW(Call(ProcedureIndex::G_OPENFILES), ProgramEnded);
  files::Close(other);
}

// With the stop screen switched off (/C) nobody can answer the stop: the
// program ends with a fatal error that names the reason instead of
// repeating the stop for ever.
TEST_F(TaldoOpenTest, StopWithoutStopScreenEndsWithFatalError) {
  MakeFileSet(1);
  fs::remove(dir_ / "CASES.MEM");
  // With the stop screen off, the stop ends in a fatal report. The script stays empty because no
  // key is ever read.
  core::RuntimeScreenOptions options;
  options.stop_screen = false;
  core::SetRuntimeScreenOptions(options);
  try {
    Call(ProcedureIndex::G_OPENFILES);
    FAIL() << "G_OPENFILES returned";
  } catch (const FatalEnded& ended) {
    // The report carries the code and, as its statement line, the same clipped reason the stop
    // screen would show.
    EXPECT_EQ(ended.report.code, 73);
    EXPECT_EQ(ended.report.statement_line,
              "Cannot Open Memo File for CASES.DAT MEMO FILE NOT FOUND");
  }
}

// A folder whose file system gives no byte-range locks (a network mount
// without a lock service) cannot be shared safely: the opening stops and
// says why, naming the folder, instead of sharing the file unlocked.
TEST_F(TaldoOpenTest, FolderWithoutByteLocksStopsNamingTheFolder) {
  MakeFileSet(1);
  // Passes every file operation on to the POSIX file system, except LockByte, which always fails
  // with NoLocks.
  class NoLocks : public platform::ForwardingFileSystem {
   public:
    NoLocks() : ForwardingFileSystem(&posix_) {}
    platform::DosError LockByte(const platform::DosFile&, uint64_t) override {
      return platform::DosError::NoLocks();
    }

   private:
    platform::PosixFileSystem posix_;
  } no_locks;
  // The replacement file system is used only while use is in scope.
  platform::ScopedFileSystem use(&no_locks);
  core::RuntimeScreenOptions options;
  options.stop_screen = false;
  core::SetRuntimeScreenOptions(options);
  try {
    Call(ProcedureIndex::G_OPENFILES);
    FAIL() << "G_OPENFILES returned";
  } catch (const FatalEnded& ended) {
    EXPECT_EQ(ended.report.code, core::error_code::kNoByteLocks);
    EXPECT_EQ(ended.report.statement_line,
              "Cannot Share CASES.DAT - Error: NO BYTE-RANGE LOCKS ON THE "
              "FILE SYSTEM OF " +
                  fs::current_path().string());
    EXPECT_NE(ended.report.text.find("NO BYTE-RANGE LOCKS"), std::string::npos)
        << ended.report.text;
  }
  // The failed opening leaves CASES closed.
  EXPECT_FALSE(CASES().is_open());
}

TEST_F(TaldoOpenTest, TaldoOpensTheFileThenRunsTheMainMenu) {
  // Runs when the main menu first waits for a key. By then the file is shared and exactly one
  // screen is open.
  Probe([this] {
    EXPECT_TRUE(CASES().fcb.shared());
    EXPECT_EQ(screen::OpenScreenCount(), 1);
    EXPECT_EQ(console_.screen().Text(10, 32, 19), "View by Case Number");
    EXPECT_EQ(Attr(10, 32), 0x0F);  // the override has ended
    EXPECT_EQ(Attr(11, 34), 0x1F);
    EXPECT_EQ(Row(1), kBlankRow);
    EXPECT_EQ(Attr(1, 1), 0x07);
    EXPECT_EQ(Row(25), kBlankRow);
  });
  Keys({console::kKeyEsc});
  // The Esc queued above leaves the main menu, and the call returns instead of throwing.
  Call(ProcedureIndex::TALDO);
  EXPECT_TRUE(steps_.empty());
  // The main procedure's return is the normal end.
  EXPECT_EQ(core::CallDepth(), 0);
  EXPECT_EQ(core::ErrorCode(), core::kErrorNormalEnd);
  EXPECT_EQ(screen::OpenScreenCount(), 0);
  // The program leaves CASES open; the run-time closes it at the end.
  EXPECT_TRUE(CASES().is_open());
}

TEST_F(TaldoOpenTest, EndOfProgramClosesTheCaseFile) {
  // The end sequence and the startup steps are global registries. They are reset before and after,
  // so only this test's registration is run and none of it leaks into other tests.
  core::ResetEndSequenceForTest();
  core::ResetStartupForTest();
  RegisterApplicationSteps();
  Call(ProcedureIndex::G_OPENFILES);
  ASSERT_TRUE(CASES().is_open());
  // Among the steps RegisterApplicationSteps added is one that closes CASES.
  core::RunEndSequence();
  EXPECT_FALSE(CASES().is_open());
  core::ResetEndSequenceForTest();
  core::ResetStartupForTest();
}

TEST(OpenMessagesTest, StopMessagesPadTheNameAndReasonsClipIt) {
  // The file name variable is 64 characters wide: the 9 of "CASES.DAT" plus 55 blanks.
  const std::string padded = "CASES.DAT" + std::string(55, ' ');
  const struct {
    OpenFailure failure;
    std::string message;
    std::string reason;
  } kCases[] = {
      {OpenFailure::kMemoMissing,
       "Cannot Open Memo File for " + padded + "MEMO FILE NOT FOUND",
       "Cannot Open Memo File for CASES.DAT MEMO FILE NOT FOUND"},
      {OpenFailure::kShare,
       "Cannot Share " + padded + " - Error: MEMO FILE NOT FOUND",
       "Cannot Share CASES.DAT - Error: MEMO FILE NOT FOUND"},
      {OpenFailure::kBuild,
       "Cannot Build " + padded + " - Error: MEMO FILE NOT FOUND",
       "Cannot Build CASES.DAT - Error: MEMO FILE NOT FOUND"},
      {OpenFailure::kCreate,
       "Cannot Create " + padded + " - Error: MEMO FILE NOT FOUND",
       "Cannot Create CASES.DAT - Error: MEMO FILE NOT FOUND"},
  };
  // The message keeps the padded name, while the reason drops the name's padding. The memo case
  // has no " - Error: " between the name and its text.
  for (const auto& c : kCases) {
    const OpenStop stop = MakeOpenStop(c.failure, FileNameVariable("CASES.DAT"),
                                       "MEMO FILE NOT FOUND");
    EXPECT_EQ(stop.message, c.message);
    EXPECT_EQ(stop.reason, c.reason);
  }
  // A longer name is cut to the variable's 64 characters.
  EXPECT_EQ(FileNameVariable(std::string(70, 'X')), std::string(64, 'X'));
}

TEST(OpenMessagesTest, BottomLinesAreCentredWithTheNameClipped) {
  // The lines are centred on 80 columns. When the blanks left over are odd, the extra one goes in
  // front.
  const std::string name = FileNameVariable("CASES.DAT");
  // 23 characters: 29 blanks in front, 28 after.
  EXPECT_EQ(
      SharingLine(name),
      std::string(29, ' ') + "SHARING FILE: CASES.DAT" + std::string(28, ' '));
  // 34 characters: 23 blanks in front.
  EXPECT_EQ(RebuildingLine(name), std::string(23, ' ') +
                                      "REBUILDING KEY FILES FOR CASES.DAT" +
                                      std::string(23, ' '));
}

}  // namespace
}  // namespace taldo::app
