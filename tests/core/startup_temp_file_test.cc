/*
 * Tests temporary file creation. Names have the form $T<n>.TMP inside an optional directory.
 * Numbers start from a supplied generator, and taken names are skipped, wrapping after the top
 * number. A missing directory falls back to the current one, and RemoveTemporaryFiles deletes
 * every file created. Each test runs in its own folder, made the current directory, with a "tmp"
 * subfolder.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/core/temp_file.h"
#include "tests/support/temp_folder.h"

namespace taldo::core {
namespace {

namespace fs = std::filesystem;

class TempFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    ASSERT_TRUE(in_folder_.ok());
    fs::create_directory(dir_ / "tmp");
  }
  // Also removes the files of a test that failed part way.
  void TearDown() override { RemoveTemporaryFiles(); }

  // The first number tried is `random() % 9999 + 1`.
  static uint32_t Four() { return 4; }
  // Feeds the generator the value just below kMaxTempFileNumber, so the search starts at the top
  // of the range.
  static uint32_t Last() { return kMaxTempFileNumber - 1; }

  test_support::TempFolder folder_{"startup_temp_file_test"};
  test_support::CurrentFolder in_folder_{folder_.path()};
  fs::path dir_ = folder_.path();
};

TEST_F(TempFileTest, NameJoinsTheDirectory) {
  // An empty directory gives the bare name. A trailing separator is not doubled, and backslashes
  // become slashes.
  EXPECT_EQ(TempFilePath("", 7), "$T7.TMP");
  EXPECT_EQ(TempFilePath("tmp", 12), "tmp/$T12.TMP");
  EXPECT_EQ(TempFilePath("tmp/", 12), "tmp/$T12.TMP");
  EXPECT_EQ(TempFilePath("a\\b\\", 9999), "a/b/$T9999.TMP");
}

TEST_F(TempFileTest, CreatedInTheKortmpDirectory) {
  auto file = CreateTempFile(std::string("tmp"), &Four);
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->path, "tmp/$T5.TMP");
  EXPECT_TRUE(fs::exists(dir_ / "tmp" / "$T5.TMP"));
  // The caller owns the returned descriptor and closes it.
  close(file->fd);
}

// With the generator at 4, the search starts at 5. An existing $T5 and a symlink at $T6 are both
// passed over, and the link's target is never created. The existing file keeps its content.
TEST_F(TempFileTest, NamesInUseAndPlantedLinksAreSkipped) {
  std::ofstream(dir_ / "tmp" / "$T5.TMP") << "mine";
  fs::create_symlink(dir_ / "target", dir_ / "tmp" / "$T6.TMP");
  auto file = CreateTempFile(std::string("tmp"), &Four);
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->path, "tmp/$T7.TMP");
  EXPECT_FALSE(fs::exists(dir_ / "target"));
  close(file->fd);
  std::ifstream in(dir_ / "tmp" / "$T5.TMP");
  std::string kept;
  in >> kept;
  EXPECT_EQ(kept, "mine");
}

// $T9999.TMP is already taken, so the search must step past the top number and wrap round to 1.
TEST_F(TempFileTest, NumbersWrapFrom9999To1) {
  std::ofstream(dir_ / "$T9999.TMP") << "x";
  auto file = CreateTempFile(std::nullopt, &Last);
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->path, "$T1.TMP");
  close(file->fd);
}

TEST_F(TempFileTest, FallsBackToTheCurrentDirectory) {
  // The directory does not exist, so the file is made in the current directory under the bare
  // name.
  auto file = CreateTempFile(std::string("no/such/dir"), &Four);
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->path, "$T5.TMP");
  close(file->fd);
}

// One file is made in "tmp" and one in the current directory. Both carry number 5, and both are
// removed.
TEST_F(TempFileTest, EndStepRemovesEveryCreatedFile) {
  auto a = CreateTempFile(std::string("tmp"), &Four);
  auto b = CreateTempFile(std::nullopt, &Four);
  ASSERT_TRUE(a && b);
  close(a->fd);
  close(b->fd);
  RemoveTemporaryFiles();
  EXPECT_FALSE(fs::exists(dir_ / "tmp" / "$T5.TMP"));
  EXPECT_FALSE(fs::exists(dir_ / "$T5.TMP"));
}

}  // namespace
}  // namespace taldo::core
