// taldofile export --format ics, read back with libical; and --version.
#include <gtest/gtest.h>
#include <libical/ical.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/cases_file.h"
#include "runtime/core/byte_order.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

using taldo::test_support::RunProgram;
using taldo::test_support::ToolResult;

// One event as a calendar program reads it.
struct Event {
  // All five fields are compared as strings, and ParseEvents fills any property that libical does
  // not find with an empty string.
  std::string uid, start, end, summary, description;
  bool operator==(const Event&) const = default;
};

// Returns libical's text form of a DTSTART or DTEND that holds only a date, such as "20260302" for
// 2026-03-02. It returns "" when the property is missing and "not a date" when the value carries a
// time, so a test expecting a date fails in both cases.
std::string DateOf(icalcomponent* event, icalproperty_kind kind) {
  icalproperty* p = icalcomponent_get_first_property(event, kind);
  if (!p) return "";
  // Only two kinds are ever passed, and any kind other than DTSTART is read as DTEND.
  const icaltimetype t = kind == ICAL_DTSTART_PROPERTY
                             ? icalproperty_get_dtstart(p)
                             : icalproperty_get_dtend(p);
  return t.is_date ? icaltime_as_ical_string(t) : "not a date";
}

// The events of `text` in file order; fails the test when libical cannot
// parse it or finds an error in it.
std::vector<Event> ParseEvents(const std::string& text) {
  // Events arrive in the order their VEVENTs appear in the text, which the tests compare against
  // the date order of the CSV export.
  std::vector<Event> events;
  icalcomponent* calendar = icalparser_parse_string(text.c_str());
  // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions returning
  // void.
  EXPECT_NE(calendar, nullptr) << text;
  // An empty result makes the callers' size checks fail instead of dereferencing a null calendar.
  if (!calendar) return events;
  EXPECT_EQ(icalcomponent_isa(calendar), ICAL_VCALENDAR_COMPONENT);
  // libical records each line it cannot read as an X-LIC-ERROR property, so a count of zero means
  // every line parsed.
  EXPECT_EQ(icalcomponent_count_errors(calendar), 0) << text;
  for (icalcomponent* e =
           icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT);
       e;
       e = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
    Event event;
    // The getters return null for a missing property, and building a std::string from null is
    // undefined, hence the check before each copy.
    event.uid = icalcomponent_get_uid(e) ? icalcomponent_get_uid(e) : "";
    event.start = DateOf(e, ICAL_DTSTART_PROPERTY);
    event.end = DateOf(e, ICAL_DTEND_PROPERTY);
    event.summary =
        icalcomponent_get_summary(e) ? icalcomponent_get_summary(e) : "";
    event.description = icalcomponent_get_description(e)
                            ? icalcomponent_get_description(e)
                            : "";
    // RFC 5545 requires a DTSTAMP in every VEVENT, so each event is checked for one.
    EXPECT_NE(icalcomponent_get_first_property(e, ICAL_DTSTAMP_PROPERTY),
              nullptr);
    events.push_back(event);
  }
  // Every text was already copied into std::string above, so freeing the tree leaves the returned
  // events intact.
  icalcomponent_free(calendar);
  return events;
}

