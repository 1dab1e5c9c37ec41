/*
 * Tests rebuilding the key files of a data file from its records. The fixture creates a PARTS file
 * set with five keys and adds and deletes records through the record layer, writing the header
 * after each change; it keeps its own list of deleted record numbers. After RebuildKeys,
 * ExpectKeyAgrees opens a key file, runs the tree check, and compares its leaf entries and header
 * counts with Expected, which reads every live record straight from the data file. Other tests
 * cover the packed tree shape, the duplicate listing, spilled sorts, hooks, damaged or missing key
 * files, a short data file, and links planted under names the rebuild writes.
 */
#include "runtime/files/key_rebuild.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "runtime/core/byte_order.h"
#include "runtime/files/create_file_set.h"
#include "runtime/files/file_name.h"
#include "runtime/files/key_build.h"
#include "runtime/files/key_check.h"
#include "runtime/files/key_file.h"
#include "runtime/files/node.h"
#include "runtime/platform/clock.h"
#include "tests/support/temp_folder.h"

namespace taldo::files {
namespace {

// A file that cannot be opened yields no bytes, so a missing key file shows up as a size mismatch
// rather than an exception.
std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string FileText(const std::string& path) {
  std::vector<uint8_t> bytes = FileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// PARTS: NO (12) and DATE (LONG) as in the case file's CASE_NO_KEY (length
// 16, fan-out 24), a unique case-sensitive NAME key, a key on DATE that
// enters blank values, an index on NAME, and a unique key on NO.
constexpr int kNoKey = 0;
constexpr int kNameKey = 1;
constexpr int kDateKey = 2;
constexpr int kNameIndex = 3;
constexpr int kNoUniqueKey = 4;

// The record layout is NO in bytes 0-11, DATE in 12-15 and NAME in 16-21, 22 bytes in all. Key
// components name fields by their order of addition from 1, so {1, 2} is NO then DATE.
FileDeclaration PartsDeclaration() {
  FileDeclaration d;
  d.name = "PARTS";
  d.prefix = "PAR";
  d.record_name = "PART";
  d.attributes = kAttrReuseDeleted | kAttrCreatable;
  d.record_length = 22;
  AddField(&d, "PAR:NO", kTypeString, ValueKind::kString, 12);
  AddField(&d, "PAR:DATE", kTypeLong, ValueKind::kLong, 4);
  AddField(&d, "PAR:NAME", kTypeString, ValueKind::kString, 6);
  AddKey(&d, "PAR:NO_KEY", 0x30, {1, 2});
  AddKey(&d, "PAR:NAME_KEY", 0x00, {3});
  AddKey(&d, "PAR:DATE_KEY", 0x50, {2});
  AddKey(&d, "PAR:NAME_IDX", 0x31, {3});
  AddKey(&d, "PAR:NO_UNIQ", 0x20, {1});
  return d;
}

struct Part {
  std::string no;
  int32_t date = 0;
  std::string name;
};

class KeyRebuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    // The fake clock is installed before the files are created, so clock reads during creation and
    // rebuild see this fixed time.
    clock_.SetNow(platform::LocalDateTime{2026, 12, 13, 10, 30, 15, 50});
    platform::SetClock(&clock_);
    ASSERT_EQ(BuildFileNameIn(decl_.name, dir_, &path_), 0);
    // A separate control block creates the file set; fcb_ is opened on the result afterwards.
    FileControlBlock creator(&decl_);
    ASSERT_EQ(CreateFileSet(&creator, path_, CreateKeyFile).code, 0);
    // fcb_ is the handle every later step uses. The data file is opened exclusively, and its
    // header is read, decoded and copied in, so counts and offsets match what CreateFileSet wrote.
    fcb_ = std::make_unique<FileControlBlock>(&decl_);
    fcb_->path = path_;
    ASSERT_TRUE(
        platform::DosOpen(path_, platform::kModeExclusive, &fcb_->data).ok());
    fcb_->open_state = kOpenExclusive;
    fcb_->state = kStateAfterOpen;
    uint8_t bytes[kFileHeaderSize];
    ASSERT_EQ(ReadHeader(fcb_.get(), bytes, false, false), 0);
    FileHeader header;
    ASSERT_EQ(DecodeFileHeader(bytes, sizeof bytes, &header), 0);
    CopyHeader(header, fcb_.get());
  }
  void TearDown() override {
    if (fcb_->data.is_open()) platform::DosClose(&fcb_->data);
    // Clears the global clock so later tests do not keep a pointer to this fixture's clock.
    platform::SetClock(nullptr);
  }

