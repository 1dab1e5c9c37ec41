/*
 * Tests program startup. The options file is searched for first in the current directory, then
 * along PATH. Only a file with kOptionsSignature replaces the built-in text table. The command
 * line is read with a cap of kMaxArguments. RunProgram runs the start steps by phase, then the
 * main procedure, then the end steps, and returns an exit status. Each test works in a fresh
 * current folder, and the global startup state is reset around it.
 */
#include "runtime/core/startup.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "runtime/core/call.h"
#include "runtime/core/command_line.h"
#include "runtime/core/end_sequence.h"
#include "runtime/core/error.h"
#include "runtime/core/text_table.h"
#include "tests/support/temp_folder.h"

namespace taldo::core {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  // Saves any previous value first. A nullopt value unsets the variable for the test.
  ScopedEnv(const char* name, const std::optional<std::string>& value)
      : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  // Puts back the saved value, or unsets the variable if it had none before.
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive this object. The tests pass string
  // literals.
  const char* name_;
  std::optional<std::string> old_;
};

// A fresh folder as the current directory.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    ASSERT_TRUE(in_folder_.ok());
    // The text table, startup settings, end steps and call stack are global, so each is reset
    // before and after every test.
    ResetTextTable();
    ResetStartupForTest();
    ResetEndSequenceForTest();
    ResetCallStackForTest();
  }
  void TearDown() override {
    ResetTextTable();
    ResetStartupForTest();
    ResetEndSequenceForTest();
    ResetCallStackForTest();
  }

  // An options file: the signature word, a zero word and a table whose
  // month 1 name is `january`.
  static void WriteOptions(const fs::path& path, uint16_t signature,
                           const std::string& january) {
    // Starts from the built-in table bytes, so only the one month name differs.
    std::string table(TextTableBytes());
    std::string name = january;
    name.resize(kMonthNameWidth, ' ');
    // The slot one kMonthNameWidth past kMonthNameOffset holds the month 1 name. The new name is
    // padded with blanks to that width.
    table.replace(kMonthNameOffset + kMonthNameWidth, kMonthNameWidth, name);
    std::ofstream out(path, std::ios::binary);
    // The signature is written low byte first. For example, 0x1234 becomes the bytes 0x34, 0x12,
    // followed by two zero bytes and then the table.
    out.put(static_cast<char>(signature & 0xFF));
    out.put(static_cast<char>(signature >> 8));
    out.put(0);
    out.put(0);
    out << table;
  }

  test_support::TempFolder folder_{"startup_test"};
  test_support::CurrentFolder in_folder_{folder_.path()};
  fs::path dir_ = folder_.path();
};

// PATH names only an empty folder, and there is no file in the current one. So no file is recorded
// and the built-in month name stays.
TEST_F(StartupTest, MissingOptionsFileLeavesBuiltInTexts) {
  fs::create_directory(dir_ / "bin");
  ScopedEnv path("PATH", (dir_ / "bin").string());
  StartupSettings settings;
  LoadOptionsFile(settings);
  EXPECT_FALSE(settings.options_file.has_value());
  EXPECT_FALSE(settings.options_loaded);
  EXPECT_EQ(MonthName(1), "January");
}

// A file with the wrong signature is recorded as found but not loaded, so "January" stays.
TEST_F(StartupTest, ForeignOptionsFileLeavesBuiltInTexts) {
  WriteOptions(dir_ / "OPTIONS.CTL", 0x1234, "Janvier");
  ScopedEnv path("PATH", std::nullopt);
  StartupSettings settings;
  LoadOptionsFile(settings);
  EXPECT_TRUE(settings.options_file.has_value());
  EXPECT_FALSE(settings.options_loaded);
  EXPECT_EQ(MonthName(1), "January");
}

TEST_F(StartupTest, OptionsFileIsFoundAlongPath) {
  fs::create_directory(dir_ / "a");
  fs::create_directory(dir_ / "b");
  WriteOptions(dir_ / "b" / "OPTIONS.CTL", kOptionsSignature, "Janvier");
  // The PATH has an empty entry between "a" and "b". The file is found in "b" after "a" fails, and
  // its full path is recorded.
  ScopedEnv path("PATH", (dir_ / "a").string() + "::" + (dir_ / "b").string());
  StartupSettings settings;
  LoadOptionsFile(settings);
  EXPECT_EQ(settings.options_file, (dir_ / "b" / "OPTIONS.CTL").string());
  EXPECT_TRUE(settings.options_loaded);
  EXPECT_EQ(MonthName(1), "Janvier");
}

TEST_F(StartupTest, CurrentDirectoryComesBeforePath) {
  fs::create_directory(dir_ / "b");
  WriteOptions(dir_ / "b" / "OPTIONS.CTL", kOptionsSignature, "Janvier");
  // The file in the current directory has the wrong signature. It is still the one taken, under
  // its bare name, and the valid file along PATH is never reached.
  WriteOptions(dir_ / "OPTIONS.CTL", 0x0000, "Enero");
  ScopedEnv path("PATH", (dir_ / "b").string());
  StartupSettings settings;
  LoadOptionsFile(settings);
  EXPECT_EQ(settings.options_file, "OPTIONS.CTL");
  EXPECT_FALSE(settings.options_loaded);  // foreign, and the search stops
  EXPECT_EQ(MonthName(1), "January");
}

