/*
 * Builds the packed tree in one pass. Add feeds leaf entries to level 0. Each level writes its
 * node when it holds fan-out entries and pushes that node's number and highest key into the level
 * above. Finish then closes every partly filled node from the leaves up and writes the header
 * block last, at offset 0. Node numbers and links all come from the shape fixed in the
 * constructor.
 */
#include "runtime/files/key_rebuild_writer.h"

#include <array>

namespace taldo::files {

namespace {

// Blocks gathered per level before one write.
constexpr size_t kPendingBlocks = 128;

}  // namespace

PackedTreeWriter::PackedTreeWriter(const platform::DosFile* file,
                                   const KeyHeader& header, uint64_t entries)
    : file_(file),
      header_(header),
      shape_(PackedTreeShape(entries, header.fan_out)),
      expected_(entries) {
  // There is one Level per tree level, with index 0 for the leaves; e.g. 10 entries and fan-out 4
  // give leaves 2 to 4 and root 1.
  levels_.resize(shape_.level_sizes.size());
  for (size_t k = 0; k < levels_.size(); ++k) {
    Level& level = levels_[k];
    level.node = Node(header_.entry_length);
    level.first = shape_.FirstNode(static_cast<int>(k));
    level.last = level.first + shape_.level_sizes[k] - 1;
    level.current = level.first;
  }
  header_.root = 1;
  header_.entries = static_cast<uint32_t>(entries);
  header_.nodes = shape_.nodes;
  // Leaves are numbered last, so the highest node number is the last leaf.
  header_.last_leaf = shape_.nodes;
  header_.height = static_cast<uint16_t>(shape_.height);
  header_.first_record = 0;
  header_.last_record = 0;
}

int PackedTreeWriter::Add(uint32_t record, const uint8_t* key) {
  if (added_ >= expected_) return kKeyErrorInvalid;
  if (added_ == 0) header_.first_record = record;
  header_.last_record = record;
  ++added_;
  return Push(0, record, key);
}

int PackedTreeWriter::Push(size_t k, uint32_t pointer, const uint8_t* key) {
  Level& level = levels_[k];
  const KeyEntry entry = MakeEntry(pointer, key, level.node.key_length());
  level.node.Append(entry);
  // A full node is written at once; a partly filled one waits for Finish.
  if (level.node.count() == header_.fan_out) return Close(k);
  return 0;
}

int PackedTreeWriter::Close(size_t k) {
  Level& level = levels_[k];
  Node& node = level.node;
  const uint32_t n = level.current;
  node.set_right(n < level.last ? n + 1 : 0);
  node.set_left(n > level.first ? n - 1 : 0);
  uint32_t parent = 0;
  if (k + 1 < levels_.size()) {
    // A level's nodes fill parents fan_out at a time; e.g. with fan-out 4, the node at offset 5 in
    // its level belongs to the second node of the level above.
    parent = levels_[k + 1].first + (n - level.first) / header_.fan_out;
  }
  node.set_parent(parent);
  if (int rc = WriteBlock(&level, n, node.bytes()); rc != 0) return rc;
  // The highest key is copied out before Clear, because it is pushed upward only after the node
  // has been emptied.
  std::array<uint8_t, kMaxKeyLength> high{};
  const int key_length = node.key_length();
  for (int i = 0; i < key_length; ++i) high[i] = node.last_key()[i];
  node.Clear();
  ++level.current;
  if (k + 1 < levels_.size()) return Push(k + 1, n, high.data());
  return 0;
}

int PackedTreeWriter::Finish() {
  if (added_ != expected_) return kKeyErrorInvalid;
  // An empty tree still gets one empty leaf, written as block 1.
  if (expected_ == 0) {
    Level& leaf = levels_[0];
    leaf.node.Clear();
    if (int rc = WriteBlock(&leaf, 1, leaf.node.bytes()); rc != 0) return rc;
  }
  // Levels go from the leaves up, because closing a node pushes an entry into the level above,
  // which may then fill in turn.
  for (size_t k = 0; k < levels_.size(); ++k) {
    if (levels_[k].node.count() > 0) {
      if (int rc = Close(k); rc != 0) return rc;
    }
    if (int rc = FlushPending(&levels_[k]); rc != 0) return rc;
  }
  std::array<uint8_t, kNodeSize> block{};
  header_.Encode(block.data());
  return Write(0, block.data(), block.size());
}

int PackedTreeWriter::WriteBlock(Level* level, uint32_t n,
                                 const uint8_t* bytes) {
  const size_t blocks = level->pending.size() / kNodeSize;
  // A block that does not follow the pending ones, or a full buffer, forces the pending run out
  // first.
  if (blocks > 0 &&
      (n != level->pending_first + blocks || blocks >= kPendingBlocks)) {
    if (int rc = FlushPending(level); rc != 0) return rc;
  }
  if (level->pending.empty()) level->pending_first = n;
  level->pending.insert(level->pending.end(), bytes, bytes + kNodeSize);
  return 0;
}

int PackedTreeWriter::FlushPending(Level* level) {
  if (level->pending.empty()) return 0;
  const int rc = Write(uint64_t{level->pending_first} * kNodeSize,
                       level->pending.data(), level->pending.size());
  level->pending.clear();
  return rc;
}

int PackedTreeWriter::Write(uint64_t offset, const uint8_t* bytes,
                            size_t size) {
  const platform::DosError error =
      platform::DosWrite(*file_, offset, bytes, size);
  if (!error.ok()) platform::SetLastDosError(error);
  return error.code;
}

}  // namespace taldo::files
