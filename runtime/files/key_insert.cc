// KeyTree insertion: appending after the last entry, inserting in the middle,
// moving an entry into a left neighbour with room, splitting, and growing at
// the root.
//
// Appending in ascending order never splits: a full last leaf is left full
// and a new rightmost leaf is started.  A split gives the new left node half
// of a leaf but only one entry of an interior node.
#include <cstring>

#include "runtime/files/key_tree.h"

namespace taldo::files {

int KeyTree::Insert(const uint8_t* key, uint32_t record) {
  const KeyHeader saved = header_;
  inserting_ = true;
  int rc = 0;
  KeyPosition at;
  const KeyEntry e = MakeEntry(record, key, key_length());
  bool first = false;
  rc = FindInsertPosition(key, record, &at);
  if (rc == 0 && at.index == 0) {
    Node node = NewNode();
    rc = GetNode(at.node, &node);
    first = rc == 0 && node.left() == 0;
  }
  if (rc == 0) {
    if (at.result == kSearchPastEnd) {
      rc = Append(e);
      if (rc == 0) header_.last_record = record;
    } else {
      rc = InsertAt(at.node, at.index, e, header_.height);
    }
  }
  inserting_ = false;
  if (rc == 0) {
    if (first) header_.first_record = record;
    ++header_.entries;
    rc = WriteHeader();
  }
  if (rc != 0) {
    header_ = saved;
    return kKeyErrorInvalid;
  }
  return 0;
}

int KeyTree::Append(const KeyEntry& e) {
  const uint32_t last = header_.last_leaf;
  Node leaf = NewNode();
  if (int rc = GetNode(last, &leaf); rc != 0) return rc;
  if (leaf.right() != 0) return kKeyErrorInvalid;
  if (leaf.count() < header_.fan_out) {
    leaf.Append(e);
    if (int rc = PutNode(last, leaf); rc != 0) return rc;
    return ReplaceHighKey(last, leaf);
  }
  const uint32_t added = ++header_.nodes;
  Node fresh = NewNode();
  fresh.Append(e);
  fresh.set_left(last);
  fresh.set_parent(leaf.parent());
  leaf.set_right(added);
  if (int rc = PutNode(last, leaf); rc != 0) return rc;
  if (int rc = PutNode(added, fresh); rc != 0) return rc;
  header_.last_leaf = added;
  return AddToParentAfterAppend(last, added, e);
}

// Enters the node `added`, just made to the right of the full node `left`,
// into the level above; climbs while that level is full too.
int KeyTree::AddToParentAfterAppend(uint32_t left, uint32_t added,
                                    const KeyEntry& e) {
  KeyEntry up = e;
  up.set_pointer(added);
  Node left_node = NewNode();
  Node parent = NewNode();
  for (int level = header_.height; level >= 1; --level) {
    if (int rc = GetNode(left, &left_node); rc != 0) return rc;
    const uint32_t p = left_node.parent();
    if (p == 0) {
      if (left != header_.root || left_node.count() == 0) {
        return kKeyErrorInvalid;
      }
      return MakeRoot(MakeEntry(left, left_node.last_key(), key_length()), up);
    }
    if (int rc = GetNode(p, &parent); rc != 0) return rc;
    if (parent.count() < header_.fan_out) {
      parent.Append(up);
      if (int rc = PutNode(p, parent); rc != 0) return rc;
      return ReplaceHighKey(p, parent);
    }
    if (parent.right() != 0) return kKeyErrorInvalid;
    const uint32_t q = ++header_.nodes;
    Node fresh = NewNode();
    fresh.Append(up);
    fresh.set_left(p);
    fresh.set_parent(parent.parent());
    parent.set_right(q);
    if (int rc = PutNode(p, parent); rc != 0) return rc;
    if (int rc = PutNode(q, fresh); rc != 0) return rc;
    if (int rc = SetParent(added, q); rc != 0) return rc;
    left = p;
    added = q;
    up.set_pointer(q);
  }
  return kKeyErrorInvalid;
}

// A new root over the old root and its new neighbour; the tree grows by one
// level.
int KeyTree::MakeRoot(const KeyEntry& first, const KeyEntry& second) {
  const uint32_t r = ++header_.nodes;
  Node root = NewNode();
  root.Append(first);
  root.Append(second);
  header_.root = r;
  ++header_.height;
  if (int rc = PutNode(r, root); rc != 0) return rc;
  if (int rc = SetParent(first.pointer(), r); rc != 0) return rc;
  return SetParent(second.pointer(), r);
}

int KeyTree::SetParent(uint32_t child, uint32_t parent) {
  Node node = NewNode();
  if (int rc = GetNode(child, &node); rc != 0) return rc;
  if (node.parent() == parent) return 0;
  node.set_parent(parent);
  return PutNode(child, node);
}

// The highest key of `child` changed: its entry in the parent takes the new
// key, and so on upwards while the entry is the parent's last.
int KeyTree::ReplaceHighKey(uint32_t child, const Node& child_node) {
  uint32_t c = child;
  Node node = child_node;
  Node parent = NewNode();
  for (int level = header_.height; level >= 1; --level) {
    const uint32_t p = node.parent();
    if (p == 0) return 0;
    if (node.count() == 0) return kKeyErrorInvalid;
    if (int rc = GetNode(p, &parent); rc != 0) return rc;
    const int j = parent.FindPointer(c);
    if (j < 0) return kKeyErrorInvalid;
    if (Compare(parent.key(j), node.last_key()) == 0) return 0;
    parent.SetKey(j, node.last_key());
    if (int rc = PutNode(p, parent); rc != 0) return rc;
    if (j != parent.count() - 1) return 0;
    c = p;
    node = parent;
  }
  return kKeyErrorInvalid;
}

// Inserts `e` at index d of node n on `level` (the height for leaves), then
// upwards as long as a split has to be entered into the parent.
int KeyTree::InsertAt(uint32_t n, int d, const KeyEntry& e, int level) {
  KeyEntry entry = e;
  Node node = NewNode();
  for (; level >= 1; --level) {
    const bool leaf = level == header_.height;
    if (int rc = GetNode(n, &node); rc != 0) return rc;
    if (d < 0 || d > node.count()) return kKeyErrorInvalid;

    if (node.count() < header_.fan_out) {
      node.Insert(d, entry);
      if (int rc = PutNode(n, node); rc != 0) return rc;
      return d == node.count() - 1 ? ReplaceHighKey(n, node) : 0;
    }

    // Full: give one entry to a left neighbour with room instead of
    // splitting.
    const uint32_t left = node.left();
    if (left != 0) {
      Node left_node = NewNode();
      if (int rc = GetNode(left, &left_node); rc != 0) return rc;
      if (left_node.count() < header_.fan_out) {
        KeyEntry moved = entry;
        if (d > 0) {
          moved = node.GetEntry(0);
          node.Remove(0);
          node.Insert(d - 1, entry);
        }
        left_node.Append(moved);
        if (int rc = PutNode(left, left_node); rc != 0) return rc;
        if (int rc = PutNode(n, node); rc != 0) return rc;
        if (!leaf) {
          if (int rc = SetParent(moved.pointer(), left); rc != 0) return rc;
        }
        return ReplaceHighKey(left, left_node);
      }
    }

    // Split: the new node S goes to the left of N.
    const bool is_root = n == header_.root;
    if (!is_root && node.parent() == 0) return kKeyErrorInvalid;
    const uint32_t s = ++header_.nodes;
    const uint32_t new_root = is_root ? header_.nodes + 1 : 0;
    Node split = NewNode();
    split.set_left(left);
    split.set_right(n);
    split.set_parent(is_root ? new_root : node.parent());
    node.set_left(s);
    if (is_root) node.set_parent(new_root);
    if (leaf) {
      const int half = header_.fan_out / 2;
      for (int i = 0; i < half; ++i) split.Append(node.GetEntry(i));
      node.DropFront(half);
      if (d <= half) {
        split.Insert(d, entry);
      } else {
        node.Insert(d - half, entry);
      }
    } else if (d == 0) {
      split.Append(entry);
    } else {
      split.Append(node.GetEntry(0));
      node.Remove(0);
      node.Insert(d - 1, entry);
    }
    if (left != 0) {
      Node left_node = NewNode();
      if (int rc = GetNode(left, &left_node); rc != 0) return rc;
      left_node.set_right(s);
      if (int rc = PutNode(left, left_node); rc != 0) return rc;
    }
    if (int rc = PutNode(s, split); rc != 0) return rc;
    if (int rc = PutNode(n, node); rc != 0) return rc;
    if (!leaf) {
      for (int i = 0; i < split.count(); ++i) {
        if (int rc = SetParent(split.pointer(i), s); rc != 0) return rc;
      }
    }
    const KeyEntry up = MakeEntry(s, split.last_key(), key_length());
    if (is_root) {
      const uint32_t r = ++header_.nodes;
      Node root = NewNode();
      root.Append(up);
      root.Append(MakeEntry(n, node.last_key(), key_length()));
      header_.root = r;
      ++header_.height;
      return PutNode(r, root);
    }

    // Enter S into the parent just before N's entry.
    const uint32_t p = node.parent();
    Node parent = NewNode();
    if (int rc = GetNode(p, &parent); rc != 0) return rc;
    const int j = parent.FindPointer(n);
    if (j < 0) return kKeyErrorInvalid;
    n = p;
    d = j;
    entry = up;
  }
  return kKeyErrorInvalid;
}

}  // namespace taldo::files
