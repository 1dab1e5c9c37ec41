/*
 * Checks the byte layout of KeyHeader and Node. KeyHeader encodes each field little-endian at a
 * fixed offset and decodes back to an equal header. KeyHeader::New and FanOutFor give the fan-out
 * and entry length for a key length, and IsUsable rejects headers whose numbers cannot hold
 * together. A Node keeps its count, links and entries at set offsets and zeroes the bytes that
 * removed entries leave behind.
 */
#include "runtime/files/node.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/files/key_format.h"

namespace taldo::files {
namespace {

// Each field's bytes count up from its lowest byte, so the expected bytes show both its offset and
// the little-endian order.
TEST(KeyHeaderTest, EncodesEveryFieldAtItsOffsetLittleEndian) {
  KeyHeader h;
  h.root = 0x04030201;
  h.entries = 0x14131211;
  h.nodes = 0x24232221;
  h.last_leaf = 0x34333231;
  h.last_record = 0x44434241;
  h.first_record = 0x54535251;
  h.flags = 0x70;
  h.fan_out = 24;
  h.components = 2;
  h.entry_length = 0x0102;
  h.height = 0x0304;
  uint8_t bytes[kKeyHeaderSize];
  // Filling with 0xEE first shows that Encode writes every byte, including the zeros at offsets 24
  // to 27 that no field set here covers.
  std::fill(std::begin(bytes), std::end(bytes), 0xEE);
  h.Encode(bytes);
  const std::vector<uint8_t> expected = {
      0x01, 0x02, 0x03, 0x04, 0x11, 0x12, 0x13, 0x14, 0x21, 0x22, 0x23, 0x24,
      0x31, 0x32, 0x33, 0x34, 0x41, 0x42, 0x43, 0x44, 0x51, 0x52, 0x53, 0x54,
      0x00, 0x00, 0x00, 0x00, 0x70, 24,   2,    0x02, 0x01, 0x04, 0x03};
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + kKeyHeaderSize), expected);
  KeyHeader back;
  back.Decode(bytes);
  // Decode reads every field back, so the round trip gives an equal header.
  EXPECT_EQ(back, h);
}

TEST(KeyHeaderTest, NewHeaderHasTheFormatsFanOutAndEntryLength) {
  // Entry length 20 is the key length 16 plus the 4-byte record pointer that starts each entry in
  // a node.
  const KeyHeader h = KeyHeader::New(16, 0x30, 2);
  // A new tree is a single node, root and last leaf at once, at height 1.
  EXPECT_EQ(h.root, 1u);
  EXPECT_EQ(h.nodes, 1u);
  EXPECT_EQ(h.last_leaf, 1u);
  EXPECT_EQ(h.height, 1);
  EXPECT_EQ(h.entry_length, 20);
  EXPECT_EQ(h.fan_out, 24);
  // Fan-outs of the case file's keys.
  EXPECT_EQ(FanOutFor(16), 24);
  EXPECT_EQ(FanOutFor(19), 21);
  EXPECT_EQ(FanOutFor(22), 19);
  EXPECT_EQ(FanOutFor(17), 23);
  EXPECT_EQ(FanOutFor(kMaxTreeKeyLength), kMinFanOut);
}

TEST(KeyHeaderTest, UnusableNumbersAreRecognised) {
  struct Case {
    const char* what;
    void (*damage)(KeyHeader*);
  };
  // Fan-out 25 is one past FanOutFor(16), and height 9 is more than the three nodes the base
  // header has.
  const Case cases[] = {
      {"root 0", [](KeyHeader* h) { h->root = 0; }},
      {"root beyond nodes", [](KeyHeader* h) { h->root = h->nodes + 1; }},
      {"last leaf beyond nodes",
       [](KeyHeader* h) { h->last_leaf = h->nodes + 1; }},
      {"height 0", [](KeyHeader* h) { h->height = 0; }},
      {"height above nodes", [](KeyHeader* h) { h->height = 9; }},
      {"fan-out 1", [](KeyHeader* h) { h->fan_out = 1; }},
      {"fan-out too big", [](KeyHeader* h) { h->fan_out = 25; }},
      {"entry length 4", [](KeyHeader* h) { h->entry_length = 4; }},
      {"no nodes", [](KeyHeader* h) { h->nodes = 0; }},
  };
  for (const Case& c : cases) {
    // Each case starts from a usable header with three nodes and damages one field.
    KeyHeader h = KeyHeader::New(16, 0x30, 2);
    h.nodes = 3;
    ASSERT_TRUE(h.IsUsable());
    c.damage(&h);
    EXPECT_FALSE(h.IsUsable()) << c.what;
  }
}

TEST(NodeTest, LinksAndEntriesLieAtTheirOffsets) {
  // The 6-byte entry is the 4-byte pointer followed by a 2-byte key.
  Node node(6);  // key length 2
  node.set_right(0x0A0B0C0D);
  node.set_left(0x01020304);
  node.set_parent(7);
  const uint8_t key[] = {'A', 'B'};
  node.Append(MakeEntry(0x11223344, key, 2));
  const uint8_t* b = node.bytes();
  EXPECT_EQ(b[kNodeCount], 1);
  EXPECT_EQ(b[kNodeRight], 0x0D);
  EXPECT_EQ(b[kNodeRight + 3], 0x0A);
  EXPECT_EQ(b[kNodeLeft], 0x04);
  EXPECT_EQ(b[kNodeParent], 7);
  // The first entry starts at offset 13: pointer bytes 13 to 16, lowest first, then the key at 17
  // and 18.
  EXPECT_EQ(b[13], 0x44);
  EXPECT_EQ(b[16], 0x11);
  EXPECT_EQ(b[17], 'A');
  EXPECT_EQ(b[18], 'B');
  EXPECT_EQ(node.pointer(0), 0x11223344u);
}

TEST(NodeTest, RemovingAndDroppingEntriesLeavesTheUnusedPartZero) {
  Node node(5);
  for (uint8_t i = 1; i <= 4; ++i) node.Append(MakeEntry(i, &i, 1));
  // Remove(1) deletes the second entry and closes the gap, leaving pointers 1, 3, 4.
  node.Remove(1);
  ASSERT_EQ(node.count(), 3);
  EXPECT_EQ(node.pointer(0), 1u);
  EXPECT_EQ(node.pointer(1), 3u);
  EXPECT_EQ(node.pointer(2), 4u);
  node.DropFront(2);
  ASSERT_EQ(node.count(), 1);
  EXPECT_EQ(node.pointer(0), 4u);
  // One 5-byte entry remains, so every byte after it to the node's end must be zero.
  for (int i = kNodeEntries + 5; i < kNodeSize; ++i) {
    ASSERT_EQ(node.bytes()[i], 0) << "offset " << i;
  }
  // Inserting at 0 puts pointer 9 in front and moves pointer 4 to index 1, which FindPointer
  // reports; a pointer not in the node gives -1.
  node.Insert(0, MakeEntry(9, node.key(0), 1));
  EXPECT_EQ(node.pointer(0), 9u);
  EXPECT_EQ(node.FindPointer(4), 1);
  EXPECT_EQ(node.FindPointer(5), -1);
}

}  // namespace
}  // namespace taldo::files