// Each test gets its own temporary folder, with the data set in its "set" subfolder.
class TaldofileCalendarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stops before anything is created when the temporary folder could not be made.
    ASSERT_TRUE(folder_.ok());
    fs::create_directory(dir_);
  }

  ToolResult Run(std::vector<std::string> args, const std::string& input = "") {
    // The --dir option goes first, so the subcommand and its options follow it.
    args.insert(args.begin(), {"--dir", dir_.string()});
    return RunProgram(folder_.path(), TALDOFILE_BINARY, std::move(args), input);
  }

  void Import(const std::string& csv) {
    const ToolResult r = Run({"import"}, csv);
    ASSERT_EQ(r.exit_status, 0) << r.err;
  }

  // Takes the date from the cases of these record numbers, as a program
  // that writes the file without the form's checks may leave them, and
  // rebuilds the keys (import takes no case without a date).
  void ClearDates(const std::vector<int>& records) {
    std::string data = taldo::test_support::ReadFile(dir_ / "CASES.DAT");
    for (int n : records) {
      // The offset grows by 67 per record number: record 1 gives 462 + 0 + 5 = 467, and record 7
      // gives 462 + 6 * 67 + 5 = 869.
      const size_t record = 462 + static_cast<size_t>(n - 1) * 67 + 5;
      // The 4-byte date write must stay inside the file read.
      ASSERT_LE(record + taldo::app::kDateOffset + 4, data.size());
      // A day count of 0 is what the export then treats as no date, as the tests expect these
      // cases to be missing.
      taldo::core::PutI32(reinterpret_cast<uint8_t*>(data.data()) + record +
                              taldo::app::kDateOffset,
                          0);
    }
    taldo::test_support::WriteFile(dir_ / "CASES.DAT", data);
    // Without the rebuild, the key files would still hold the old dates of the edited records.
    const ToolResult r = Run({"build"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
  }

  // On a failed run the output is likely empty, so ParseEvents adds a second failure rather than
  // the test going on silently.
  std::vector<Event> Calendar(std::vector<std::string> options = {}) {
    options.insert(options.begin(), {"export", "--format", "ics"});
    const ToolResult r = Run(options);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    return ParseEvents(r.out);
  }

  // Members are initialized in declaration order, so folder_ must stay above dir_, whose
  // initializer calls folder_.path().
  taldo::test_support::TempFolder folder_{"taldofile_calendar_test"};
  // A test may point dir_ elsewhere before its first Run, as the special-characters test does.
  fs::path dir_ = fs::path(folder_.path()) / "set";
};

// The rows built below follow this column order, with CR LF line ends.
const char kColumns[] =
    "case_no,caption,judge,action_code,status,date,atty,acct,remarks\r\n";

// Case i of 31, record i of a new set: the dates repeat so that one day
// holds several cases.  Every seventh loses its date (kUndated).
const std::vector<int> kUndated = {7, 14, 21, 28};
// Case 1 gets "2026-03-04" (odd, so month 03; 1 + 3 % 28 = 4), Judge 1, action HR and attorney A1.
// Since i * 3 % 28 repeats every 28, cases 1 and 29 share the same day.
std::string KnownCases() {
  std::string csv = kColumns;
  for (int i = 1; i <= 31; ++i) {
    const std::string n = std::to_string(i);
    // Sixteen bytes hold the ten characters of a date and its NUL.
    char date[16] = "";
    std::snprintf(date, sizeof date, "2026-%s-%02d", i % 2 ? "03" : "11",
                  1 + i * 3 % 28);
    // When i is a multiple of 4 the action code stays empty, and that case's summary then has no "
    // (HR)".
    csv += "CV-" + n + ",Caption " + n + ",Judge " + std::to_string(i % 3) +
           "," + (i % 4 ? "HR" : "") + ",OPN," + date + ",A" +
           std::to_string(i % 3) + ",F-" + n + ",remark " + n + "\r\n";
  }
  return csv;
}

TEST_F(TaldofileCalendarTest, DatedCasesBecomeEventsInDateOrderWithStableUids) {
  Import(KnownCases());
  ClearDates(kUndated);
  const std::vector<Event> events = Calendar();
  // 31 cases minus the four cleared ones leaves 27 events.
  ASSERT_EQ(events.size(), 31u - 4u);  // 7, 14, 21 and 28 have no date

  // The same cases on the same days, in the same order, as the schedule by
  // date: the CSV export in date order without its undated rows.
  const ToolResult by_date = Run({"export", "--order", "date"});
  // The CSV export by date is the reference order that the events must follow.
  ASSERT_EQ(by_date.exit_status, 0) << by_date.err;
  std::istringstream rows(by_date.out);
  std::string row;
  std::getline(rows, row);  // header
  size_t next = 0;
  while (std::getline(rows, row)) {
    std::vector<std::string> f;
    // The CR is cut before splitting. A plain split on commas works here because none of these
    // fields holds a comma.
    std::stringstream fields(row.substr(0, row.find('\r')));
    for (std::string field; std::getline(fields, field, ',');) {
      f.push_back(field);
    }
    // getline drops a final empty field, so padding to the ten export columns keeps every index
    // valid. Field 1 is case_no, 3 is judge, 6 is date and 7 is atty.
    f.resize(10);
    // Undated rows have no event, so skipping them keeps next in step with events.
    if (f[6].empty()) continue;
    ASSERT_LT(next, events.size());
    const Event& e = events[next++];
    SCOPED_TRACE(row);
    // "CV-12".substr(3) is "12", which gives i = 12.
    const int i = std::stoi(f[1].substr(3));
    std::string date = f[6];
    // Erasing index 7 before index 4 keeps the earlier index from shifting, turning "2026-03-02"
    // into "20260302".
    date.erase(7, 1).erase(4, 1);
    EXPECT_EQ(e.start, date);
    // The UID is built from the record number and the set folder's name, "set".
    EXPECT_EQ(e.uid, "case-" + f[0] + ".set@taldo");
    EXPECT_EQ(e.summary, "CV-" + std::to_string(i) + ": Caption " +
                             std::to_string(i) + (i % 4 ? " (HR)" : ""));
    EXPECT_EQ(e.description, "Judge: " + f[3] +
                                 "\nStatus: OPN\nAttorney: " + f[7] +
                                 "\nFile number: F-" + std::to_string(i) +
                                 "\nRemarks: remark " + std::to_string(i));
  }
  // Every event was matched by a dated row, with none left over.
  EXPECT_EQ(next, events.size());
  // All-day events of one day.
  EXPECT_EQ(events.front().start, "20260302");
  // Case 19 is the earliest (57 % 28 = 1 gives day 2 in March). An all-day DTEND is the following
  // day: 20260302 ends at 20260303.
  EXPECT_EQ(events.front().end, "20260303");

  // A second export, after another case came, keeps every event's UID with
  // the same case.
  Import(std::string(kColumns) + "CV-99,Late,,,OPN,2026-01-31,,,\r\n");
  const std::vector<Event> again = Calendar();
  ASSERT_EQ(again.size(), events.size() + 1);
  // 2026-01-31 comes before every March and November date, so the new case is first. Its end,
  // 20260201, crosses into the next month.
  EXPECT_EQ(again.front().summary, "CV-99: Late");
  EXPECT_EQ(again.front().end, "20260201");
  std::set<std::string> uids;
  for (const Event& e : again) uids.insert(e.uid);
  // No two events share a UID.
  EXPECT_EQ(uids.size(), again.size());
  // Although the new case now comes first, each old event keeps its UID with the same case, so a
  // UID follows the case and not its position.
  for (const Event& e : events) {
    const auto same =
        std::find_if(again.begin(), again.end(),
                     [&](const Event& a) { return a.uid == e.uid; });
    ASSERT_NE(same, again.end()) << e.uid;
    EXPECT_EQ(same->summary, e.summary);
    EXPECT_EQ(same->start, e.start);
  }
}

TEST_F(TaldofileCalendarTest, SpecialCharactersAndLongTextsSurviveTheFolding) {
  // The folder's name goes into the UIDs as plain text.
  dir_ = fs::path(folder_.path()) / "Caf\xC3\xA9 & Co";
  // The name holds a blank, an ampersand and non-ASCII bytes. SetUp's "set" folder stays unused in
  // this test.
  fs::create_directory(dir_);
  // Commas, semicolons, a backslash, code page 437 letters of two and three
  // bytes in UTF-8, and a full 40-character remark.
  const std::string caption = "Doe, J; K\\L \xC3\xA9";  // 15 characters
  const std::string remarks =
      "\xE2\x95\x90\xE2\x95\x90 Caf\xC3\xA9, \xC2\xBD; "
      "\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80"
      "\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80"
      " M\xC3\xBCller \xC3\x9F end";
  // 40 characters of three bytes each.
  std::string lines;
  // 40 characters of three bytes make 120 bytes, well past 75, so the description must be folded.
  for (int i = 0; i < 40; ++i) lines += "\xE2\x94\x80";
  // Fields holding commas or semicolons are quoted for the CSV import.
  Import(std::string(kColumns) + "\"A,1;2\",\"" + caption +
         "\",\"J\xC3\xB6rg, Sr\",HR,OPN,2026-07-04,\xC3\xA4"
         "b,\"F;1\",\"" +
         remarks + "\"\r\n" + "B,Lines,,,OPN,2026-07-05,,," + lines + "\r\n");
  const ToolResult r = Run({"export", "--format", "ics"});
  ASSERT_EQ(r.exit_status, 0) << r.err;

  // Lines end in CR LF, hold at most 75 bytes, and are folded between
  // characters, never inside one.
  size_t start = 0;
  // Every line, the last one included, must end in CR LF.
  while (start < r.out.size()) {
    const size_t end = r.out.find("\r\n", start);
    ASSERT_NE(end, std::string::npos) << "no CR LF after " << start;
    const std::string line = r.out.substr(start, end - start);
    // RFC 5545 limits a content line to 75 octets, the CR LF not counted.
    EXPECT_LE(line.size(), 75u) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    ASSERT_FALSE(line.empty());
    // A continuation line starts with one blank. A first content byte matching 10xxxxxx (byte &
    // 0xC0 == 0x80) would be a UTF-8 continuation byte, meaning a character was split.
    EXPECT_NE(static_cast<unsigned char>(line[line[0] == ' ' ? 1 : 0]) & 0xC0,
              0x80)
        << "a folded line starts inside a character: " << line;
    start = end + 2;
  }
  // Confirms that the length checks above actually met folded lines.
  EXPECT_NE(r.out.find("\r\n "), std::string::npos) << "nothing was folded";

  const std::vector<Event> events = ParseEvents(r.out);
  ASSERT_EQ(events.size(), 2u);
  // Empty judge, attorney and file number leave out their lines altogether, leaving only Status
  // and Remarks.
  EXPECT_EQ(events[1].description, "Status: OPN\nRemarks: " + lines);
  // libical unfolds and unescapes the text, so the commas, semicolons and backslash must come back
  // unchanged.
  EXPECT_EQ(events[0].summary, "A,1;2: " + caption + " (HR)");
  EXPECT_EQ(events[0].description,
            "Judge: J\xC3\xB6rg, Sr\nStatus: OPN\nAttorney: \xC3\xA4"
            "b\n"
            "File number: F;1\nRemarks: " +
                remarks);
  EXPECT_EQ(events[0].start, "20260704");
  // Record 1, with the folder name's blank, ampersand and non-ASCII bytes percent-escaped.
  EXPECT_EQ(events[0].uid, "case-1.Caf%C3%A9%20%26%20Co@taldo");
}

TEST_F(TaldofileCalendarTest,
       DatesAndAttorneyChooseTheCasesAndBadOnesAreRefused) {
  Import(std::string(kColumns) +
         "C1,One,,,OPN,2026-01-31,ab,,\r\n"
         "C2,Two,,,OPN,2026-02-01,AB,,\r\n"
         "C3,Three,,,OPN,2026-02-28,xy,,\r\n"
         "C4,Four,,,OPN,2026-03-01,,,\r\n"
         "C5,Five,,,OPN,2026-02-01,ab,,\r\n");
  // C5 is undated, so it never appears, not even for --atty ab, which it would otherwise match.
  ClearDates({5});
  struct Choice {
    std::vector<std::string> options;
    std::vector<std::string> cases;  // case numbers, in date order
  };
  // --from and --to are inclusive (C3 alone for 2026-02-28 to 2026-02-28). --atty ignores case (ab
  // picks C2's "AB"), and an empty --atty picks only cases without an attorney.
  const Choice choices[] = {
      {{}, {"C1", "C2", "C3", "C4"}},
      {{"--from", "2026-02-01"}, {"C2", "C3", "C4"}},
      {{"--to", "2026-02-28"}, {"C1", "C2", "C3"}},
      {{"--from=2026-02-01", "--to=2026-02-28"}, {"C2", "C3"}},
      {{"--from", "2026-02-28", "--to", "2026-02-28"}, {"C3"}},
      {{"--atty", "ab"}, {"C1", "C2"}},
      {{"--atty", "AB", "--from", "2026-02-01"}, {"C2"}},
      {{"--atty="}, {"C4"}},
      {{"--atty", "zz"}, {}},
  };
  for (const Choice& c : choices) {
    SCOPED_TRACE(::testing::PrintToString(c.options));
    std::vector<std::string> got;
    for (const Event& e : Calendar(c.options)) {
      // The case number is the part of the summary before its first colon.
      got.push_back(e.summary.substr(0, e.summary.find(':')));
    }
    EXPECT_EQ(got, c.cases);
  }

  struct Refused {
    std::vector<std::string> args;
    std::string message;
  };
  // The refused inputs are a date that does not exist, another date layout, a date the tool does
  // not accept, an empty value, reversed bounds, a four-character attorney, a calendar option
  // without --format ics, an unknown format, and a CSV-only option.
  const Refused refused[] = {
      {{"--format", "ics", "--from", "2026-02-30"}, "--from needs a date"},
      {{"--format", "ics", "--to", "02/01/2026"}, "--to needs a date"},
      {{"--format", "ics", "--to", "2100-01-01"}, "--to needs a date"},
      {{"--format", "ics", "--from", ""}, "--from needs a date"},
      {{"--format", "ics", "--from", "2026-03-01", "--to", "2026-02-01"},
       "--from 2026-03-01 is after --to 2026-02-01"},
      {{"--format", "ics", "--atty", "ABCD"}, "at most 3 characters"},
      {{"--from", "2026-01-01"}, "--from belongs to export --format ics"},
      {{"--format", "pdf"}, "unknown format pdf"},
      {{"--format", "ics", "--order", "case"}, "--order belongs to the CSV"},
  };
  for (const Refused& r : refused) {
    std::vector<std::string> args = r.args;
    args.insert(args.begin(), "export");
    SCOPED_TRACE(::testing::PrintToString(args));
    const ToolResult result = Run(args);
    // Every refusal exits with 64 and writes nothing to standard output.
    EXPECT_EQ(result.exit_status, 64);
    EXPECT_NE(result.err.find(r.message), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
  }
}

TEST(ProgramVersionTest, BothProgramsPrintTheSameVersionLine) {
  taldo::test_support::TempFolder folder("program_version_test");
  ASSERT_TRUE(folder.ok());
  const ToolResult taldo =
      RunProgram(folder.path(), TALDO_BINARY, {"--version"});
  const ToolResult tool =
      RunProgram(folder.path(), TALDOFILE_BINARY, {"--version"});
  EXPECT_EQ(taldo.exit_status, 0);
  EXPECT_EQ(tool.exit_status, 0);
  // rfind with position 0 succeeds only when the output starts with "taldo ".
  EXPECT_EQ(tool.out.rfind("taldo ", 0), 0u) << tool.out;
  EXPECT_EQ(tool.out, taldo.out);
}

}  // namespace
