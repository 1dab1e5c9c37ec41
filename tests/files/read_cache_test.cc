// The block cache of sequential reads over a real file: reads across block
// boundaries and at the end of the file give the file's bytes whatever is
// held, a full cache evicts and still answers right, a cache that may not
// read the disk answers a miss, and a new token drops what was held.
#include "runtime/files/read_cache.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/platform/dos_file.h"
#include "tests/support/temp_folder.h"

namespace taldo::files {
namespace {

class ReadCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    bytes_.resize(3 * kReadCacheBlockSize + 100);
    for (size_t i = 0; i < bytes_.size(); ++i) {
      bytes_[i] = static_cast<uint8_t>(i * 7 + i / 251);
    }
    ASSERT_TRUE(platform::DosCreate(folder_.File("DATA.DAT"), &file_).ok());
    ASSERT_TRUE(
        platform::DosWrite(file_, 0, bytes_.data(), bytes_.size()).ok());
  }
  void TearDown() override { platform::DosClose(&file_); }

  // Reads through `cache` and checks the bytes against the file's.
  void ExpectRead(ReadCache* cache, uint64_t offset, size_t size) {
    std::vector<uint8_t> out(size, 0xEE);
    size_t got = 99;
    ASSERT_EQ(
        cache->Read(CachedFile::kData, file_, offset, out.data(), size, &got),
        0);
    const size_t have =
        offset >= bytes_.size() ? 0 : std::min(size, bytes_.size() - offset);
    ASSERT_EQ(got, have);
    for (size_t i = 0; i < got; ++i) {
      ASSERT_EQ(out[i], bytes_[offset + i]) << "byte " << offset + i;
    }
  }

  test_support::TempFolder folder_{"read_cache_test"};
  platform::DosFile file_;
  std::vector<uint8_t> bytes_;
};

TEST_F(ReadCacheTest, ReadsGiveTheFileBytesWithEvictionAndAtTheEnd) {
  // Room for two blocks only: the reads below need four.
  ReadCache cache(2 * kReadCacheBlockSize);
  cache.Validate({1});
  cache.set_disk_allowed(true);
  const struct {
    uint64_t offset;
    size_t size;
  } reads[] = {
      {0, 67},                              // inside the first block
      {kReadCacheBlockSize - 3, 256},       // across a boundary
      {6 + 15 * 256, 256},                  // a memo block across one
      {kReadCacheBlockSize * 3 + 50, 200},  // runs past the end
      {kReadCacheBlockSize * 3 + 100, 10},  // at the end exactly
      {0, 3 * kReadCacheBlockSize + 100},   // every block at once
      {kReadCacheBlockSize * 2 + 1, 67},    // held or evicted, same bytes
  };
  for (const auto& r : reads) {
    SCOPED_TRACE(r.offset);
    ExpectRead(&cache, r.offset, r.size);
    EXPECT_LE(cache.blocks_held(), 2u);
  }
}

TEST_F(ReadCacheTest, WithoutTheDiskOnlyHeldBlocksAnswerAndANewTokenDrops) {
  ReadCache cache;
  std::vector<uint8_t> out(67);
  size_t got = 0;
  // No token yet: nothing is read, even with the disk allowed.
  cache.set_disk_allowed(true);
  EXPECT_EQ(cache.Read(CachedFile::kData, file_, 0, out.data(), 67, &got),
            kReadCacheMiss);
  cache.Validate({5});
  ExpectRead(&cache, 0, 67);
  cache.set_disk_allowed(false);
  EXPECT_TRUE(cache.Matches({5}));
  ExpectRead(&cache, 100, 67);  // the same block, held
  // The memo file's block 0 is another block than the data file's.
  EXPECT_EQ(cache.Read(CachedFile::kMemo, file_, 0, out.data(), 67, &got),
            kReadCacheMiss);
  EXPECT_EQ(cache.Read(CachedFile::kData, file_, kReadCacheBlockSize - 10,
                       out.data(), 67, &got),
            kReadCacheMiss);
  cache.Validate({6});  // this process wrote something
  EXPECT_FALSE(cache.Matches({5}));
  EXPECT_EQ(cache.blocks_held(), 0u);
  EXPECT_EQ(cache.Read(CachedFile::kData, file_, 0, out.data(), 67, &got),
            kReadCacheMiss);
}

}  // namespace
}  // namespace taldo::files
