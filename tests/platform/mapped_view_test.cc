#include "runtime/platform/mapped_view.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "runtime/platform/dos_file.h"
#include "runtime/platform/file_system.h"
#include "runtime/platform/forwarding_file_system.h"
#include "tests/support/temp_folder.h"

namespace taldo::platform {
namespace {

// What another process writes through its own handle shows in the view at
// once; bytes outside the view, or cut off the file since, are refused
// without a fault reaching the process.
TEST(MappedViewTest, ShowsWritesAtOnceAndRefusesBytesTheFileLost) {
  test_support::TempFolder folder("mapped_view_test");
  ASSERT_TRUE(folder.ok());
  const std::string path = folder.path() + "/CASES.JNL";
  DosFile writer;
  ASSERT_TRUE(DosCreate(path, &writer).ok());
  ASSERT_TRUE(DosWrite(writer, 0, std::string(600, 'a').data(), 600).ok());
  ASSERT_TRUE(DosClose(&writer).ok());
  ASSERT_TRUE(DosOpen(path, kModeShared, &writer).ok());
  DosFile reader;
  ASSERT_TRUE(DosOpen(path, kModeShared, &reader).ok());
  MappedView view;
  ASSERT_TRUE(view.Map(reader, 4096));

  char out[8] = {};
  ASSERT_TRUE(view.Copy(512, out, 4));
  EXPECT_EQ(std::string(out, 4), "aaaa");
  ASSERT_TRUE(DosWrite(writer, 512, "STAT", 4).ok());
  ASSERT_TRUE(view.Copy(512, out, 4));
  EXPECT_EQ(std::string(out, 4), "STAT");

  EXPECT_FALSE(view.Copy(4094, out, 4));  // past the view
  EXPECT_FALSE(view.Copy(SIZE_MAX, out, 1));

  // Cut to nothing: the page is gone, and a look is refused, every time.
  ASSERT_EQ(ftruncate(writer.fd, 0), 0);
  EXPECT_FALSE(view.Copy(512, out, 4));
  EXPECT_FALSE(view.Copy(0, out, 1));
  // Grown again, the same view shows the new bytes.
  ASSERT_TRUE(DosWrite(writer, 512, "BACK", 4).ok());
  ASSERT_TRUE(view.Copy(512, out, 4));
  EXPECT_EQ(std::string(out, 4), "BACK");

  view.Unmap();
  EXPECT_FALSE(view.Copy(512, out, 4));
  DosClose(&reader);
  DosClose(&writer);
}

// Reads served from the mapping give what the file holds, a range past its
// end is left to a read of the file (the size asked again first), and a file
// system standing in between sees every read.
TEST(MappedViewTest, ReadAtServesOnlyRangesInsideTheFileOnThePlainFileSystem) {
  test_support::TempFolder folder("mapped_view_test");
  ASSERT_TRUE(folder.ok());
  const std::string path = folder.path() + "/CASES.DAT";
  DosFile file;
  ASSERT_TRUE(DosCreate(path, &file).ok());
  ASSERT_TRUE(DosWrite(file, 0, "0123456789", 10).ok());
  MappedView view;
  char out[8] = {};
  ASSERT_TRUE(view.ReadAt(file, 2, out, 4));
  EXPECT_EQ(std::string(out, 4), "2345");
  EXPECT_FALSE(view.ReadAt(file, 8, out, 4));  // past the end
  ASSERT_TRUE(DosWrite(file, 10, "ABCD", 4).ok());
  ASSERT_TRUE(view.ReadAt(file, 8, out, 4));  // the file grew
  EXPECT_EQ(std::string(out, 4), "89AB");
  {
    ForwardingFileSystem between(&CurrentFileSystem());
    ScopedFileSystem scoped(&between);
    EXPECT_FALSE(view.ReadAt(file, 2, out, 4));
  }
  EXPECT_TRUE(view.ReadAt(file, 2, out, 4));
  DosClose(&file);
}

}  // namespace
}  // namespace taldo::platform
