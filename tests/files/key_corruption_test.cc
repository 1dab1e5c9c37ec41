// Damaged key trees: every operation ends with an error code (or a sound
// answer), never with a crash, an out-of-range read or an endless walk, and
// the checker names the damage.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/core/byte_order.h"
#include "runtime/files/key_check.h"
#include "runtime/files/key_tree.h"

namespace taldo::files {
namespace {

// Writes v most significant byte first, so the byte order of keys follows numeric order; K(250) is
// 00 00 00 FA.
std::vector<uint8_t> K(uint32_t v) {
  return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

// 60 entries with fan-out 4: height 3, leaves 1.. by ascending appends.
class DamagedTree {
 public:
  // Inserts keys 10, 20, ... 600 with records 1 to 60 in ascending order. It then asserts that the
  // undamaged tree passes the checker with height 3, so every damage case starts from the same
  // known shape.
  DamagedTree() {
    EXPECT_EQ(tree.Format(4, 0x10, 1, 4), 0);
    for (uint32_t k = 1; k <= 60; ++k) {
      EXPECT_EQ(tree.Insert(K(k * 10).data(), k), 0);
    }
    EXPECT_TRUE(CheckKeyTree(&tree).ok());
    EXPECT_EQ(tree.header().height, 3);
  }
  // Returns a raw pointer into node n's block in the memory store. Writes through it bypass the
  // tree, which is how each case plants its damage.
  uint8_t* Node(uint32_t n) { return store.block(n); }
  // A leaf in the middle of the leaf level, and an interior node above it.
  static constexpr uint32_t kLeaf = 4;

  // Declared before tree so it is constructed first; tree is built with its address.
  MemoryNodeStore store;
  KeyTree tree{&store};
};

// A named way to damage a freshly built tree; apply writes directly into the store's bytes.
struct Damage {
  const char* what;
  void (*apply)(DamagedTree*);
};

// The node offsets used here follow one layout. Byte 0 is the entry count, bytes 1, 5 and 9 hold
// the right, left and parent links, and entries start at byte 13, 8 bytes each for these 4-byte
// keys. In the header block, the 4 bytes at offset 4 hold the entry count.
const Damage kDamages[] = {
    {"right link beyond the node count",
     [](DamagedTree* t) {
       core::PutU32(t->Node(DamagedTree::kLeaf) + 1, 999);
     }},
    {"right link back to the first leaf (a cycle)",
     [](DamagedTree* t) { core::PutU32(t->Node(DamagedTree::kLeaf) + 1, 1); }},
    {"left link to itself",
     [](DamagedTree* t) {
       core::PutU32(t->Node(DamagedTree::kLeaf) + 5, DamagedTree::kLeaf);
     }},
    {"count above the fan-out",
     [](DamagedTree* t) { t->Node(DamagedTree::kLeaf)[0] = 200; }},
    {"child pointer 0 in the root",
     [](DamagedTree* t) {
       core::PutU32(t->Node(t->tree.header().root) + 13, 0);
     }},
    {"child pointer beyond the node count in the root",
     [](DamagedTree* t) {
       core::PutU32(t->Node(t->tree.header().root) + 13 + 8, 5000);
     }},
    {"zeroed interior node",
     [](DamagedTree* t) {
       // Finds the leaf's parent through the leaf's parent link and zeroes that whole block.
       const uint32_t parent = core::GetU32(t->Node(DamagedTree::kLeaf) + 9);
       std::fill(t->Node(parent), t->Node(parent) + kNodeSize, 0);
     }},
    {"leaf entries out of order",
     [](DamagedTree* t) {
       uint8_t* leaf = t->Node(DamagedTree::kLeaf);
       // Swaps the leaf's first two 8-byte entries, so its keys descend.
       std::swap_ranges(leaf + 13, leaf + 21, leaf + 21);
     }},
    {"parent link wrong",
     [](DamagedTree* t) {
       core::PutU32(t->Node(DamagedTree::kLeaf) + 9, DamagedTree::kLeaf + 1);
     }},
    {"file cut after node 10",
     [](DamagedTree* t) { t->store.image().resize(11 * kNodeSize); }},
    {"header counts more entries than the leaves hold",
     [](DamagedTree* t) { core::PutU32(t->store.image().data() + 4, 500); }},
};

// Only success, kKeyErrorInvalid and kKeyErrorRebuild count as acceptable; any other code fails
// the test.
bool IsErrorOrOk(int rc) {
  return rc == 0 || rc == kKeyErrorInvalid || rc == kKeyErrorRebuild;
}

TEST(KeyCorruptionTest, DamagedNodesGiveErrorCodesNeverACrash) {
  for (const Damage& d : kDamages) {
    SCOPED_TRACE(d.what);
    DamagedTree t;
    d.apply(&t);
    // Refresh rereads the header, and some damage, such as a truncated file, may already be caught
    // here. In that case there is no loaded tree to probe further.
    const int refreshed = t.tree.Refresh();
    ASSERT_TRUE(IsErrorOrOk(refreshed));
    if (refreshed != 0) continue;

    const KeyCheckResult check = CheckKeyTree(&t.tree);
    // Every damage that gets past Refresh must be visible to the checker.
    EXPECT_FALSE(check.ok());

    // Walks and searches end with an answer or an error.
    KeyPosition at;
    // Asking for the last ordinal, and for a record number no entry has, forces walks across the
    // whole leaf level, the path that a bad link or a cycle disturbs.
    int rc = t.tree.EntryAtOrdinal(t.tree.header().entries, &at);
    EXPECT_TRUE(IsErrorOrOk(rc)) << rc;
    uint32_t ordinal = 0;
    rc = t.tree.OrdinalOfRecord(999999, &ordinal);
    EXPECT_TRUE(IsErrorOrOk(rc)) << rc;
    for (uint32_t v : {5u, 255u, 401u, 9999u}) {
      // Searches for values below, between and above the stored keys (10 to 600), each with record
      // 7.
      rc = t.tree.Search(K(v).data(), 7, &at);
      EXPECT_TRUE(IsErrorOrOk(rc)) << rc;
    }
    KeyTraversal walk;
    if (t.tree.FirstEntry(&at) == 0 && at.record != 0 &&
        t.tree.LoadTraversal(at, &walk) == 0) {
      bool moved = true;
      // The step cap keeps the test itself from looping if NextEntry kept reporting movement round
      // a cycle; 1000 is far above the 60 entries.
      for (int steps = 0; moved && steps < 1000; ++steps) {
        rc = t.tree.NextEntry(&walk, &moved);
        ASSERT_TRUE(IsErrorOrOk(rc)) << rc;
      }
    }

    // Updates end with an error or leave a tree the checker can read.
    for (uint32_t v : {255u, 401u, 9999u}) {
      EXPECT_TRUE(IsErrorOrOk(t.tree.Insert(K(v).data(), 1000 + v)));
    }
    for (uint32_t k : {25u, 26u, 40u, 60u}) {
      EXPECT_TRUE(IsErrorOrOk(t.tree.Delete(K(k * 10).data(), k)));
    }
    // The result is ignored: this call only shows that the checker returns on whatever state the
    // updates left.
    CheckKeyTree(&t.tree);
  }
}

// Each case alters bytes that a consistent tree leaves zero or absent. It first confirms that
// Refresh still accepts the file, then checks that Describe contains the expected problem text.
TEST(KeyCorruptionTest, CheckerReportsBytesTheWritersNeverLeave) {
  struct Case {
    const char* what;
    void (*apply)(DamagedTree*);
    const char* expected;  // part of a problem line
  };
  const Case cases[] = {
      {"header byte 24", [](DamagedTree* t) { t->store.image()[24] = 1; },
       "header byte 24"},
      {"header byte 35", [](DamagedTree* t) { t->store.image()[35] = 1; },
       "header: bytes after byte 34"},
      {"header byte 511", [](DamagedTree* t) { t->store.image()[511] = 7; },
       "header: bytes after byte 34"},
      {"byte after a leaf's last entry",
       [](DamagedTree* t) {
         uint8_t* leaf = t->Node(DamagedTree::kLeaf);
         // leaf[0] is the entry count, so 13 + count * 8 is the first byte past the last 8-byte
         // entry.
         leaf[13 + leaf[0] * 8] = 1;
       },
       "bytes after the last entry"},
      {"last byte of the root",
       [](DamagedTree* t) { t->Node(t->tree.header().root)[511] = 1; },
       "bytes after the last entry"},
      {"non-zero block past the node count",
       [](DamagedTree* t) {
         std::vector<uint8_t>& image = t->store.image();
         // Adds two zero blocks, then marks a byte near the end of the last one.
         image.resize(image.size() + 2 * 512, 0);
         image[image.size() - 3] = 9;
       },
       "past the node count is not zero-filled"},
      {"file ends inside a block",
       [](DamagedTree* t) { t->store.image().push_back(0); },
       "file ends inside block"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DamagedTree t;
    c.apply(&t);
    ASSERT_EQ(t.tree.Refresh(), 0);
    const KeyCheckResult check = CheckKeyTree(&t.tree);
    EXPECT_NE(check.Describe().find(c.expected), std::string::npos)
        << check.Describe();
  }
  // A block past the node count that is all zeros is no problem.
  DamagedTree t;
  // Adds one extra all-zero block, which the checker must accept.
  t.store.image().resize(t.store.image().size() + 512, 0);
  EXPECT_TRUE(CheckKeyTree(&t.tree).ok()) << CheckKeyTree(&t.tree).Describe();
}

TEST(KeyCorruptionTest, CheckerWalksOnlyTheNodesTheFileHolds) {
  // A node count of 0x7FFFFFFF would have the checker look at two thousand
  // million nodes; the file holds a few dozen, and only those are walked.
  DamagedTree t;
  // Counts the blocks the file holds, minus the header block. It is computed before the count is
  // altered, so the expected message names what the file really holds.
  const uint32_t held = static_cast<uint32_t>(t.store.image().size() / 512 - 1);
  core::PutU32(t.store.image().data() + 8, 0x7FFFFFFF);
  ASSERT_EQ(t.tree.Refresh(), 0);
  const KeyCheckResult check = CheckKeyTree(&t.tree);
  EXPECT_NE(check.Describe().find("header counts 2147483647 nodes, the file "
                                  "holds " +
                                  std::to_string(held)),
            std::string::npos)
      << check.Describe();
  // Even with the inflated node count, the walk still finds all 60 entries.
  EXPECT_EQ(check.entries, 60u);
}

TEST(KeyCorruptionTest, CountAboveFanOutIsInvalidKeyFile) {
  DamagedTree t;
  // GetNode must refuse a node whose count exceeds the fan-out, node number 0, and a number past
  // the header's node count. PutNode must refuse the same out-of-range number.
  t.Node(DamagedTree::kLeaf)[0] = 5;  // fan-out is 4
  Node node;
  EXPECT_EQ(t.tree.GetNode(DamagedTree::kLeaf, &node), kKeyErrorInvalid);
  EXPECT_EQ(t.tree.GetNode(0, &node), kKeyErrorInvalid);
  EXPECT_EQ(t.tree.GetNode(t.tree.header().nodes + 1, &node), kKeyErrorInvalid);
  EXPECT_EQ(t.tree.PutNode(t.tree.header().nodes + 1, node), kKeyErrorInvalid);
}

TEST(KeyCorruptionTest, LinkCycleEndsTheWalkWithInvalidKeyFile) {
  DamagedTree t;
  core::PutU32(t.Node(DamagedTree::kLeaf) + 1, 1);  // back to the first leaf
  uint32_t ordinal = 0;
  // No entry has record 999999, so the search walks the whole leaf chain and meets the link back
  // to leaf 1; it must stop with kKeyErrorInvalid.
  EXPECT_EQ(t.tree.OrdinalOfRecord(999999, &ordinal), kKeyErrorInvalid);
}

TEST(KeyCorruptionTest, EntryThatIsNotThereMustBeRebuilt) {
  DamagedTree t;
  // Key 10 is stored with record 1, so record 2 does not match, and 15 is not a stored key at all.
  // Both deletes report that a rebuild is needed and leave the count and the tree intact.
  EXPECT_EQ(t.tree.Delete(K(10).data(), 2), kKeyErrorRebuild);
  EXPECT_EQ(t.tree.Delete(K(15).data(), 1), kKeyErrorRebuild);
  EXPECT_EQ(t.tree.header().entries, 60u);
  EXPECT_TRUE(CheckKeyTree(&t.tree).ok());
}

// Copies the header block so the test can show that the failed insertion wrote none of it.
TEST(KeyCorruptionTest, FailedInsertionKeepsTheHeaderUnwritten) {
  DamagedTree t;
  const std::vector<uint8_t> header(t.store.image().begin(),
                                    t.store.image().begin() + kKeyHeaderSize);
  // The last leaf's parent link points at a leaf: appending cannot find it.
  const uint32_t last = t.tree.header().last_leaf;
  // Node 1 is a leaf in this tree, so the last leaf's parent link now leads to a leaf instead of
  // an interior node.
  core::PutU32(t.Node(last) + 9, 1);
  ASSERT_EQ(t.tree.Refresh(), 0);
  // K(9999) is above every stored key, so its insertion goes to the last leaf.
  EXPECT_EQ(t.tree.Insert(K(9999).data(), 99), kKeyErrorInvalid);
  EXPECT_EQ(std::vector<uint8_t>(t.store.image().begin(),
                                 t.store.image().begin() + kKeyHeaderSize),
            header);
  EXPECT_EQ(t.tree.header().entries, 60u);
}

}  // namespace
}  // namespace taldo::files
