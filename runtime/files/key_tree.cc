// KeyTree: node access, search and walks in key order.  Insertion is in
// key_insert.cc, deletion in key_delete.cc.
#include "runtime/files/key_tree.h"

#include <cstring>

namespace taldo::files {

KeyTree::KeyTree(NodeStore* store) : store_(store) {}

// Formats an empty tree: the header and one empty root, written as node 1. The key length must fit
// the tree limit, and the fan-out must lie between kMinFanOut and what fits a node for that key
// length.
int KeyTree::Format(int key_length, uint8_t flags, int components,
                    int fan_out) {
  if (key_length < 1 || key_length > kMaxTreeKeyLength) {
    return kKeyErrorDeclaration;
  }
  if (fan_out < kMinFanOut || fan_out > FanOutFor(key_length)) {
    return kKeyErrorDeclaration;
  }
  header_ = KeyHeader::New(key_length, flags, components);
  header_.fan_out = static_cast<uint8_t>(fan_out);
  hint_ = 0;
  root_ = NewNode();
  if (int rc = WriteHeader(); rc != 0) return rc;
  return store_->WriteNode(1, root_.bytes());
}

// Rereads the header and the root. An unusable header, or a root that fails CheckNode, leaves the
// cached header and root unchanged. header_ is swapped in for the check because CheckNode compares
// links against header_.nodes.
int KeyTree::Refresh() {
  uint8_t bytes[kKeyHeaderSize];
  if (int rc = store_->ReadHeader(bytes); rc != 0) return rc;
  KeyHeader header;
  header.Decode(bytes);
  if (!header.IsUsable()) return kKeyErrorInvalid;
  Node root(header.entry_length);
  if (int rc = store_->ReadNode(header.root, root.bytes()); rc != 0) {
    return rc;
  }
  const KeyHeader previous = header_;
  header_ = header;
  if (int rc = CheckNode(header.root, root); rc != 0) {
    header_ = previous;
    return rc;
  }
  root_ = root;
  return 0;
}

int KeyTree::WriteHeader() {
  uint8_t bytes[kKeyHeaderSize];
  header_.Encode(bytes);
  return store_->WriteHeader(bytes);
}

// A cheap sanity check: a node may hold no more than fan_out entries, and no link may point past
// the last node or to the node itself.
int KeyTree::CheckNode(uint32_t n, const Node& node) const {
  if (node.count() > header_.fan_out) return kKeyErrorInvalid;
  const uint32_t links[] = {node.right(), node.left(), node.parent()};
  for (uint32_t link : links) {
    if (link > header_.nodes || link == n) return kKeyErrorInvalid;
  }
  return 0;
}

int KeyTree::GetNode(uint32_t n, Node* out) {
  if (n < 1 || n > header_.nodes) return kKeyErrorInvalid;
  // The root is served from its cached copy, which NoteWritten keeps current.
  if (n == header_.root) {
    *out = root_;
    return 0;
  }
  Node node = NewNode();
  if (int rc = store_->ReadNode(n, node.bytes()); rc != 0) return rc;
  if (int rc = CheckNode(n, node); rc != 0) return rc;
  *out = node;
  return 0;
}

int KeyTree::PutNode(uint32_t n, const Node& node) {
  if (n < 1 || n > header_.nodes) return kKeyErrorInvalid;
  if (int rc = store_->WriteNode(n, node.bytes()); rc != 0) return rc;
  NoteWritten(n, node);
  return 0;
}

// Keeps the root buffer and the station's traversal copy equal to what was
// written.  A leaf changed by an insertion is marked, so that the next NEXT or
// PREVIOUS finds its position again by value.
void KeyTree::NoteWritten(uint32_t n, const Node& node) {
  // The root lives in root_, so a write to it must refresh that cache.
  if (n == header_.root) root_ = node;
  if (traversal_ != nullptr && traversal_->node == n) {
    traversal_->buffer = node;
    if (inserting_) traversal_->node_changed = true;
  }
}

int KeyTree::Compare(const uint8_t* a, const uint8_t* b) const {
  return std::memcmp(a, b, static_cast<size_t>(key_length()));
}

int KeyTree::CompareEntry(const Node& node, int i, const uint8_t* key,
                          uint32_t record) const {
  const int c = Compare(node.key(i), key);
  // A record of 0 compares on the key alone, so a search for record 0 lands on the first entry
  // with that key.
  if (c != 0 || record == 0) return c;
  const uint32_t p = node.pointer(i);
  return p < record ? -1 : (p > record ? 1 : 0);
}

int KeyTree::Search(const uint8_t* key, uint32_t record, KeyPosition* out) {
  *out = KeyPosition{};
  if (header_.entries == 0) {
    out->result = kSearchPastEnd;
    out->node = header_.root;
    return 0;
  }
  uint32_t n = header_.root;
  Node node = NewNode();
  // Descends the height - 1 interior levels, taking in each node the first entry whose key (its
  // child's highest key) is not below the search key. Record numbers are ignored here; equal keys
  // that spill into later leaves are reached by SearchLeaves moving right.
  for (int level = 1; level < header_.height; ++level) {
    uint32_t steps = 0;
    for (;;) {
      if (int rc = GetNode(n, &node); rc != 0) return rc;
      int i = 0;
      while (i < node.count() && Compare(node.key(i), key) < 0) ++i;
      if (i < node.count()) {
        n = node.pointer(i);
        break;
      }
      // When no entry in this node is high enough, the search moves right along the level. The
      // step count is bounded by the node count, which stops a cycle of links.
      if (node.right() == 0) {
        // Beyond every key: positioned after the last entry of the last leaf.
        if (int rc = GetNode(header_.last_leaf, &node); rc != 0) return rc;
        out->result = kSearchPastEnd;
        out->node = header_.last_leaf;
        out->index = node.count();
        return 0;
      }
      n = node.right();
      if (++steps > header_.nodes) return kKeyErrorInvalid;
    }
  }
  return SearchLeaves(n, key, record, out);
}

int KeyTree::SearchLeaves(uint32_t leaf, const uint8_t* key, uint32_t record,
                          KeyPosition* out) {
  Node node = NewNode();
  uint32_t n = leaf;
  for (uint32_t steps = 0;; ++steps) {
    if (steps > header_.nodes) return kKeyErrorInvalid;
    if (int rc = GetNode(n, &node); rc != 0) return rc;
    for (int i = 0; i < node.count(); ++i) {
      // The first entry at or after (key, record) decides the result: an equal one gives Found, a
      // higher one gives Greater.
      const int c = CompareEntry(node, i, key, record);
      if (c >= 0) {
        out->result = c == 0 ? kSearchFound : kSearchGreater;
        out->record = node.pointer(i);
        out->node = n;
        out->index = i;
        return 0;
      }
    }
    // The position lies past the last entry of the rightmost leaf, with index equal to count, one
    // past the end.
    if (node.right() == 0) {
      out->result = kSearchPastEnd;
      out->record = 0;
      out->node = n;
      out->index = node.count();
      return 0;
    }
    n = node.right();
  }
}

int KeyTree::Exists(const uint8_t* key, bool* exists) {
  KeyPosition at;
  *exists = false;
  if (int rc = Search(key, 0, &at); rc != 0) return rc;
  *exists = at.result == kSearchFound;
  // The hint stores the leaf where the lookup ended, for FindInsertPosition to start from. It is
  // the last leaf when the lookup ran past the end, and 0 for an empty tree.
  if (header_.entries == 0) {
    hint_ = 0;
  } else {
    hint_ = at.result == kSearchPastEnd ? header_.last_leaf : at.node;
  }
  return 0;
}

int KeyTree::LeftmostLeaf(uint32_t* leaf) {
  uint32_t n = header_.root;
  Node node = NewNode();
  for (int level = 1; level < header_.height; ++level) {
    if (int rc = GetNode(n, &node); rc != 0) return rc;
    if (node.count() == 0) return kKeyErrorInvalid;
    n = node.pointer(0);
  }
  *leaf = n;
  return 0;
}

// Returns the n-th entry, counting from 1, by walking the leaves from the left. For n = 0, or n
// above the entry count, it returns 0 with an empty position. E.g. leaves of 4, 4 and 2 entries
// and n = 6: the first leaf leaves remaining 2, and the second leaf gives index 1.
int KeyTree::EntryAtOrdinal(uint32_t n, KeyPosition* out) {
  *out = KeyPosition{};
  if (n == 0 || n > header_.entries) return 0;
  uint32_t leaf = 0;
  if (int rc = LeftmostLeaf(&leaf); rc != 0) return rc;
  Node node = NewNode();
  uint32_t remaining = n;
  for (uint32_t steps = 0; leaf != 0; ++steps) {
    if (steps > header_.nodes) return kKeyErrorInvalid;
    if (int rc = GetNode(leaf, &node); rc != 0) return rc;
    const uint32_t count = static_cast<uint32_t>(node.count());
    if (remaining <= count) {
      const int i = static_cast<int>(remaining - 1);
      out->result = kSearchFound;
      out->record = node.pointer(i);
      out->node = leaf;
      out->index = i;
      return 0;
    }
    remaining -= count;
    leaf = node.right();
  }
  // The header counts more entries than the leaves hold.
  return kKeyErrorInvalid;
}

// Walks all the leaves linearly to find the first entry pointing to record; the ordinal stays 0
// when there is none.
int KeyTree::OrdinalOfRecord(uint32_t record, uint32_t* ordinal) {
  *ordinal = 0;
  if (header_.entries == 0 || record == 0) return 0;
  uint32_t leaf = 0;
  if (int rc = LeftmostLeaf(&leaf); rc != 0) return rc;
  Node node = NewNode();
  uint32_t counted = 0;
  for (uint32_t steps = 0; leaf != 0; ++steps) {
    if (steps > header_.nodes) return kKeyErrorInvalid;
    if (int rc = GetNode(leaf, &node); rc != 0) return rc;
    for (int i = 0; i < node.count(); ++i) {
      ++counted;
      if (node.pointer(i) == record) {
        *ordinal = counted;
        return 0;
      }
    }
    leaf = node.right();
  }
  return 0;
}

int KeyTree::FirstEntry(KeyPosition* out) {
  *out = KeyPosition{};
  if (header_.entries == 0) {
    out->node = header_.root;
    return 0;
  }
  uint32_t leaf = 0;
  if (int rc = LeftmostLeaf(&leaf); rc != 0) return rc;
  Node node = NewNode();
  if (int rc = GetNode(leaf, &node); rc != 0) return rc;
  // An empty leftmost leaf in a tree that counts entries is treated as damage.
  if (node.count() == 0) return kKeyErrorInvalid;
  out->result = kSearchFound;
  out->record = node.pointer(0);
  out->node = leaf;
  return 0;
}

int KeyTree::LastEntry(KeyPosition* out) {
  *out = KeyPosition{};
  if (header_.entries == 0) {
    out->node = header_.root;
    return 0;
  }
  Node node = NewNode();
  if (int rc = GetNode(header_.last_leaf, &node); rc != 0) return rc;
  if (node.count() == 0) return kKeyErrorInvalid;
  out->result = kSearchFound;
  out->node = header_.last_leaf;
  out->index = node.count() - 1;
  out->record = node.pointer(out->index);
  return 0;
}

int KeyTree::LoadTraversal(const KeyPosition& at, KeyTraversal* t) {
  Node node = NewNode();
  if (int rc = GetNode(at.node, &node); rc != 0) return rc;
  t->node = at.node;
  t->buffer = node;
  t->index = at.index;
  // key_position is the current entry's record, or 0 when the index is outside the node, such as a
  // past-end position.
  t->key_position =
      at.index >= 0 && at.index < node.count() ? node.pointer(at.index) : 0;
  return 0;
}

int KeyTree::NextEntry(KeyTraversal* t, bool* moved) {
  *moved = false;
  const Node& here = t->buffer;
  // Moves within the buffered leaf first; otherwise it skips empty leaves to the right.
  if (t->index + 1 < here.count()) {
    ++t->index;
    t->key_position = here.pointer(t->index);
    *moved = true;
    return 0;
  }
  Node node = NewNode();
  uint32_t n = here.right();
  for (uint32_t steps = 0; n != 0; ++steps) {
    if (steps > header_.nodes) return kKeyErrorInvalid;
    if (int rc = GetNode(n, &node); rc != 0) return rc;
    if (node.count() > 0) {
      t->node = n;
      t->buffer = node;
      t->index = 0;
      t->key_position = node.pointer(0);
      *moved = true;
      return 0;
    }
    n = node.right();
  }
  return 0;
}

int KeyTree::PreviousEntry(KeyTraversal* t, bool* moved) {
  *moved = false;
  const Node& here = t->buffer;
  // The upper bound lets a past-end index equal to count step back to the last entry.
  if (t->index > 0 && t->index <= here.count()) {
    --t->index;
    t->key_position = here.pointer(t->index);
    *moved = true;
    return 0;
  }
  Node node = NewNode();
  uint32_t n = here.left();
  for (uint32_t steps = 0; n != 0; ++steps) {
    if (steps > header_.nodes) return kKeyErrorInvalid;
    if (int rc = GetNode(n, &node); rc != 0) return rc;
    if (node.count() > 0) {
      t->node = n;
      t->buffer = node;
      t->index = node.count() - 1;
      t->key_position = node.pointer(t->index);
      *moved = true;
      return 0;
    }
    n = node.left();
  }
  return 0;
}

int KeyTree::FindInsertPosition(const uint8_t* key, uint32_t record,
                                KeyPosition* out) {
  *out = KeyPosition{};
  if (hint_ != 0 && hint_ != header_.root && hint_ <= header_.nodes) {
    Node node = NewNode();
    // The hint is only a starting point: it is used when everything left of
    // the hinted leaf is certainly lower than the new entry.
    if (GetNode(hint_, &node) == 0 && node.count() > 0 &&
        (node.left() == 0 || CompareEntry(node, 0, key, record) < 0)) {
      return SearchLeaves(hint_, key, record, out);
    }
  }
  // A failed read of the hinted leaf also falls back to the full search from the root.
  return Search(key, record, out);
}

}  // namespace taldo::files
