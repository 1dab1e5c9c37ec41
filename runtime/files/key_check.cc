/*
 * Walks a key tree breadth-first from the root, one level at a time, building each level from the
 * child pointers of the level above, and records every rule it finds broken as a text line in a
 * KeyCheckResult. Checker holds the state of one run: the whole-block count taken from the store
 * size, seen flags that catch nodes reached twice, the current level's row for the neighbour-link
 * test, and the last leaf entry for ordering across leaves. Run calls the steps in a fixed order:
 * header block, level walk, header totals, unreached nodes, then blocks past the node count.
 * CheckKeyTree builds one Checker per call.
 */
#include "runtime/files/key_check.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace taldo::files {

namespace {

// Problem keeps at most this many messages and drops later ones, so a badly damaged tree still
// gives a bounded report.
constexpr size_t kMaxProblems = 50;

// A node waiting to be checked, with what its parent says about it.
struct Pending {
  uint32_t node = 0;
  // Number of the node whose entry pointed here, 0 for the root; it is compared with the node's
  // own parent link, and 0 skips the high-key test.
  uint32_t parent = 0;
  KeyEntry high;  // key of the parent's entry (not used for the root)
};

// A node read on the current level with its stored neighbour links, so CheckLinks can compare them
// with the order the level was actually reached in.
struct Visited {
  uint32_t node = 0;
  uint32_t left = 0;
  uint32_t right = 0;
};

class Checker {
 public:
  Checker(KeyTree* tree, std::vector<KeyEntry>* leaf)
      : tree_(tree), h_(tree->header()), leaf_(leaf) {}

  KeyCheckResult Run();

 private:
  void Problem(std::string text) {
    if (result_.problems.size() < kMaxProblems) {
      result_.problems.push_back(std::move(text));
    }
  }
  // Keys are compared as unsigned bytes over the tree's key length, matching the byte-order
  // encoding of key_build.h.
  int Compare(const uint8_t* a, const uint8_t* b) const {
    return std::memcmp(a, b, static_cast<size_t>(tree_->key_length()));
  }
  void VisitLevel(int level, const std::vector<Pending>& nodes,
                  std::vector<Pending>* below);
  void CheckLinks(int level, const std::vector<Visited>& row);
  void AddLeafEntry(const KeyEntry& e);
  void CheckHeader(const std::vector<Visited>& leaves);
  void CheckHeaderBlock();
  void CheckUnused();
  void CheckPastNodeCount();
  void ZeroFrom(const std::string& at, const uint8_t* block, size_t from);

