// Insertion, search and walks on small trees in memory, shown on small
// fan-outs and on the case file's CAS:CASE_NO_KEY (fan-out 24).
#include "runtime/files/key_tree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/byte_order.h"
#include "runtime/files/key_build.h"
#include "runtime/files/key_check.h"
#include "runtime/files/key_file.h"

namespace taldo::files {
namespace {

// A 4-byte key holding v most significant first, so keys sort as numbers.
std::vector<uint8_t> K(uint32_t v) {
  // Putting the most significant byte first makes byte comparison match numeric order; for
  // example, 256 is 00 00 01 00 and sorts above 255, which is 00 00 00 FF.
  return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

class SmallTree {
 public:
  explicit SmallTree(int fan_out) {
    // A 4-byte key with flags 0x10 and one component. Small fan-outs make leaves fill and split
    // after a few entries.
    EXPECT_EQ(tree.Format(4, 0x10, 1, fan_out), 0);
  }
  void Add(uint32_t key, uint32_t record) {
    ASSERT_EQ(tree.Insert(K(key).data(), record), 0) << "key " << key;
  }
  void Remove(uint32_t key, uint32_t record) {
    ASSERT_EQ(tree.Delete(K(key).data(), record), 0) << "key " << key;
  }
  Node Get(uint32_t n) {
    Node node;
    EXPECT_EQ(tree.GetNode(n, &node), 0) << "node " << n;
    return node;
  }
  // Record numbers of node n's entries (pointers in interior nodes).
  std::vector<uint32_t> Pointers(uint32_t n) {
    const Node node = Get(n);
    std::vector<uint32_t> out;
    for (int i = 0; i < node.count(); ++i) out.push_back(node.pointer(i));
    return out;
  }
  uint32_t KeyOf(const Node& node, int i) {
    // Reverses K, reassembling the four bytes of entry i into the number.
    return (uint32_t{node.key(i)[0]} << 24) | (uint32_t{node.key(i)[1]} << 16) |
           (uint32_t{node.key(i)[2]} << 8) | node.key(i)[3];
  }
  void ExpectSound() {
    const KeyCheckResult r = CheckKeyTree(&tree);
    EXPECT_TRUE(r.ok()) << r.Describe();
  }

  // Declared before tree, so the store exists when tree is constructed with a pointer to it.
  MemoryNodeStore store;
  KeyTree tree{&store};
};

// CAS:CASE_NO_KEY: CAS:CASE_NO (STRING 12 at 0), CAS:DATE (LONG at 40).
KeyDeclaration CaseNoKey() {
  KeyDeclaration key;
  key.name = "CAS:CASE_NO_KEY";
  key.flags = 0x30;
  // The 12-byte and 4-byte components make the 16-byte key length that CaseNoTree formats for.
  key.components.push_back({kTypeString, ValueKind::kString, 1, 0, 12});
  key.components.push_back({kTypeLong, ValueKind::kLong, 5, 40, 4});
  return key;
}

std::vector<uint8_t> CaseRecord(int case_no, int32_t date) {
  // 62 blank bytes, with the case number as text at 0 and the date at 40. For example, CV-0010
  // fills 7 bytes and the rest of the 12 stay spaces.
  std::vector<uint8_t> record(62, ' ');
  char text[16];
  std::snprintf(text, sizeof text, "CV-%04d", case_no);
  std::memcpy(record.data(), text, std::strlen(text));
  core::PutI32(record.data() + 40, date);
  return record;
}

class CaseNoTree {
 public:
  // The tests on this tree rely on FanOutFor(16) giving 24: a leaf takes 24 entries before the
  // 25th needs a new one.
  CaseNoTree() { EXPECT_EQ(tree.Format(16, 0x30, 2, FanOutFor(16)), 0); }
  void Add(int case_no, uint32_t record) {
    const std::vector<uint8_t> r = CaseRecord(case_no, 70000);
    // AddKeyEntry builds the key from the record itself, so tests pass records rather than key
    // bytes.
    ASSERT_EQ(AddKeyEntry(&tree, key, r.data(), record), 0);
  }
  std::vector<uint8_t> Value(int case_no) {
    // The key bytes a record with this case number should produce, for comparing with node keys.
    return BuildKey(key, CaseRecord(case_no, 70000).data());
  }

  KeyDeclaration key = CaseNoKey();
  MemoryNodeStore store;
  KeyTree tree{&store};
};

TEST(KeyInsertTest, InsertingIntoAnEmptyKeyMakesTheEntryFirstAndLast) {
  SmallTree t(4);
  t.Add(50, 7);
  const KeyHeader& h = t.tree.header();
  EXPECT_EQ(h.entries, 1u);
  EXPECT_EQ(h.nodes, 1u);
  EXPECT_EQ(h.height, 1);
  EXPECT_EQ(h.first_record, 7u);
  EXPECT_EQ(h.last_record, 7u);
  t.ExpectSound();
}

TEST(KeyInsertTest, TwentyFiveAscendingAppendsFillLeafOneAndStartLeafTwo) {
  CaseNoTree t;
  // Ascending appends fill leaf 1 with 24 entries. The 25th starts leaf 2 and a new root, node 3,
  // above both.
  for (int i = 1; i <= 25; ++i) t.Add(i, static_cast<uint32_t>(i));
  const KeyHeader& h = t.tree.header();
  EXPECT_EQ(h.root, 3u);
  EXPECT_EQ(h.height, 2);
  EXPECT_EQ(h.nodes, 3u);
  EXPECT_EQ(h.last_leaf, 2u);
  EXPECT_EQ(h.entries, 25u);
  EXPECT_EQ(h.first_record, 1u);
  EXPECT_EQ(h.last_record, 25u);
  Node leaf1, leaf2, root;
  ASSERT_EQ(t.tree.GetNode(1, &leaf1), 0);
  ASSERT_EQ(t.tree.GetNode(2, &leaf2), 0);
  ASSERT_EQ(t.tree.GetNode(3, &root), 0);
  EXPECT_EQ(leaf1.count(), 24);
  EXPECT_EQ(leaf2.count(), 1);
  EXPECT_EQ(leaf1.right(), 2u);
  EXPECT_EQ(leaf2.left(), 1u);
  EXPECT_EQ(leaf1.parent(), 3u);
  EXPECT_EQ(leaf2.parent(), 3u);
  ASSERT_EQ(root.count(), 2);
  EXPECT_EQ(root.pointer(0), 1u);
  // Each root key is the highest value in its leaf: case 24 for leaf 1 and case 25 for leaf 2.
  EXPECT_EQ(0, std::memcmp(root.key(0), t.Value(24).data(), 16));
  EXPECT_EQ(root.pointer(1), 2u);
  EXPECT_EQ(0, std::memcmp(root.key(1), t.Value(25).data(), 16));
  // The root node on disk is what the root buffer holds.
  EXPECT_EQ(0, std::memcmp(t.store.block(3), root.bytes(), kNodeSize));
  EXPECT_TRUE(CheckKeyTree(&t.tree).ok());
}

TEST(KeyInsertTest, AscendingAppendsNeverSplit) {
  SmallTree t(3);
  // Each new highest value goes past the end of the last leaf, so a full last leaf gets a new
  // right neighbour instead of being split.
  for (uint32_t i = 1; i <= 40; ++i) t.Add(i * 10, i);
  t.ExpectSound();
  // Every leaf but the last is full.
  KeyTraversal walk;
  KeyPosition first;
  ASSERT_EQ(t.tree.FirstEntry(&first), 0);
  ASSERT_EQ(t.tree.LoadTraversal(first, &walk), 0);
  // Follows right links from the first leaf up to, but not including, the last leaf, which may be
  // partly full.
  for (uint32_t n = walk.node; n != t.tree.header().last_leaf;) {
    const Node node = t.Get(n);
    EXPECT_EQ(node.count(), 3) << "leaf " << n;
    n = node.right();
  }
}

// Leaves [10 30 40 .] and [50 60 70 80] under root 3 (fan-out 4).
void BuildLeftRoom(SmallTree* t) {
  // Ascending appends put 10 to 40 in leaf 1 and 50 to 80 in leaf 2 under root 3. Removing 20
  // gives leaf 1 a free slot.
  for (uint32_t k : {10, 20, 30, 40, 50, 60, 70, 80}) t->Add(k, k);
  t->Remove(20, 20);
  ASSERT_EQ(t->Pointers(1), (std::vector<uint32_t>{10, 30, 40}));
  ASSERT_EQ(t->Pointers(2), (std::vector<uint32_t>{50, 60, 70, 80}));
}

TEST(KeyInsertTest, FullLeafMovesItsFirstEntryIntoLeftNeighbourWithRoom) {
  SmallTree t(4);
  BuildLeftRoom(&t);
  // 65 belongs in full leaf 2. Leaf 2's first entry, 50, moves to the end of leaf 1, which has
  // room, so no node is added.
  t.Add(65, 65);
  EXPECT_EQ(t.tree.header().nodes, 3u);  // no split
  EXPECT_EQ(t.Pointers(1), (std::vector<uint32_t>{10, 30, 40, 50}));
  EXPECT_EQ(t.Pointers(2), (std::vector<uint32_t>{60, 65, 70, 80}));
  const Node root = t.Get(3);
  EXPECT_EQ(t.KeyOf(root, 0), 50u);  // leaf 1's new highest key
  t.ExpectSound();
}

TEST(KeyInsertTest, NewEntryBeforeAFullLeafGoesToTheEndOfLeftNeighbour) {
  SmallTree t(4);
  BuildLeftRoom(&t);
  // 45 sorts between the two leaves. It goes to the end of leaf 1, which has room, rather than
  // into full leaf 2.
  t.Add(45, 45);
  EXPECT_EQ(t.Pointers(1), (std::vector<uint32_t>{10, 30, 40, 45}));
  EXPECT_EQ(t.Pointers(2), (std::vector<uint32_t>{50, 60, 70, 80}));
  EXPECT_EQ(t.KeyOf(t.Get(3), 0), 45u);
  t.ExpectSound();
}

TEST(KeyInsertTest, FullLeafWithoutRoomLeftSplitsIntoANewLeftNode) {
  SmallTree t(4);
  // Leaf 1 fills with 10 to 40, and 50 opens leaf 2 under root 3. Leaf 1 has no left neighbour to
  // take an entry.
  for (uint32_t k : {10, 20, 30, 40, 50}) t.Add(k, k);
  t.Add(25, 25);
  // New node 4 takes the first half and the new entry; leaf 1 keeps the rest.
  EXPECT_EQ(t.tree.header().nodes, 4u);
  EXPECT_EQ(t.Pointers(4), (std::vector<uint32_t>{10, 20, 25}));
  EXPECT_EQ(t.Pointers(1), (std::vector<uint32_t>{30, 40}));
  const Node s = t.Get(4);
  EXPECT_EQ(s.left(), 0u);
  EXPECT_EQ(s.right(), 1u);
  EXPECT_EQ(t.Get(1).left(), 4u);
  // The root gains node 4 before leaf 1, keyed by node 4's highest value, 25.
  EXPECT_EQ(t.Pointers(3), (std::vector<uint32_t>{4, 1, 2}));
  EXPECT_EQ(t.KeyOf(t.Get(3), 0), 25u);
  EXPECT_EQ(t.tree.header().first_record, 10u);
  t.ExpectSound();
}

TEST(KeyInsertTest, SplitOfTheRootLeafGrowsTheTree) {
  SmallTree t(4);
  for (uint32_t k : {10, 20, 30, 40}) t.Add(k, k);
  // 5 goes into the full root leaf. The new node 2 takes 5, 10 and 20, leaf 1 keeps 30 and 40, and
  // node 3 becomes the new root over both.
  t.Add(5, 5);
  const KeyHeader& h = t.tree.header();
  EXPECT_EQ(h.height, 2);
  EXPECT_EQ(h.root, 3u);
  // Leaf 1 is still the rightmost leaf.
  EXPECT_EQ(h.last_leaf, 1u);
  EXPECT_EQ(h.first_record, 5u);
  EXPECT_EQ(t.Pointers(2), (std::vector<uint32_t>{5, 10, 20}));
  EXPECT_EQ(t.Pointers(1), (std::vector<uint32_t>{30, 40}));
  EXPECT_EQ(t.Pointers(3), (std::vector<uint32_t>{2, 1}));
  t.ExpectSound();
}

TEST(KeyInsertTest, InteriorSplitGivesTheNewNodeOneEntry) {
  SmallTree t(3);
  // Leaves filled by appends; the root (fan-out 3) is full after 9 entries.
  for (uint32_t k = 10; k <= 90; k += 10) t.Add(k, k);
  ASSERT_EQ(t.tree.header().height, 2);
  ASSERT_EQ(t.Get(t.tree.header().root).count(), 3);
  t.Add(15, 15);  // splits leaf 1 (no left neighbour), then the root
  const KeyHeader& h = t.tree.header();
  // The full root cannot take a pointer to the leaf the split adds, so it splits too, and a new
  // root lifts the height to 3.
  EXPECT_EQ(h.height, 3);
  const Node root = t.Get(h.root);
  ASSERT_EQ(root.count(), 2);
  const Node left = t.Get(root.pointer(0));
  EXPECT_EQ(left.count(), 1);  // only the new leaf's entry
  t.ExpectSound();
}

TEST(KeyInsertTest, RealKeySplitsAFullLeafAndThenMovesIntoTheNewNode) {
  CaseNoTree t;
  // Leaf 1 holds values 10 to 240 (records 1 to 24), and leaf 2 holds 250.
  for (int i = 1; i <= 25; ++i) t.Add(i * 10, static_cast<uint32_t>(i));
  t.Add(15, 100);  // into full leaf 1, which has no left neighbour: split
  Node s, n;
  ASSERT_EQ(t.tree.GetNode(4, &s), 0);
  ASSERT_EQ(t.tree.GetNode(1, &n), 0);
  // Node 4 takes the 12 lowest values, 10 to 120, plus 15, while leaf 1 keeps 130 to 240. 15 sits
  // second, after 10.
  EXPECT_EQ(s.count(), 13);  // 12 moved and the new entry
  EXPECT_EQ(n.count(), 12);
  EXPECT_EQ(s.pointer(1), 100u);
  // Refill leaf 1, then insert into it: its left neighbour 4 has room.
  for (int i = 0; i < 12; ++i)
    t.Add(131 + i / 2, static_cast<uint32_t>(200 + i));
  ASSERT_EQ(t.tree.GetNode(1, &n), 0);
  ASSERT_EQ(n.count(), 24);
  const uint32_t nodes = t.tree.header().nodes;
  // 235 also belongs in full leaf 1. Its left neighbour, node 4, has 13 entries, so one entry
  // moves there and the node count stays the same.
  t.Add(235, 300);
  EXPECT_EQ(t.tree.header().nodes, nodes);
  ASSERT_EQ(t.tree.GetNode(4, &s), 0);
  EXPECT_EQ(s.count(), 14);
  const KeyCheckResult r = CheckKeyTree(&t.tree);
  EXPECT_TRUE(r.ok()) << r.Describe();
}

TEST(KeySearchTest, EqualValuesAreOrderedByRecordNumber) {
  SmallTree t(3);
  // Five entries share value 100, with records 9, 4, 7, 2 and 8. They are added out of record
  // order into leaves of fan-out 3.
  for (uint32_t r : {9, 4, 7, 2, 8}) t.Add(100, r);
  t.Add(50, 1);
  t.Add(150, 3);
  KeyPosition at;
  // Record 0 finds the lowest record stored with the value.
  ASSERT_EQ(t.tree.Search(K(100).data(), 0, &at), 0);
  EXPECT_EQ(at.result, kSearchFound);
  EXPECT_EQ(at.record, 2u);  // the lowest record number with the value
  ASSERT_EQ(t.tree.Search(K(100).data(), 7, &at), 0);
  EXPECT_EQ(at.result, kSearchFound);
  EXPECT_EQ(at.record, 7u);
  // No entry pairs 100 with record 5, so the search lands on the next entry, record 7, and reports
  // it as greater.
  ASSERT_EQ(t.tree.Search(K(100).data(), 5, &at), 0);
  EXPECT_EQ(at.result, kSearchGreater);
  EXPECT_EQ(at.record, 7u);
  // 120 is absent, so the next entry is 150's, record 3.
  ASSERT_EQ(t.tree.Search(K(120).data(), 0, &at), 0);
  EXPECT_EQ(at.result, kSearchGreater);
  EXPECT_EQ(at.record, 3u);
  // 200 is past every value, so no record is given.
  ASSERT_EQ(t.tree.Search(K(200).data(), 0, &at), 0);
  EXPECT_EQ(at.result, kSearchPastEnd);
  EXPECT_EQ(at.record, 0u);
  bool exists = false;
  // Exists looks at the value alone, with no record number.
  ASSERT_EQ(t.tree.Exists(K(150).data(), &exists), 0);
  EXPECT_TRUE(exists);
  ASSERT_EQ(t.tree.Exists(K(151).data(), &exists), 0);
  EXPECT_FALSE(exists);
  // 151 is past the largest value, so this last lookup ends in the last leaf, where the hint is
  // left.
  EXPECT_EQ(t.tree.hint(), t.tree.header().last_leaf);
  t.ExpectSound();
}

TEST(KeySearchTest, OrdinalsCountEntriesInKeyOrder) {
  SmallTree t(3);
  // 7 and 20 share no factor, so (k*7) mod 20 gives each of 0 to 19 once. For example, record 20
  // holds 0 and comes first, and record 3 holds 1.
  for (uint32_t k = 1; k <= 20; ++k) t.Add((k * 7) % 20, k);  // shuffled
  KeyPosition at;
  uint32_t previous_key_order = 0;
  for (uint32_t n = 1; n <= 20; ++n) {
    ASSERT_EQ(t.tree.EntryAtOrdinal(n, &at), 0);
    ASSERT_NE(at.record, 0u) << n;
    // Recomputes the value from the record number, since record k was stored under (k*7) mod 20.
    const uint32_t key_value = (at.record * 7) % 20;
    EXPECT_LE(previous_key_order, key_value) << n;
    previous_key_order = key_value;
    uint32_t ordinal = 0;
    ASSERT_EQ(t.tree.OrdinalOfRecord(at.record, &ordinal), 0);
    EXPECT_EQ(ordinal, n);
  }
  // Ordinals outside 1 to 20 give record 0.
  ASSERT_EQ(t.tree.EntryAtOrdinal(0, &at), 0);
  EXPECT_EQ(at.record, 0u);
  ASSERT_EQ(t.tree.EntryAtOrdinal(21, &at), 0);
  EXPECT_EQ(at.record, 0u);
  uint32_t ordinal = 1;
  // A record that is not in the key gives ordinal 0.
  ASSERT_EQ(t.tree.OrdinalOfRecord(99, &ordinal), 0);
  EXPECT_EQ(ordinal, 0u);
}

TEST(KeySearchTest, NextAndPreviousWalkEveryEntryAcrossLeaves) {
  SmallTree t(3);
  // 17 ascending entries spread over six leaves of fan-out 3, so the walk crosses leaf links.
  for (uint32_t k = 1; k <= 17; ++k) t.Add(k, k);
  KeyPosition first;
  ASSERT_EQ(t.tree.FirstEntry(&first), 0);
  KeyTraversal walk;
  ASSERT_EQ(t.tree.LoadTraversal(first, &walk), 0);
  // key_position holds the record of the current entry, which here equals its value.
  std::vector<uint32_t> seen = {walk.key_position};
  bool moved = true;
  while (moved) {
    ASSERT_EQ(t.tree.NextEntry(&walk, &moved), 0);
    if (moved) seen.push_back(walk.key_position);
  }
  ASSERT_EQ(seen.size(), 17u);
  EXPECT_EQ(walk.key_position, 17u);  // unchanged at the end
  for (uint32_t k = 17; k > 1; --k) {
    ASSERT_EQ(t.tree.PreviousEntry(&walk, &moved), 0);
    ASSERT_TRUE(moved);
    EXPECT_EQ(walk.key_position, k - 1);
  }
  // Before the first entry, PreviousEntry reports no move.
  ASSERT_EQ(t.tree.PreviousEntry(&walk, &moved), 0);
  EXPECT_FALSE(moved);
  KeyPosition last;
  ASSERT_EQ(t.tree.LastEntry(&last), 0);
  EXPECT_EQ(last.record, 17u);
}

TEST(KeyInsertTest, BlankValuesAreEnteredOnlyWhenTheKeySaysSo) {
  KeyDeclaration skip = CaseNoKey();
  KeyDeclaration enter = CaseNoKey();
  // This key differs from skip only in its flags, and it is the one that takes the blank entry
  // below.
  enter.flags = 0x70;
  MemoryNodeStore s1, s2;
  KeyTree t1(&s1), t2(&s2);
  ASSERT_EQ(t1.Format(16, skip.flags, 2, 24), 0);
  ASSERT_EQ(t2.Format(16, enter.flags, 2, 24), 0);
  const std::vector<uint8_t> blank(62, ' ');
  std::vector<uint8_t> blank_date_zero = blank;
  // A blank case number and a zero date; skip leaves this record out.
  core::PutI32(blank_date_zero.data() + 40, 0);
  ASSERT_EQ(AddKeyEntry(&t1, skip, blank_date_zero.data(), 1), 0);
  ASSERT_EQ(AddKeyEntry(&t2, enter, blank_date_zero.data(), 1), 0);
  EXPECT_EQ(t1.header().entries, 0u);
  EXPECT_EQ(t2.header().entries, 1u);
  const std::vector<uint8_t> value = BuildKey(skip, blank_date_zero.data());
  // Deleting from the key that never took the blank value still returns 0.
  EXPECT_EQ(DeleteKeyEntry(&t1, skip, value.data(), 1), 0);
  EXPECT_EQ(DeleteKeyEntry(&t2, enter, value.data(), 1), 0);
  EXPECT_EQ(t2.header().entries, 0u);
  // An entry that is not there must be rebuilt.
  EXPECT_EQ(DeleteKeyEntry(&t2, enter, value.data(), 1), kKeyErrorRebuild);
  KeyDeclaration index = enter;
  index.flags |= kKeyKindIndex;
  // The same missing entry in a key marked with kKeyKindIndex gives a different error.
  EXPECT_EQ(DeleteKeyEntry(&t2, index, value.data(), 1), kKeyErrorCannotDelete);
}

TEST(KeyDeleteTest, EmptiedLeafIsUnlinkedZeroFilledAndTheRootCollapses) {
  SmallTree t(4);
  // 10 to 40 fill leaf 1, and 50 opens leaf 2 under root 3.
  for (uint32_t k : {10, 20, 30, 40, 50}) t.Add(k, k);
  ASSERT_EQ(t.tree.header().height, 2);
  t.Remove(50, 50);  // leaf 2 held only this entry
  const KeyHeader& h = t.tree.header();
  EXPECT_EQ(h.height, 1);
  // With leaf 2 gone, the root has one child, so leaf 1 becomes the root and the height drops back
  // to 1.
  EXPECT_EQ(h.root, 1u);
  EXPECT_EQ(h.last_leaf, 1u);
  EXPECT_EQ(h.last_record, 40u);
  EXPECT_EQ(h.nodes, 3u);  // numbers are never reused
  const Node root = t.Get(1);
  EXPECT_EQ(root.right(), 0u);
  EXPECT_EQ(root.parent(), 0u);
  for (uint32_t n : {2u, 3u}) {
    Node raw;
    // Reads the store directly: the freed nodes 2 and 3 are zero-filled.
    ASSERT_EQ(t.store.ReadNode(n, raw.bytes()), 0);
    EXPECT_TRUE(raw.IsZero()) << "node " << n;
  }
  t.ExpectSound();
}

TEST(KeyDeleteTest, FirstAndLastRecordFollowTheEnds) {
  SmallTree t(3);
  // Records 1 to 10 hold values 10 to 100, spread over four leaves.
  for (uint32_t k = 1; k <= 10; ++k) t.Add(k * 10, k);
  t.Remove(10, 1);
  EXPECT_EQ(t.tree.header().first_record, 2u);
  t.Remove(100, 10);
  EXPECT_EQ(t.tree.header().last_record, 9u);
  for (uint32_t k = 2; k <= 9; ++k) t.Remove(k * 10, k);
  const KeyHeader& h = t.tree.header();
  EXPECT_EQ(h.entries, 0u);
  EXPECT_EQ(h.first_record, 0u);
  EXPECT_EQ(h.last_record, 0u);
  EXPECT_EQ(h.height, 1);
  // An emptied key keeps an all-zero root and zero end records.
  EXPECT_TRUE(t.Get(h.root).IsZero());
  t.ExpectSound();
  t.Add(77, 7);  // an emptied key takes entries again
  EXPECT_EQ(t.tree.header().first_record, 7u);
  t.ExpectSound();
}

// Positions the traversal on the entry with record r.
void PlaceAt(SmallTree* t, uint32_t key, uint32_t record, KeyTraversal* walk) {
  KeyPosition at;
  ASSERT_EQ(t->tree.Search(K(key).data(), record, &at), 0);
  ASSERT_EQ(at.result, kSearchFound);
  ASSERT_EQ(t->tree.LoadTraversal(at, walk), 0);
  // Registering the traversal lets the tree adjust it on later inserts and deletes, which the
  // tests below check.
  t->tree.set_traversal(walk);
}

TEST(KeyTraversalTest, DeletingThePositionMovesItOffTheRemovedEntry) {
  struct Case {
    uint32_t removed;    // key (= record) of the position, then removed
    uint32_t position;   // record at the position afterwards
    bool next_takes_it;  // NEXT reads it (else PREVIOUS does)
  };
  // Leaves [10 20 30] [40 50 60] [70] with fan-out 3.
  const Case cases[] = {
      {20, 10, false},  // inside a leaf: back to the entry before
      {40, 50, true},   // first of its leaf: the following entry
      {70, 60, false},  // the only entry of the last leaf: left neighbour
  };
  for (const Case& c : cases) {
    SmallTree t(3);
    for (uint32_t k = 10; k <= 70; k += 10) t.Add(k, k);
    KeyTraversal walk;
    PlaceAt(&t, c.removed, c.removed, &walk);
    // The removal happens while walk is registered, so walk is moved off the entry it stood on.
    t.Remove(c.removed, c.removed);
    EXPECT_EQ(walk.key_position, c.position) << "removed " << c.removed;
    EXPECT_EQ(walk.take_at_next, c.next_takes_it) << "removed " << c.removed;
    EXPECT_EQ(walk.take_at_previous, !c.next_takes_it)
        << "removed " << c.removed;
    Node node = t.Get(walk.node);
    // The moved position names a real entry: its node and index hold the expected record.
    EXPECT_EQ(node.pointer(walk.index), c.position);
  }
}

TEST(KeyTraversalTest, EmptiedPositionLeafMovesToTheRightNeighboursFirst) {
  SmallTree t(3);
  for (uint32_t k = 10; k <= 70; k += 10) t.Add(k, k);
  t.Remove(50, 50);
  t.Remove(60, 60);  // leaf 2 keeps only 40
  KeyTraversal walk;
  PlaceAt(&t, 40, 40, &walk);
  // Emptying leaf 2 moves the position to the first entry of its right neighbour, 70.
  t.Remove(40, 40);
  EXPECT_EQ(walk.key_position, 70u);
  EXPECT_TRUE(walk.take_at_next);
  bool moved = false;
  // Going back skips the removed leaf and reaches 30.
  ASSERT_EQ(t.tree.PreviousEntry(&walk, &moved), 0);
  EXPECT_TRUE(moved);
  EXPECT_EQ(walk.key_position, 30u);
  t.ExpectSound();
}

TEST(KeyTraversalTest, OwnInsertionIntoThePositionLeafMarksItChanged) {
  SmallTree t(4);
  for (uint32_t k : {10, 20, 30}) t.Add(k, k);
  KeyTraversal walk;
  PlaceAt(&t, 20, 20, &walk);
  // 15 goes into leaf 1, the position's own leaf, which then holds 10, 15, 20 and 30.
  t.Add(15, 15);
  EXPECT_TRUE(walk.node_changed);
  EXPECT_EQ(walk.buffer.count(), 4);  // the copy follows the node
  KeyTraversal other;
  PlaceAt(&t, 10, 10, &other);
  other.node_changed = false;
  // Makes other the registered traversal for the next insert.
  t.tree.set_traversal(&other);
  t.Add(40, 40);  // leaf 1 is full: appended to a new leaf 2
  EXPECT_TRUE(other.node_changed);
  // Adding leaf 2 changes leaf 1's right link, and the traversal's copy of leaf 1 follows the
  // change.
  EXPECT_EQ(other.buffer.right(), 2u);
}

}  // namespace
}  // namespace taldo::files
