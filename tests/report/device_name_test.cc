// Device texts of reports: the file they name and how it is opened.
#include "runtime/report/device_name.h"

#include <gtest/gtest.h>

namespace taldo::report {
namespace {

// A leading "+" sets append and a leading "*" sets no_final_footer. Either prefix is dropped
// together with the blanks after it. Trailing blanks are always trimmed, but leading blanks stay
// when there is no prefix. Empty or all-blank text gives an empty name, and "+" alone gives an
// empty name with append set.
TEST(DeviceNameTest, PrefixesAndBlanks) {
  struct Case {
    const char* text;
    const char* name;
    bool append;
    bool no_final_footer;
  } cases[] = {
      {"REPORT.TXT", "REPORT.TXT", false, false},
      {"REPORT.TXT      ", "REPORT.TXT", false, false},
      {" REPORT.TXT", " REPORT.TXT", false, false},  // only "+"/"*" trim left
      {"+REPORT.TXT", "REPORT.TXT", true, false},
      {"+   REPORT.TXT   ", "REPORT.TXT", true, false},
      {"*REPORT.TXT", "REPORT.TXT", false, true},
      {"* OUT/R.TXT", "OUT/R.TXT", false, true},
      {"", "", false, false},
      {"    ", "", false, false},
      {"+", "", true, false},
  };
  for (const Case& c : cases) {
    DeviceName device = ParseDeviceText(c.text);
    EXPECT_EQ(device.name, c.name) << "device \"" << c.text << "\"";
    EXPECT_EQ(device.append, c.append) << "device \"" << c.text << "\"";
    EXPECT_EQ(device.no_final_footer, c.no_final_footer)
        << "device \"" << c.text << "\"";
  }
}

// Only the very first character counts: a blank before the star, or a plus, returns false.
TEST(DeviceNameTest, OnlyALeadingStarSkipsTheFinalFooter) {
  EXPECT_TRUE(SkipsFinalFooter("*REPORT.TXT"));
  EXPECT_FALSE(SkipsFinalFooter(" *REPORT.TXT"));
  EXPECT_FALSE(SkipsFinalFooter("+REPORT.TXT"));
  EXPECT_FALSE(SkipsFinalFooter(""));
}

// Relative names are joined to the current folder, and backslashes become slashes. Repeated
// slashes and "." parts fold away, and each ".." drops one folder. A ".." above the root stays at
// "/", so "../../../R.TXT" from "/home" gives "/R.TXT".
TEST(DeviceNameTest, FullPathResolvesRelativeNamesAndDots) {
  struct Case {
    const char* name;
    const char* current;
    const char* full;
  } cases[] = {
      {"REPORT.TXT", "/home/office", "/home/office/REPORT.TXT"},
      {"OUT\\REPORT.TXT", "/home/office", "/home/office/OUT/REPORT.TXT"},
      {"./OUT//REPORT.TXT", "/home/office", "/home/office/OUT/REPORT.TXT"},
      {"../REPORT.TXT", "/home/office", "/home/REPORT.TXT"},
      {"/var/../tmp/R.TXT", "/home/office", "/tmp/R.TXT"},
      {"\\tmp\\R.TXT", "/home", "/tmp/R.TXT"},
      {"../../../R.TXT", "/home", "/R.TXT"},
      {"R.TXT", "/", "/R.TXT"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FullReportPath(c.name, c.current), c.full)
        << "name \"" << c.name << "\" in " << c.current;
  }
}

}  // namespace
}  // namespace taldo::report
