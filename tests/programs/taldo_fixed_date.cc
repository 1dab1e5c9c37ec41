// taldo with a fixed calendar date, for end-to-end tests whose output shows
// "today" (the "as of" date of the schedule reports).
//
// The program is taldo itself (the same start as main.cc) with one
// difference: the clock's calendar date is taken from the environment
// variable TALDO_FIXED_DATE, written YYYY-MM-DD (for example 2026-03-15).
// The time of day, the ticks and the sleeps stay real, so waits and the
// screen blanker behave as in taldo.  Without the variable, or with a value
// that is not such a date, the program says so on standard error and ends
// with exit status 64 before anything is shown.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/app_steps.h"
#include "app/procedure_table.h"
#include "runtime/core/runtime_screens.h"
#include "runtime/core/standard_date.h"
#include "runtime/core/startup.h"
#include "runtime/platform/clock.h"

namespace {

using taldo::platform::LocalDateTime;

constexpr char kFixedDateVariable[] = "TALDO_FIXED_DATE";
constexpr int kUsageStatus = 64;

// YYYY-MM-DD as a calendar date the program can show; nullopt otherwise.
std::optional<taldo::core::CalendarDate> ParseDate(const std::string& text) {
  int year = 0;
  int month = 0;
  int day = 0;
  char tail = 0;
  if (text.size() != 10 || std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &year,
                                       &month, &day, &tail) != 3) {
    return std::nullopt;
  }
  if (year < 1801 || taldo::core::StandardDate(month, day, year) == 0) {
    return std::nullopt;
  }
  return taldo::core::CalendarDate{month, day, year};
}

// The system clock with its calendar date replaced.
class FixedDateClock final : public taldo::platform::Clock {
 public:
  explicit FixedDateClock(taldo::core::CalendarDate date) : date_(date) {}
  uint64_t Ticks() override { return system_.Ticks(); }
  LocalDateTime Now() override {
    LocalDateTime now = system_.Now();
    now.year = date_.year;
    now.month = date_.month;
    now.day = date_.day;
    return now;
  }
  void SleepMs(int ms) override { system_.SleepMs(ms); }

 private:
  taldo::platform::SystemClock system_;
  taldo::core::CalendarDate date_;
};

}  // namespace

int main(int argc, char** argv) {
  // Read directly: the variable belongs to this test program, not to the
  // programs' documented environment.
  const char* raw = std::getenv(kFixedDateVariable);
  const std::optional<std::string> setting =
      raw != nullptr ? std::optional<std::string>(raw) : std::nullopt;
  const std::optional<taldo::core::CalendarDate> date =
      setting ? ParseDate(*setting) : std::nullopt;
  if (!date) {
    std::fprintf(stderr, "%s: set %s to a date YYYY-MM-DD (1801..2099)\n",
                 argv[0], kFixedDateVariable);
    return kUsageStatus;
  }
  static FixedDateClock clock(*date);
  taldo::platform::SetClock(&clock);
  taldo::core::RegisterRuntimeScreens();
  taldo::app::RegisterApplicationSteps();
  return taldo::core::RunProgram(argc, argv, taldo::app::Procedures());
}