  KeyTree* tree_;
  KeyHeader h_;
  std::vector<KeyEntry>* leaf_;
  KeyCheckResult result_;
  // Indexed directly by node number 1 to nodes_, index 0 unused; set on first arrival so a second
  // pointer to a node is reported instead of walked again.
  std::vector<bool> seen_;
  uint32_t blocks_ = 0;  // whole 512-byte blocks in the store
  uint32_t nodes_ = 0;   // nodes walked: the header's count, within blocks_
  // Readable nodes of the level being visited, in the order they were reached.
  std::vector<Visited> row_;
  // Leaf entries seen so far, in tree order.
  uint32_t leaf_count_ = 0;
  // Record number of the first leaf entry, compared with the header's first record.
  uint32_t first_record_ = 0;
  // The last leaf entry added, used for ordering across leaves and as the expected last record.
  KeyEntry previous_;
};

std::string N(uint32_t n) { return std::to_string(n); }

KeyCheckResult Checker::Run() {
  // Every walk below is bounded by what the file holds, never by a count
  // read from it.
  uint64_t size = 0;
  // Without a size no block count can be trusted, so the check stops with this one problem.
  if (int rc = tree_->store()->Size(&size); rc != 0) {
    Problem("size unknown (error " + N(static_cast<uint32_t>(rc)) + ")");
    return result_;
  }
  // A partial trailing block is reported and then ignored, since blocks_ counts whole blocks only;
  // a 1300-byte file is reported as ending inside block 2 and gives blocks_ = 2.
  if (size % kNodeSize != 0) {
    Problem("file ends inside block " +
            N(static_cast<uint32_t>(
                std::min<uint64_t>(size / kNodeSize, UINT32_MAX))));
  }
  blocks_ =
      static_cast<uint32_t>(std::min<uint64_t>(size / kNodeSize, UINT32_MAX));
  // A header whose numbers are out of range stops the check before any node is read.
  CheckHeaderBlock();
  if (!h_.IsUsable()) {
    Problem("header numbers out of range");
    return result_;
  }
  // Block 0 is the header, so nodes are blocks 1 to blocks_ - 1; with 4 blocks and a header count
  // of 5, nodes_ becomes 3 and the excess is reported.
  const uint32_t held = blocks_ == 0 ? 0 : blocks_ - 1;
  nodes_ = std::min(h_.nodes, held);
  if (h_.nodes > held) {
    Problem("header counts " + N(h_.nodes) + " nodes, the file holds " +
            N(held));
  }
  seen_.assign(size_t{nodes_} + 1, false);
  // The first level is the root alone, with parent 0 and an unused high key.
  std::vector<Pending> level_nodes(1);
  level_nodes[0].node = h_.root;
  std::vector<Visited> leaves;
  // The walk also stops when a level yields no children; only the row at the header's height is
  // kept as the leaves, so an early stop leaves it empty and skips the last-leaf test.
  for (int level = 1; level <= h_.height && !level_nodes.empty(); ++level) {
    std::vector<Pending> below;
    row_.clear();
    VisitLevel(level, level_nodes, &below);
    CheckLinks(level, row_);
    if (level == h_.height) leaves = row_;
    level_nodes.swap(below);
  }
  CheckHeader(leaves);
  CheckUnused();
  CheckPastNodeCount();
  result_.entries = leaf_count_;
  return result_;
}

void Checker::VisitLevel(int level, const std::vector<Pending>& nodes,
                         std::vector<Pending>* below) {
  const bool leaf = level == h_.height;
  Node node(h_.entry_length);
  for (const Pending& p : nodes) {
    const std::string at = "node " + N(p.node);
    // Checked before seen_ is indexed, so node 0 or a number past nodes_ never reads outside seen_
    // or the file.
    if (p.node < 1 || p.node > nodes_) {
      Problem(at + ": number out of range (parent " + N(p.parent) + ")");
      continue;
    }
    if (seen_[p.node]) {
      Problem(at + ": reached twice");
      continue;
    }
    // Marked before the read, so an unreadable node counts as reached and CheckUnused does not
    // report it again.
    seen_[p.node] = true;
    ++result_.nodes_in_tree;
    if (int rc = tree_->GetNode(p.node, &node); rc != 0) {
      Problem(at + ": unreadable (error " + N(static_cast<uint32_t>(rc)) + ")");
      continue;
    }
    row_.push_back({p.node, node.left(), node.right()});
    // With 3 entries of 14 bytes, every byte from kNodeHeaderSize + 42 to the end of the block
    // must be zero.
    ZeroFrom(at + ": bytes after the last entry", node.bytes(),
             kNodeHeaderSize + size_t{static_cast<uint32_t>(node.count())} *
                                   static_cast<size_t>(h_.entry_length));
    if (node.parent() != p.parent) {
      Problem(at + ": parent link " + N(node.parent()) + ", expected " +
              N(p.parent));
    }
    // Only a root leaf of a height-1 tree may be empty, the state of a key with no entries.
    const bool empty_root = p.node == h_.root && h_.height == 1;
    if (node.count() == 0 && !empty_root) Problem(at + ": empty");
    // Keys must ascend; in a leaf equal keys must have strictly rising record numbers, so the same
    // entry twice is reported, while interior nodes may repeat keys.
    for (int i = 1; i < node.count(); ++i) {
      const int c = Compare(node.key(i - 1), node.key(i));
      if (c > 0 || (leaf && c == 0 && node.pointer(i - 1) >= node.pointer(i))) {
        Problem(at + ": entries " + N(static_cast<uint32_t>(i - 1)) + " and " +
                N(static_cast<uint32_t>(i)) + " out of order");
      }
    }
    // A node's last key must equal the key of the parent entry that points to it; skipped at the
    // root and for empty nodes.
    if (p.parent != 0 && node.count() > 0 &&
        Compare(node.last_key(), p.high.key()) != 0) {
      Problem(at + ": highest key differs from the key in parent " +
              N(p.parent));
    }
    // Leaf entries join the running sequence; interior entries become next-level Pending nodes,
    // each carrying its entry as the child's expected high key.
    for (int i = 0; i < node.count(); ++i) {
      if (leaf) {
        if (node.pointer(i) == 0) Problem(at + ": record number 0");
        AddLeafEntry(node.GetEntry(i));
      } else {
        Pending child;
        child.node = node.pointer(i);
        child.parent = p.node;
        child.high = node.GetEntry(i);
        below->push_back(child);
      }
    }
  }
}

// Each node must link to its actual neighbours in the row, 0 at both ends: for a row 4, 7, 9, node
// 4 must link 0/7 and node 7 must link 4/9.
void Checker::CheckLinks(int level, const std::vector<Visited>& row) {
  const std::string at = "level " + N(static_cast<uint32_t>(level));
  for (size_t i = 0; i < row.size(); ++i) {
    const uint32_t left = i == 0 ? 0 : row[i - 1].node;
    const uint32_t right = i + 1 == row.size() ? 0 : row[i + 1].node;
    if (row[i].left != left || row[i].right != right) {
      Problem(at + ": node " + N(row[i].node) + " links " + N(row[i].left) +
              "/" + N(row[i].right) + ", expected " + N(left) + "/" + N(right));
    }
  }
}

// Extends the ordering rule of VisitLevel across leaf boundaries, which a single node's check
// cannot see.
void Checker::AddLeafEntry(const KeyEntry& e) {
  if (leaf_count_ == 0) {
    first_record_ = e.pointer();
  } else {
    const int c = Compare(previous_.key(), e.key());
    if (c > 0 || (c == 0 && previous_.pointer() >= e.pointer())) {
      Problem("leaf entries " + N(leaf_count_ - 1) + " and " + N(leaf_count_) +
              " out of order across leaves");
    }
  }
  previous_ = e;
  ++leaf_count_;
  if (leaf_ != nullptr) leaf_->push_back(e);
}

void Checker::CheckHeader(const std::vector<Visited>& leaves) {
  if (h_.entries != leaf_count_) {
    Problem("header counts " + N(h_.entries) + " entries, leaves hold " +
            N(leaf_count_));
  }
  if (!leaves.empty() && h_.last_leaf != leaves.back().node) {
    Problem("last leaf " + N(h_.last_leaf) + ", rightmost leaf " +
            N(leaves.back().node));
  }
  // With no leaf entries the header must give 0 for both the first and the last record.
  const uint32_t first = leaf_count_ == 0 ? 0 : first_record_;
  const uint32_t last = leaf_count_ == 0 ? 0 : previous_.pointer();
  if (h_.first_record != first) {
    Problem("first record " + N(h_.first_record) + ", expected " + N(first));
  }
  if (h_.last_record != last) {
    Problem("last record " + N(h_.last_record) + ", expected " + N(last));
  }
}

// Writers put zeros in every byte the format does not use: header bytes 24
// to 27 and 35 to 511.
void Checker::CheckHeaderBlock() {
  uint8_t block[kNodeSize];
  if (blocks_ == 0 || tree_->store()->ReadBlock(0, block) != 0) {
    Problem("header block cannot be read whole");
    return;
  }
  // The four reserved header bytes; only the first nonzero one is reported.
  for (int i = kHdrReserved; i < kHdrReserved + 4; ++i) {
    if (block[i] != 0) {
      Problem("header byte " + N(static_cast<uint32_t>(i)) + " is not zero");
      break;
    }
  }
  ZeroFrom("header: bytes after byte 34", block, kKeyHeaderSize);
}

// Reports only the first nonzero byte from `from` to the block's end; a `from` at or past
// kNodeSize checks nothing.
void Checker::ZeroFrom(const std::string& at, const uint8_t* block,
                       size_t from) {
  for (size_t i = from; i < static_cast<size_t>(kNodeSize); ++i) {
    if (block[i] != 0) {
      Problem(at + " are not zero (byte " + N(static_cast<uint32_t>(i)) + ")");
      return;
    }
  }
}

// Blocks the file holds past the node count are never written by a tree;
// any that exist must be zero.
void Checker::CheckPastNodeCount() {
  uint8_t block[kNodeSize];
  // Starts after the header's own node count rather than nodes_, and reads nothing when that count
  // reaches the file's blocks; with nodes 3 and blocks_ 6, blocks 4 and 5 are checked. A failed
  // read ends the scan.
  for (uint32_t n = h_.nodes + 1; h_.nodes < blocks_ && n < blocks_; ++n) {
    if (tree_->store()->ReadBlock(n, block) != 0) {
      Problem("block " + N(n) + ": unreadable");
      return;
    }
    for (int i = 0; i < kNodeSize; ++i) {
      if (block[i] != 0) {
        Problem("block " + N(n) + " past the node count is not zero-filled");
        break;
      }
    }
  }
}

void Checker::CheckUnused() {
  Node node(h_.entry_length);
  // Every node the file holds that the walk did not reach must read as all zeros; a failed read is
  // reported the same way.
  for (uint32_t n = 1; n <= nodes_; ++n) {
    if (seen_[n]) continue;
    const int rc = tree_->store()->ReadNode(n, node.bytes());
    if (rc != 0 || !node.IsZero()) {
      Problem("node " + N(n) + ": not in the tree and not zero-filled");
    }
  }
}

}  // namespace

std::string KeyCheckResult::Describe() const {
  std::string text;
  for (const std::string& p : problems) text += p + "\n";
  return text;
}

KeyCheckResult CheckKeyTree(KeyTree* tree, std::vector<KeyEntry>* leaf) {
  // Cleared first so the vector holds only this run's leaf entries.
  if (leaf != nullptr) leaf->clear();
  return Checker(tree, leaf).Run();
}

}  // namespace taldo::files