  void Add(const Part& part) {
    std::vector<uint8_t>& buffer = fcb_->record_buffer;
    // Blank-filling first pads short strings with spaces. An empty part.no leaves all 12 bytes
    // blank, a value NO_KEY leaves out.
    std::fill(buffer.begin(), buffer.end(), ' ');
    std::copy(part.no.begin(), part.no.end(), buffer.begin());
    core::PutI32(buffer.data() + 12, part.date);
    std::copy(part.name.begin(), part.name.end(), buffer.begin() + 16);
    fcb_->record_prefix = {};
    uint32_t number = 0;
    // Record number 0 asks for a new slot. The number given back is passed to NoteRecordAdded, and
    // the header is rewritten each time so later reads and the rebuild see the new count.
    ASSERT_EQ(WriteRecord(fcb_.get(), 0, &number), 0);
    NoteRecordAdded(fcb_.get(), number);
    ASSERT_EQ(WriteHeader(fcb_.get()), 0);
    parts_.push_back(part);
  }
  void Delete(uint32_t number) {
    // The record is read before its slot is deleted. The number is remembered because Expected
    // skips slots only by this list.
    ASSERT_EQ(ReadRecord(fcb_.get(), number), 0);
    uint32_t memo = 0;
    ASSERT_EQ(DeleteRecordSlot(fcb_.get(), number, &memo), 0);
    ASSERT_EQ(WriteHeader(fcb_.get()), 0);
    deleted_.push_back(number);
  }

  std::string KeyPath(int key) const {
    // Key files are numbered from 1, so keys[0] uses file number 1; index declarations get index
    // file names instead.
    return decl_.keys[key].is_index() ? IndexFileName(path_, key + 1)
                                      : KeyFileName(path_, key + 1);
  }

  // The entries a key must hold: every live record whose value is entered,
  // sorted by value and record number.
  std::vector<std::pair<std::vector<uint8_t>, uint32_t>> Expected(int key) {
    const KeyDeclaration& k = decl_.keys[key];
    std::vector<std::pair<std::vector<uint8_t>, uint32_t>> out;
    // Scans every slot up to the record count. Each ReadRecord call overwrites fcb_'s record
    // buffer.
    for (uint32_t r = 1; r <= fcb_->record_count; ++r) {
      if (std::find(deleted_.begin(), deleted_.end(), r) != deleted_.end()) {
        continue;
      }
      EXPECT_EQ(ReadRecord(fcb_.get(), r), 0);
      const uint8_t* data = fcb_->record_buffer.data();
      // Keys that do not enter blanks skip blank values; a part added with an empty NO, for
      // example, is absent from NO_KEY.
      if (!k.blanks_entered() && IsBlankKey(k, data)) continue;
      out.push_back({BuildKey(k, data), r});
    }
    // Pairs compare the key bytes as unsigned values and then the record number, the order the
    // rebuilt tree must hold.
    std::sort(out.begin(), out.end());
    return out;
  }

  // Opens the rebuilt key file, checks its tree and compares its leaves with
  // the records.
  void ExpectKeyAgrees(int key) {
    SCOPED_TRACE(decl_.keys[key].name);
    KeyFile file;
    ASSERT_EQ(
        file.Open(KeyPath(key), platform::kModeExclusive, decl_.keys[key]), 0);
    std::vector<KeyEntry> leaf;
    const KeyCheckResult check = CheckKeyTree(&file.tree(), &leaf);
    EXPECT_TRUE(check.ok()) << check.Describe();
    const auto expected = Expected(key);
    // Sizes are asserted first, so the loop below never reads past either vector.
    ASSERT_EQ(leaf.size(), expected.size());
    const size_t length = decl_.keys[key].length();
    for (size_t i = 0; i < leaf.size(); ++i) {
      EXPECT_EQ(leaf[i].pointer(), expected[i].second) << i;
      EXPECT_EQ(std::vector<uint8_t>(leaf[i].key(), leaf[i].key() + length),
                expected[i].first)
          << i;
    }
    const KeyHeader& h = file.tree().header();
    EXPECT_EQ(h.entries, expected.size());
    // An empty key keeps both end records at 0. Otherwise they are the records of its lowest and
    // highest entries.
    EXPECT_EQ(h.first_record, expected.empty() ? 0 : expected.front().second);
    EXPECT_EQ(h.last_record, expected.empty() ? 0 : expected.back().second);
    // The node count must equal the packed shape, so the rebuild leaves no spare nodes. For
    // example, 50 entries at fan-out 24 give 3 leaves and a root, 4 nodes.
    EXPECT_EQ(h.nodes, PackedTreeShape(expected.size(), h.fan_out).nodes);
  }

