/*
 * Checks how declared file names become absolute paths and how set members are named from the data
 * file's path. BuildFileNameIn resolves a name against a given folder and returns 0 or an error
 * code, BuildFileName resolves against the current directory, and the member-name functions
 * replace the extension.
 */
#include "runtime/files/file_name.h"

#include <gtest/gtest.h>

#include <string>

namespace taldo::files {
namespace {

TEST(FileNameTest, DeclaredNamesBecomeFullPathsOrErrors) {
  struct Case {
    const char* name;
    int error;
    const char* path;
  };
  // A name without an extension gets .DAT, and the extension is uppercased while the rest keeps
  // its case. Backslashes become slashes, and . and .. are resolved against the folder. MEM, LOG,
  // M00, T00 and the key and index extensions listed give 66. Empty, blank, too long, wildcard,
  // drive, doubled-slash and other malformed names give 45.
  const Case cases[] = {
      {"CASES", 0, "/data/office/CASES.DAT"},
      {"CASES   ", 0, "/data/office/CASES.DAT"},
      {"CASES.DAT", 0, "/data/office/CASES.DAT"},
      {"cases.dat", 0, "/data/office/cases.DAT"},
      {"sub\\Cases", 0, "/data/office/sub/Cases.DAT"},
      {"./sub/../CASES.X", 0, "/data/office/CASES.X"},
      {"../CASES.k0a", 0, "/data/CASES.K0A"},
      {"/abs/dir/x.t", 0, "/abs/dir/x.T"},
      {"X.K00", 0, "/data/office/X.K00"},
      {"X.K10", 0, "/data/office/X.K10"},
      {"X.I0A", 0, "/data/office/X.I0A"},
      {"A-B_C~1!.$$$", 0, "/data/office/A-B_C~1!.$$$"},
      {"CASES.K01", 66, ""},
      {"CASES.I12", 66, ""},
      {"CASES.k99", 66, ""},
      {"CASES.MEM", 66, ""},
      {"cases.mem", 66, ""},
      {"CASES.M00", 66, ""},
      {"CASES.LOG", 66, ""},
      {"CASES.T00", 66, ""},
      {"", 45, ""},
      {"    ", 45, ""},
      {"TOOLONGNAME", 45, ""},
      {"CASES.ABCD", 45, ""},
      {"C:CASES", 45, ""},
      {"A B", 45, ""},
      {"a//b", 45, ""},
      {"dir/", 45, ""},
      {"CASE*.DAT", 45, ""},
      {"A.B.C", 45, ""},
      {"..", 45, ""},
      {"/", 45, ""},
      {".DAT", 45, ""},
  };
  for (const Case& c : cases) {
    std::string path = "unchanged";
    int error = BuildFileNameIn(c.name, "/data/office", &path);
    EXPECT_EQ(error, c.error) << "name \"" << c.name << "\"";
    if (c.error == 0) {
      EXPECT_EQ(path, c.path) << "name \"" << c.name << "\"";
    }
  }
}

TEST(FileNameTest, RelativeNamesUseTheCurrentDirectory) {
  std::string path;
  ASSERT_EQ(BuildFileName("CASES", &path), 0);
  ASSERT_GE(path.size(), 11u);
  EXPECT_EQ(path.front(), '/');
  EXPECT_EQ(path.substr(path.size() - 10), "/CASES.DAT");
}

TEST(FileNameTest, SetMembersReplaceTheExtension) {
  const std::string data = "/data/office/CASES.DAT";
  EXPECT_EQ(MemoFileName(data), "/data/office/CASES.MEM");
  EXPECT_EQ(LogFileName(data), "/data/office/CASES.LOG");
  struct Case {
    int ordinal;
    const char* key;
    const char* index;
  };
  // The ordinal becomes two base-36 digits, 0-9 then A-Z: 10 is 0A, 35 is 0Z, 36 is 10, and 255 is
  // 7 × 36 + 3, so 73.
  const Case cases[] = {
      {0, "/data/office/CASES.K00", "/data/office/CASES.I00"},
      {1, "/data/office/CASES.K01", "/data/office/CASES.I01"},
      {5, "/data/office/CASES.K05", "/data/office/CASES.I05"},
      {10, "/data/office/CASES.K0A", "/data/office/CASES.I0A"},
      {35, "/data/office/CASES.K0Z", "/data/office/CASES.I0Z"},
      {36, "/data/office/CASES.K10", "/data/office/CASES.I10"},
      {255, "/data/office/CASES.K73", "/data/office/CASES.I73"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeyFileName(data, c.ordinal), c.key) << "ordinal " << c.ordinal;
    EXPECT_EQ(IndexFileName(data, c.ordinal), c.index)
        << "ordinal " << c.ordinal;
  }
  // Only a dot in the last path part counts as an extension, so the dot in /d.x is kept and .MEM
  // is appended.
  EXPECT_EQ(ReplaceExtension("/d.x/NAME", ".MEM"), "/d.x/NAME.MEM");
}

}  // namespace
}  // namespace taldo::files