TEST_F(StartupTest, EighteenArgumentsAreReadNineteenAreRefused) {
  std::vector<const char*> argv = {"taldo"};
  // The switch "/bn" counts as one of the kMaxArguments arguments. The test expects switches.sound
  // to be false after reading it.
  for (int i = 0; i < kMaxArguments; ++i) argv.push_back(i == 0 ? "/bn" : "x");
  StartupSettings settings;
  ASSERT_TRUE(
      ReadCommandLine(static_cast<int>(argv.size()), argv.data(), settings));
  EXPECT_EQ(settings.arguments.size(), size_t{kMaxArguments});
  EXPECT_FALSE(settings.switches.sound);

  // One argument over the cap makes ReadCommandLine fail and leaves the arguments list empty.
  argv.push_back("x");
  StartupSettings refused;
  EXPECT_FALSE(
      ReadCommandLine(static_cast<int>(argv.size()), argv.data(), refused));
  EXPECT_TRUE(refused.arguments.empty());
}

// The procedure table of a tiny program.
int g_main_runs = 0;
// Points at the running test's log only while RunProgram runs, so the main procedure can record
// when it ran.
std::vector<std::string>* g_log = nullptr;
const ModuleEntry kMainModule{"T.PRO", true};
const ProcedureEntry kMainProc{"T", &kMainModule, [] {
                                 ++g_main_runs;
                                 if (g_log) g_log->push_back("main");
                               }};
// The table holds one module and one procedure, the main procedure, which counts its runs.
const ProcedureTable kTable{std::span<const ModuleEntry>(&kMainModule, 1),
                            std::span<const ProcedureEntry>(&kMainProc, 1)};

TEST_F(StartupTest, RunsStartStepsByPhaseThenMainThenEndSteps) {
  std::vector<std::string> log;
  g_log = &log;
  g_main_runs = 0;
  auto step = [&](const char* name) {
    return [&log, name](const StartupSettings&) {
      log.push_back(name);
      return true;
    };
  };
  // The steps are registered as state, display, devices, handlers. The log shows the phases run as
  // display, handlers, devices, state, so StartPhase order decides, not registration.
  AddStartStep(StartPhase::kState, "state", step("state"));
  AddStartStep(StartPhase::kDisplay, "display", step("display"));
  AddStartStep(StartPhase::kDevices, "devices", step("devices"));
  AddStartStep(StartPhase::kHandlers, "handlers", step("handlers"));
  AddEndStep(EndStepOrder::kCloseFiles, "close",
             [&] { log.push_back("close"); });
  AddEndStep(EndStepOrder::kCursorShape, "cursor",
             [&] { log.push_back("cursor"); });
  const char* argv[] = {"taldo", "/V90"};
  // With "/V90" on the command line, CurrentSettings later reports blank_minutes of 60. A normal
  // run leaves ErrorCode at kErrorNormalEnd.
  EXPECT_EQ(RunProgram(2, argv, kTable), kNormalExitStatus);
  g_log = nullptr;
  EXPECT_EQ(log,
            (std::vector<std::string>{"display", "handlers", "devices", "state",
                                      "main", "cursor", "close"}));
  EXPECT_EQ(ErrorCode(), kErrorNormalEnd);
  EXPECT_EQ(CurrentSettings().switches.blank_minutes, 60);
}

TEST_F(StartupTest, TooManyArgumentsEndBeforeTheMainProcedure) {
  g_main_runs = 0;
  bool display_ran = false;
  AddStartStep(StartPhase::kDisplay, "display", [&](const StartupSettings&) {
    display_ran = true;
    return true;
  });
  std::vector<const char*> argv = {"taldo"};
  // Pushes kMaxArguments + 1 arguments, one over the cap.
  for (int i = 0; i <= kMaxArguments; ++i) argv.push_back("a");
  ::testing::internal::CaptureStdout();
  int status = RunProgram(static_cast<int>(argv.size()), argv.data(), kTable);
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, kStartFailureExitStatus);
  // The refusal prints kTooManyArgumentsMessage to stdout and ends before any start step or the
  // main procedure.
  EXPECT_EQ(out, kTooManyArgumentsMessage);
  EXPECT_EQ(g_main_runs, 0);
  EXPECT_FALSE(display_ran);
}

TEST_F(StartupTest, FailingStartStepEndsWith255) {
  g_main_runs = 0;
  bool closed = false;
  AddEndStep(EndStepOrder::kCloseFiles, "close", [&] { closed = true; });
  // A start step returning false skips the main procedure. The end steps still run, and the status
  // is kStartFailureExitStatus.
  AddStartStep(StartPhase::kHandlers, "fails",
               [](const StartupSettings&) { return false; });
  const char* argv[] = {"taldo"};
  EXPECT_EQ(RunProgram(1, argv, kTable), kStartFailureExitStatus);
  EXPECT_EQ(g_main_runs, 0);
  EXPECT_TRUE(closed);
}

}  // namespace
}  // namespace taldo::core