  void AddRandomParts(int count, uint32_t seed) {
    std::mt19937 rng(seed);
    for (int i = 0; i < count; ++i) {
      Part p;
      // Only 300 different numbers are drawn, so NO values repeat and NO_UNIQ gets duplicates.
      p.no = "N" + std::to_string(rng() % 300);
      if (rng() % 10 == 0) p.no = "";  // blank: kept out of NO_KEY
      // One date in five is 0. Otherwise rng() is drawn a second time, so the draws per part vary
      // but stay fixed by the seed.
      p.date = static_cast<int32_t>(rng() % 5 == 0 ? 0 : 80000 + rng() % 900);
      // Names are M plus the loop index, so they are unique even ignoring case. Up to index 9999
      // they stay within 5 characters, inside the 6-byte field.
      p.name = "M" + std::to_string(i);
      if (rng() % 3 == 0) p.name[0] = 'm';
      Add(p);
    }
  }

  FileDeclaration decl_ = PartsDeclaration();
  test_support::TempFolder folder_{"key_rebuild_test"};
  std::string dir_ = folder_.path();
  std::string path_;
  platform::FakeClock clock_;
  std::unique_ptr<FileControlBlock> fcb_;
  std::vector<Part> parts_;
  std::vector<uint32_t> deleted_;
};

TEST(PackedTreeShapeTest, LevelsAreCeilingsOfTheLevelBelow) {
  struct Case {
    uint64_t entries;
    int fan_out;
    std::vector<uint32_t> levels;
  };
  // Leaves are the entries divided by the fan-out, rounded up, with at least one even for 0
  // entries. Each level above divides the level below again until one node remains. For example,
  // 577 entries at fan-out 24 give 25 leaves (24 leaves hold only 576), then 2 nodes, then the
  // root.
  const Case cases[] = {
      {0, 24, {1}},
      {1, 24, {1}},
      {24, 24, {1}},
      {25, 24, {2, 1}},
      {50, 24, {3, 1}},
      {576, 24, {24, 1}},
      {577, 24, {25, 2, 1}},
      {13824, 24, {576, 24, 1}},
      {13825, 24, {577, 25, 2, 1}},
      {7, 2, {4, 2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.entries) + " entries, fan-out " +
                 std::to_string(c.fan_out));
    const PackedShape shape = PackedTreeShape(c.entries, c.fan_out);
    EXPECT_EQ(shape.level_sizes, c.levels);
    uint32_t total = 0;
    for (uint32_t s : c.levels) total += s;
    EXPECT_EQ(shape.nodes, total);
    EXPECT_EQ(shape.height, static_cast<int>(c.levels.size()));
    // Nodes are numbered from the root down, so the root is node 1 and the leaves take the last
    // numbers. For {25, 2, 1}, the first leaf is node 28 - 25 + 1 = 4.
    EXPECT_EQ(shape.FirstNode(shape.height - 1), 1u);        // the root
    EXPECT_EQ(shape.FirstNode(0), total - c.levels[0] + 1);  // leaves last
  }
}

TEST_F(KeyRebuildTest, FiftyRecordsGiveThreeFullLeavesUnderRootOne) {
  for (int i = 1; i <= 50; ++i) {
    char no[13];
    snprintf(no, sizeof no, "C%04d", i);
    Add({no, 80000 + i, "X" + std::to_string(i)});
  }
  // Only NO_KEY is rebuilt. Its 50 entries pack as leaves of 24, 24 and 2 under root 1, using
  // nodes 1 to 4.
  const RebuildResult result = RebuildKeys(fcb_.get(), kNoKey);
  ASSERT_EQ(result.code, 0);
  EXPECT_FALSE(result.stop);

  const std::vector<uint8_t> bytes = FileBytes(KeyPath(kNoKey));
  // Block 0 holds the file header, so 4 tree nodes make a file of 5 blocks.
  ASSERT_EQ(bytes.size(), 5u * kNodeSize);
  KeyHeader h;
  h.Decode(bytes.data());
  EXPECT_EQ(h.root, 1u);
  EXPECT_EQ(h.entries, 50u);
  EXPECT_EQ(h.nodes, 4u);
  EXPECT_EQ(h.last_leaf, 4u);
  EXPECT_EQ(h.height, 2);
  EXPECT_EQ(h.fan_out, 24);
  EXPECT_EQ(h.flags, 0x30);
  EXPECT_EQ(h.components, 2);
  EXPECT_EQ(h.entry_length, 20);
  EXPECT_EQ(h.first_record, 1u);
  EXPECT_EQ(h.last_record, 50u);

  auto node = [&](uint32_t n) {
    // The Node is made for this key's 20-byte entries before the raw block is copied into it.
    Node out(20);
    std::copy_n(bytes.begin() + n * kNodeSize, kNodeSize, out.bytes());
    return out;
  };
  const Node root = node(1);
  ASSERT_EQ(root.count(), 3);
  EXPECT_EQ(root.right(), 0u);
  EXPECT_EQ(root.left(), 0u);
  EXPECT_EQ(root.parent(), 0u);
  const int counts[] = {24, 24, 2};
  for (int i = 0; i < 3; ++i) {
    const uint32_t n = 2 + i;
    const Node leaf = node(n);
    SCOPED_TRACE(n);
    EXPECT_EQ(root.pointer(i), n);
    ASSERT_EQ(leaf.count(), counts[i]);
    EXPECT_EQ(leaf.left(), i == 0 ? 0u : n - 1);
    EXPECT_EQ(leaf.right(), i == 2 ? 0u : n + 1);
    EXPECT_EQ(leaf.parent(), 1u);
    // Each root key is the highest key of the leaf it points to.
    EXPECT_TRUE(std::equal(root.key(i), root.key(i) + 16, leaf.last_key()));
  }
  ExpectKeyAgrees(kNoKey);
}

TEST_F(KeyRebuildTest, EmptyFileGivesAHeaderAndOneZeroNode) {
  // -1 asks for every key. With no records, each key file is just a header equal to a freshly
  // formatted one plus one node of zeros, 1024 bytes, and every byte past the 35 header bytes is
  // 0.
  ASSERT_EQ(RebuildKeys(fcb_.get(), -1).code, 0);
  for (int key : {kNoKey, kNameKey, kDateKey, kNoUniqueKey}) {
    const std::vector<uint8_t> bytes = FileBytes(KeyPath(key));
    ASSERT_EQ(bytes.size(), 1024u) << key;
    KeyHeader h;
    h.Decode(bytes.data());
    const KeyHeader fresh = KeyHeader::New(
        static_cast<int>(decl_.keys[key].length()), decl_.keys[key].flags,
        static_cast<int>(decl_.keys[key].components.size()));
    EXPECT_EQ(h, fresh) << key;
    EXPECT_TRUE(std::all_of(bytes.begin() + 35, bytes.end(),
                            [](uint8_t b) { return b == 0; }));
  }
  // BUILD of a file leaves its indexes alone.
  EXPECT_FALSE(platform::DosFileExists(KeyPath(kNameIndex)));
}

TEST_F(KeyRebuildTest, RebuiltKeysPassTheCheckAndAgreeWithTheRecords) {
  AddRandomParts(2000, 7);
  // Deletes records 3, 10, ... 1998, 286 in all, so Expected must skip those slots.
  for (uint32_t r = 3; r <= 2000; r += 7) Delete(r);
  const RebuildResult result = RebuildKeys(fcb_.get(), -1);
  // NAME_KEY is case-sensitive and unique: no duplicates.  NO_UNIQ has them.
  EXPECT_EQ(result.code, kCreatesDuplicateKey);
  EXPECT_FALSE(result.stop);
  for (int key : {kNoKey, kNameKey, kDateKey, kNoUniqueKey}) {
    ExpectKeyAgrees(key);
  }
  // The spill file beside the data file is gone once the rebuild returns.
  EXPECT_FALSE(platform::DosFileExists(ReplaceExtension(path_, ".KTP")));
}

TEST_F(KeyRebuildTest, IndexIsBuiltOnlyWhenAskedFor) {
  AddRandomParts(100, 3);
  // Passing the index's own key number builds it, though a -1 build leaves indexes out.
  ASSERT_EQ(RebuildKeys(fcb_.get(), kNameIndex).code, 0);
  const KeyHeader h = [&] {
    KeyHeader out;
    out.Decode(FileBytes(KeyPath(kNameIndex)).data());
    return out;
  }();
  EXPECT_EQ(h.flags, 0x31);
  ExpectKeyAgrees(kNameIndex);
}

TEST_F(KeyRebuildTest, SpilledRunsGiveTheSameFileAsTheInMemorySort) {
  AddRandomParts(3000, 11);
  for (uint32_t r = 5; r <= 3000; r += 11) Delete(r);
  // The first build uses the default sort area; its key files are kept as the reference.
  ASSERT_EQ(RebuildKeys(fcb_.get(), -1).code, kCreatesDuplicateKey);
  std::vector<std::vector<uint8_t>> in_memory;
  for (int key = 0; key < 5; ++key) {
    if (key != kNameIndex) in_memory.push_back(FileBytes(KeyPath(key)));
  }

  RebuildOptions tiny;
  tiny.sort_area_bytes = 50 * (20 + 16);  // about 50 entries per run
  bool spilled = true;
  // The check runs only on calls where read equals count. Each such call must find that key's
  // spill file present, or spilled turns false.
  tiny.progress = [&](int key, uint32_t read, uint32_t count) {
    if (read == count) {
      spilled = spilled &&
                platform::DosFileExists(ReplaceExtension(KeyPath(key), ".KTP"));
    }
  };
  ASSERT_EQ(RebuildKeys(fcb_.get(), -1, {}, tiny).code, kCreatesDuplicateKey);
  EXPECT_TRUE(spilled);
  size_t i = 0;
  for (int key = 0; key < 5; ++key) {
    if (key == kNameIndex) continue;
    // Spilled runs must give key files identical, byte for byte, to those of the in-memory sort.
    EXPECT_EQ(FileBytes(KeyPath(key)), in_memory[i++]) << key;
  }
  EXPECT_FALSE(platform::DosFileExists(ReplaceExtension(path_, ".KTP")));
}

TEST_F(KeyRebuildTest, DuplicatesOfAUniqueKeyAreListed) {
  for (int i = 1; i <= 20; ++i) {
    // Records 12 and 15 share the NAME value SAME, so the unique NAME_KEY lists exactly those two.
    const std::string name =
        (i == 12 || i == 15) ? "SAME" : "U" + std::to_string(i);
    Add({"N" + std::to_string(i), 80000, name});
  }
  const RebuildResult result = RebuildKeys(fcb_.get(), kNameKey);
  EXPECT_EQ(result.code, kCreatesDuplicateKey);
  EXPECT_FALSE(result.stop);
  const std::string listing = ReplaceExtension(path_, ".BLD");
  EXPECT_EQ(result.listing_path, listing);
  // The listing holds a heading line and the key file's path, then, for each duplicated value, a
  // blank line and one RECORD NUMBER line per record; every line ends in CRLF.
  EXPECT_EQ(FileText(listing),
            "The Following record numbers are duplicates for:\r\n" +
                KeyPath(kNameKey) +
                "\r\n"
                "\r\nRECORD NUMBER: 12\r\n"
                "RECORD NUMBER: 15\r\n");
  ExpectKeyAgrees(kNameKey);  // built all the same, both entries in it
}

TEST_F(KeyRebuildTest, ListingHasAGroupPerValueAndAHeadingPerKeyFile) {
  Add({"A", 1, "P"});  // 1
  Add({"B", 2, "Q"});  // 2
  Add({"a", 3, "P"});  // 3: NO_UNIQ ignores case, NAME_KEY does not
  Add({"C", 4, "R"});  // 4
  Add({"B", 5, "P"});  // 5
  Add({"b", 6, "R"});  // 6
  // With record 2 gone, NAME_KEY sees P in 1, 3, 5 and R in 4, 6. NO_UNIQ sees A/a in 1, 3 and B/b
  // in 5, 6, while C in 4 stands alone. NO_KEY also repeats values but is not unique, so it is not
  // listed.
  Delete(2);
  const RebuildResult result = RebuildKeys(fcb_.get(), -1);
  EXPECT_EQ(result.code, kCreatesDuplicateKey);
  // Keys appear in declaration order and groups in value order, with a blank line before each
  // heading after the first.
  EXPECT_EQ(FileText(ReplaceExtension(path_, ".BLD")),
            "The Following record numbers are duplicates for:\r\n" +
                KeyPath(kNameKey) +
                "\r\n"
                "\r\nRECORD NUMBER: 1\r\n"
                "RECORD NUMBER: 3\r\n"
                "RECORD NUMBER: 5\r\n"
                "\r\nRECORD NUMBER: 4\r\n"
                "RECORD NUMBER: 6\r\n"
                "\r\nThe Following record numbers are duplicates for:\r\n" +
                KeyPath(kNoUniqueKey) +
                "\r\n"
                "\r\nRECORD NUMBER: 1\r\n"
                "RECORD NUMBER: 3\r\n"
                "\r\nRECORD NUMBER: 5\r\n"
                "RECORD NUMBER: 6\r\n");
}

TEST_F(KeyRebuildTest, BuildWithoutDuplicatesLeavesAnOlderListingAlone) {
  const std::string listing = ReplaceExtension(path_, ".BLD");
  std::ofstream(listing) << "old";
  Add({"A", 1, "P"});
  const RebuildResult result = RebuildKeys(fcb_.get(), -1);
  EXPECT_EQ(result.code, 0);
  // Without duplicates, no listing path is reported and the older .BLD is neither rewritten nor
  // removed.
  EXPECT_EQ(result.listing_path, "");
  EXPECT_EQ(FileText(listing), "old");
}

TEST_F(KeyRebuildTest, DamagedAndMissingKeyFilesAreRepaired) {
  AddRandomParts(800, 5);
  ASSERT_EQ(RebuildKeys(fcb_.get(), -1).code, kCreatesDuplicateKey);
  {
    // Flip bytes inside node 2 and cut another key file to its header.
    std::fstream f(KeyPath(kNoKey),
                   std::ios::in | std::ios::out | std::ios::binary);
    // Offset 20 into node 2 of NO_KEY; those four bytes become 0xFF.
    f.seekp(2 * kNodeSize + 20);
    f.write("\xff\xff\xff\xff", 4);
  }
  // DATE_KEY keeps only its 35 header bytes, and NAME_KEY is removed outright.
  std::filesystem::resize_file(KeyPath(kDateKey), 35);
  std::filesystem::remove(KeyPath(kNameKey));
  {
    KeyFile file;
    int rc = file.Open(KeyPath(kNoKey), platform::kModeExclusive,
                       decl_.keys[kNoKey]);
    // The damaged file may already fail to open; if it opens, the tree check must fail.
    if (rc == 0) {
      EXPECT_FALSE(CheckKeyTree(&file.tree()).ok());
    }
    KeyFile date;
    EXPECT_NE(date.Open(KeyPath(kDateKey), platform::kModeExclusive,
                        decl_.keys[kDateKey]),
              0);
  }
  // One rebuild repairs all three files.
  ASSERT_EQ(RebuildKeys(fcb_.get(), -1).code, kCreatesDuplicateKey);
  for (int key : {kNoKey, kNameKey, kDateKey, kNoUniqueKey}) {
    ExpectKeyAgrees(key);
  }
}

TEST_F(KeyRebuildTest, HooksCloseAndReopenEachKeyAndAFailedReopenStops) {
  Add({"A", 1, "P"});
  std::vector<std::string> calls;
  RebuildHooks hooks;
  hooks.close_key = [&](int key) {
    calls.push_back("close " + std::to_string(key));
  };
  hooks.reopen_key = [&](int key) {
    calls.push_back("open " + std::to_string(key));
    // A non-zero return from reopen_key for DATE_KEY ends the rebuild. No call is made for
    // NO_UNIQ, and that value becomes the result code.
    return key == kDateKey ? 38 : 0;
  };
  const RebuildResult result = RebuildKeys(fcb_.get(), -1, hooks);
  // Each key is closed before and reopened after its rebuild, in key order; the index is not
  // touched in a -1 build.
  EXPECT_EQ(calls, (std::vector<std::string>{"close 0", "open 0", "close 1",
                                             "open 1", "close 2", "open 2"}));
  EXPECT_EQ(result.code, 38);
  EXPECT_TRUE(result.stop);
  EXPECT_EQ(result.name, KeyPath(kDateKey));
}

TEST_F(KeyRebuildTest, ShortDataFileIsReportedAndNothingIsLeftBehind) {
  AddRandomParts(10, 1);
  // Cuts the data file to the offset RecordOffset gives for record 10, shorter than the header's
  // record count needs.
  std::filesystem::resize_file(
      path_, RecordOffset(fcb_->first_record_offset, fcb_->record_length, 10));
  const RebuildResult result = RebuildKeys(fcb_.get(), kNoKey);
  EXPECT_EQ(result.code, kInvalidDataFile);
  EXPECT_TRUE(result.stop);
  EXPECT_EQ(result.name, KeyPath(kNoKey));
  // Even when the rebuild stops, the spill file is removed.
  EXPECT_FALSE(platform::DosFileExists(ReplaceExtension(path_, ".KTP")));
}

TEST_F(KeyRebuildTest, RecordBufferIsKeptAndNoRecordIsCurrent) {
  AddRandomParts(30, 2);
  ASSERT_EQ(ReadRecord(fcb_.get(), 4), 0);
  // Marks record 4 as current before the rebuild. The rebuild reads every record, yet the buffer
  // must come back unchanged and the present flag cleared.
  fcb_->state |= kStateRecordPresent;
  const std::vector<uint8_t> before = fcb_->record_buffer;
  RebuildKeys(fcb_.get(), -1);
  EXPECT_EQ(fcb_->record_buffer, before);
  EXPECT_EQ(fcb_->state & kStateRecordPresent, 0);
}

// A link planted under a key file's name is never written through: the
// rebuild of that key stops with 5 naming the key file, the link's target
// (an existing file, or a name where nothing exists yet) stays as it was,
// and neither the spill file nor the listing can be redirected either.
TEST_F(KeyRebuildTest, LinkUnderAKeyFileNameIsRefusedAndItsTargetKept) {
  AddRandomParts(40, 4);
  const std::string victim = dir_ + "/victim.txt";
  std::ofstream(victim) << "precious";
  const std::string missing = dir_ + "/made.txt";
  for (const std::string& target : {victim, missing}) {
    SCOPED_TRACE(target);
    std::filesystem::remove(KeyPath(kNameKey));
    std::filesystem::create_symlink(target, KeyPath(kNameKey));
    const RebuildResult result = RebuildKeys(fcb_.get(), -1);
    // The rebuild stops at the linked key file with code 5, and the link itself is left in place.
    EXPECT_EQ(result.code, 5);
    EXPECT_TRUE(result.stop);
    EXPECT_EQ(result.name, KeyPath(kNameKey));
    EXPECT_EQ(FileText(victim), "precious");
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_TRUE(std::filesystem::is_symlink(KeyPath(kNameKey)));
  }
  for (const char* extension : {".KTP", ".BLD"}) {
    SCOPED_TRACE(extension);
    // NAME_KEY's link is removed so its file is rebuilt normally; the link now sits under the
    // spill or listing name.
    std::filesystem::remove(KeyPath(kNameKey));
    const std::string planted = ReplaceExtension(path_, extension);
    std::filesystem::create_symlink(victim, planted);
    RebuildOptions small;
    small.sort_area_bytes = 64;  // spills at once
    // Two identical parts give NAME_KEY and NO_UNIQ duplicates, so a listing would be written. The
    // Adds accumulate, so the second pass has four such parts.
    Add({"DUP", 1, "SAME"});
    Add({"DUP", 1, "SAME"});
    const RebuildResult result = RebuildKeys(fcb_.get(), -1, {}, small);
    EXPECT_TRUE(result.stop);
    EXPECT_EQ(result.code, 5);
    EXPECT_EQ(FileText(victim), "precious");
    // Removed so the next extension starts without the previous link.
    std::filesystem::remove(planted);
  }
}

TEST_F(KeyRebuildTest, KeyOutsideTheDeclarationIsRefused) {
  // Key numbers run 0 to 4 for the five declared keys. 5 is one past the end, so the call gives 47
  // with stop set.
  const RebuildResult result = RebuildKeys(fcb_.get(), 5);
  EXPECT_EQ(result.code, 47);
  EXPECT_TRUE(result.stop);
}

}  // namespace
}  // namespace taldo::files
