// KeyTree deletion.  Nodes are never merged: a node that becomes empty is
// unlinked from its level, zero-filled and abandoned, and its entry leaves the
// parent the same way.  An interior root left with one child collapses into
// that child.  The station's own traversal position is moved off removed
// entries so that NEXT and PREVIOUS continue where a reader expects.
#include "runtime/files/key_tree.h"

namespace taldo::files {

int KeyTree::Delete(const uint8_t* key, uint32_t record) {
  const KeyHeader saved = header_;
  KeyPosition at;
  int rc = Search(key, record, &at);
  if (rc != 0) return rc;
  if (at.result != kSearchFound || at.record != record) {
    return kKeyErrorRebuild;
  }
  Node leaf = NewNode();
  if (rc = GetNode(at.node, &leaf); rc != 0) return rc;

  const bool was_first = at.index == 0 && leaf.left() == 0;
  const bool was_last =
      at.node == header_.last_leaf && at.index == leaf.count() - 1;
  --header_.entries;
  if (at.node == header_.last_leaf && leaf.count() == 1 && leaf.left() != 0) {
    header_.last_leaf = leaf.left();
  }
  if (was_last) {
    rc = NeighbourRecord(at, false, &header_.last_record);
    if (rc == 0 && traversal_ != nullptr &&
        traversal_->key_position == header_.last_record) {
      traversal_->eof = true;
    }
  }
  if (rc == 0 && was_first) {
    rc = NeighbourRecord(at, true, &header_.first_record);
    if (rc == 0 && traversal_ != nullptr &&
        traversal_->key_position == header_.first_record) {
      traversal_->bof = true;
    }
  }

  if (rc == 0 && leaf.count() == 1 && at.node == header_.root) {
    // The last entry of the key: the root leaf is zero-filled.
    header_.first_record = 0;
    header_.last_record = 0;
    Node zero = NewNode();
    rc = PutNode(at.node, zero);
  } else if (rc == 0 && leaf.count() == 1) {
    const uint32_t right = leaf.right();
    const uint32_t left = leaf.left();
    uint32_t keeper = 0;
    int index = 0;
    rc = RemoveEmptied(at.node, leaf, &keeper, &index);
    if (rc == 0) rc = RemoveFromNode(keeper, index);
    if (rc == 0 && traversal_ != nullptr && traversal_->node == at.node) {
      rc = MoveTraversalFromEmptied(right, left);
    }
  } else if (rc == 0) {
    rc = RemoveFromNode(at.node, at.index);
  }
  if (rc == 0) rc = WriteHeader();
  if (rc != 0) header_ = saved;
  return rc;
}

// The record of the entry after (forward) or before `at`, 0 when none.
int KeyTree::NeighbourRecord(const KeyPosition& at, bool forward,
                             uint32_t* record) {
  KeyTraversal walk;
  *record = 0;
  if (int rc = LoadTraversal(at, &walk); rc != 0) return rc;
  bool moved = false;
  const int rc =
      forward ? NextEntry(&walk, &moved) : PreviousEntry(&walk, &moved);
  if (rc == 0 && moved) *record = walk.key_position;
  return rc;
}

// Unlinks and zero-fills the leaf `n` (holding one entry) and every ancestor
// that becomes empty with it.  Gives the first ancestor that keeps entries and
// the index of the emptied child's entry in it.
int KeyTree::RemoveEmptied(uint32_t n, Node node, uint32_t* keeper,
                           int* keeper_index) {
  Node neighbour = NewNode();
  Node parent = NewNode();
  for (int level = header_.height; level >= 1; --level) {
    if (node.left() != 0) {
      if (int rc = GetNode(node.left(), &neighbour); rc != 0) return rc;
      neighbour.set_right(node.right());
      if (int rc = PutNode(node.left(), neighbour); rc != 0) return rc;
    }
    if (node.right() != 0) {
      if (int rc = GetNode(node.right(), &neighbour); rc != 0) return rc;
      neighbour.set_left(node.left());
      if (int rc = PutNode(node.right(), neighbour); rc != 0) return rc;
    }
    const uint32_t p = node.parent();
    if (int rc = PutNode(n, NewNode()); rc != 0) return rc;
    if (p == 0) return kKeyErrorInvalid;
    if (int rc = GetNode(p, &parent); rc != 0) return rc;
    const int j = parent.FindPointer(n);
    if (j < 0) return kKeyErrorInvalid;
    if (parent.count() > 1) {
      *keeper = p;
      *keeper_index = j;
      return 0;
    }
    // A root with a single child cannot lose it: the tree is damaged.
    if (p == header_.root) return kKeyErrorRebuild;
    n = p;
    node = parent;
  }
  return kKeyErrorInvalid;
}

// Removes entry j of node n, which keeps at least one entry (an interior root
// with two collapses instead).
int KeyTree::RemoveFromNode(uint32_t n, int j) {
  Node node = NewNode();
  if (int rc = GetNode(n, &node); rc != 0) return rc;
  if (j < 0 || j >= node.count()) return kKeyErrorInvalid;
  if (n == header_.root && header_.height > 1 && node.count() == 2) {
    return CollapseRoot(n, node.pointer(1 - j));
  }
  const bool removed_last = j == node.count() - 1;
  node.Remove(j);
  if (int rc = PutNode(n, node); rc != 0) return rc;
  KeyTraversal* t = traversal_;
  if (t != nullptr && t->node == n && node.count() > 0) {
    if (t->index > j) {
      --t->index;  // the same entry, one place further left
    } else if (t->index == j) {
      if (j > 0) {
        t->index = j - 1;  // moved back: PREVIOUS takes this entry
        t->take_at_previous = true;
        t->take_at_next = false;
      } else {
        t->take_at_next = true;  // moved forward: NEXT takes this entry
        t->take_at_previous = false;
      }
    }
    if (t->index >= node.count()) t->index = node.count() - 1;
    t->key_position = node.pointer(t->index);
  }
  return removed_last ? ReplaceHighKey(n, node) : 0;
}

// The root `old_root` is left with the single child `child`: the child becomes
// the root (links cleared), the old root is zero-filled and the height drops;
// repeated while the new root is an interior node with one entry.
int KeyTree::CollapseRoot(uint32_t old_root, uint32_t child) {
  if (int rc = PutNode(old_root, NewNode()); rc != 0) return rc;
  Node node = NewNode();
  while (header_.height > 1) {
    --header_.height;
    if (int rc = GetNode(child, &node); rc != 0) return rc;
    node.set_left(0);
    node.set_right(0);
    node.set_parent(0);
    header_.root = child;
    if (int rc = PutNode(child, node); rc != 0) return rc;
    if (header_.height == 1 || node.count() != 1) return 0;
    const uint32_t next = node.pointer(0);
    if (int rc = PutNode(child, NewNode()); rc != 0) return rc;
    child = next;
  }
  return 0;
}

// The traversal leaf became empty: the position moves to the first entry of
// its right neighbour, or without one to the last entry of its left one.
int KeyTree::MoveTraversalFromEmptied(uint32_t right, uint32_t left) {
  KeyTraversal* t = traversal_;
  Node node = NewNode();
  const uint32_t to = right != 0 ? right : left;
  if (to == 0) {
    t->node = 0;
    t->index = 0;
    t->key_position = 0;
    return 0;
  }
  if (int rc = GetNode(to, &node); rc != 0) return rc;
  if (node.count() == 0) return kKeyErrorInvalid;
  t->node = to;
  t->buffer = node;
  t->index = right != 0 ? 0 : node.count() - 1;
  t->key_position = node.pointer(t->index);
  t->take_at_next = right != 0;
  t->take_at_previous = right == 0;
  return 0;
}

}  // namespace taldo::files
