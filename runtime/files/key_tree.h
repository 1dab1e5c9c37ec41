// The balanced tree of one key: the in-memory part of a key control block
// (header numbers, root buffer, insertion hint) and every algorithm on the
// tree -- search, walks in key order, insertion and deletion -- over a
// NodeStore.
//
// Tree rules (kept by Insert and Delete, checked by key_check.h):
//   1. All leaves are at depth `height`; each level is a doubly linked list
//      from left to right, and every node's parent link names the interior
//      node that holds its entry (0 for the root).
//   2. Entries are sorted by key value (unsigned bytes), equal values by
//      record number; a node holds at most `fan_out` entries.
//   3. An interior entry's key equals the highest key of its child's subtree.
//   4. The header's last leaf, first and last record and entry count describe
//      the tree as it stands.
//   5. A node that became empty is unlinked, zero-filled and never used
//      again; new nodes take the number `nodes + 1`.
//
// Damage: every node number, count and link read from the store is checked
// (GetNode) before use, walks along links are bounded by the node count and
// climbs by the height, so a damaged key file gives kKeyErrorInvalid (or
// kKeyErrorRebuild where a deletion cannot find its entry), never a crash
// or an endless walk.
//
// Errors are returned as the error code of the table (0 success); the
// caller decides whether the statement stops the program.
#ifndef TALDO_RUNTIME_FILES_KEY_TREE_H_
#define TALDO_RUNTIME_FILES_KEY_TREE_H_

#include <cstdint>

#include "runtime/files/key_format.h"
#include "runtime/files/node.h"
#include "runtime/files/node_store.h"

namespace taldo::files {

// Results of a search (fixed values the statements test).
inline constexpr int kSearchFound = 1;    // exact entry found
inline constexpr int kSearchGreater = 2;  // positioned at the first greater
inline constexpr int kSearchPastEnd = 4;  // beyond the last entry

// A position in the tree: the leaf, the index in it and the record there.
struct KeyPosition {
  int result = 0;       // kSearch... (searches only)
  uint32_t record = 0;  // record number at the position, 0 for kSearchPastEnd
  uint32_t node = 0;    // leaf number
  int index = 0;        // index in the leaf (count of the leaf past the end)
};

// The station's own position in the order of the file's sequence key: the
// traversal node (a copy of a leaf), index and current key position, with the
// state bits an update of this key may change.  The file control block owns
// the real fields; it hands this view to Insert and Delete when the key is
// its sequence key and copies it back afterwards.
struct KeyTraversal {
  uint32_t node = 0;          // leaf number, 0 when there is no position
  int index = 0;              // entry index in the leaf
  Node buffer;                // copy of the leaf
  uint32_t key_position = 0;  // record number at the position
  bool node_changed = false;  // state 0x0800: own insertion changed the leaf
  bool take_at_next = false;  // state 0x0020: NEXT takes the entry here
  bool take_at_previous = false;  // state 0x0040: PREVIOUS takes it
  bool eof = false;               // state 0x0002
  bool bof = false;               // state 0x0001
};

class KeyTree {
 public:
  // `store` is not owned and must outlive the tree.  The header numbers are
  // unknown until Refresh or Format.
  explicit KeyTree(NodeStore* store);
  KeyTree(const KeyTree&) = delete;
  KeyTree& operator=(const KeyTree&) = delete;

  // Writes a new, empty tree: the header (root 1, 1 node, height 1) and a
  // zero node 1.  kKeyErrorDeclaration when the fan-out is not usable.
  int Format(int key_length, uint8_t flags, int components, int fan_out);
  // RefreshKey: re-reads the header and the root node.  kKeyErrorInvalid for
  // a short or unusable header or root.
  int Refresh();
  // WriteKeyHeader: writes the header numbers at offset 0.
  int WriteHeader();
  int Commit() { return store_->Commit(); }

  const KeyHeader& header() const { return header_; }
  int key_length() const { return header_.entry_length - kEntryPointerSize; }
  int entry_length() const { return header_.entry_length; }
  int fan_out() const { return header_.fan_out; }
  const Node& root_buffer() const { return root_; }
  NodeStore* store() { return store_; }

  // The station's sequence position to keep valid during Insert and Delete;
  // nullptr when this key is not the sequence key.  Not owned.
  void set_traversal(KeyTraversal* traversal) { traversal_ = traversal; }
  // The insertion hint (a leaf number, 0 none); OpenKeyFile clears it.
  uint32_t hint() const { return hint_; }
  void ClearHint() { hint_ = 0; }

  // GETNODE / PUTNODE: n must lie in 1..nodes.  A node read is checked: count
  // at most the fan-out, links within 1..nodes.  The root is served from and
  // written through the root buffer.
  int GetNode(uint32_t n, Node* out);
  int PutNode(uint32_t n, const Node& node);

  // SearchKey: `record` 0 searches by value alone.
  int Search(const uint8_t* key, uint32_t record, KeyPosition* out);
  // KeyExists; also sets the insertion hint.
  int Exists(const uint8_t* key, bool* exists);
  // The n-th entry (1-based) in key order; record 0 when n is 0 or above the
  // number of entries.
  int EntryAtOrdinal(uint32_t n, KeyPosition* out);
  // Position (1-based) of the record's entry, 0 when absent.
  int OrdinalOfRecord(uint32_t record, uint32_t* ordinal);
  // First and last entry; record 0 when the key is empty.
  int FirstEntry(KeyPosition* out);
  int LastEntry(KeyPosition* out);

  // Makes `at` (a leaf position) the traversal position of `t`.
  int LoadTraversal(const KeyPosition& at, KeyTraversal* t);
  // NextEntry / PreviousEntry from the traversal position.  `*moved` is false
  // (and the position unchanged) when there is no further entry.
  int NextEntry(KeyTraversal* t, bool* moved);
  int PreviousEntry(KeyTraversal* t, bool* moved);

  // FindInsertPosition: where (key, record) goes.
  int FindInsertPosition(const uint8_t* key, uint32_t record, KeyPosition* out);
  // The tree part of ADDKEY: adds (key, record), writes the header.  Any
  // failure is kKeyErrorInvalid.
  int Insert(const uint8_t* key, uint32_t record);
  // The tree part of DeleteKeyEntry: removes (key, record), writes the
  // header.  An entry that is not there gives kKeyErrorRebuild.
  int Delete(const uint8_t* key, uint32_t record);

 private:
  int Compare(const uint8_t* a, const uint8_t* b) const;
  // Compares node entry i with (key, record); record 0 compares keys only.
  int CompareEntry(const Node& node, int i, const uint8_t* key,
                   uint32_t record) const;
  int SearchLeaves(uint32_t leaf, const uint8_t* key, uint32_t record,
                   KeyPosition* out);
  int LeftmostLeaf(uint32_t* leaf);
  int CheckNode(uint32_t n, const Node& node) const;
  Node NewNode() const { return Node(header_.entry_length); }
  void NoteWritten(uint32_t n, const Node& node);

  // Insertion (key_insert.cc).
  int Append(const KeyEntry& e);
  int InsertAt(uint32_t n, int d, const KeyEntry& e, int level);
  int AddToParentAfterAppend(uint32_t left, uint32_t added, const KeyEntry& e);
  int MakeRoot(const KeyEntry& first, const KeyEntry& second);
  int SetParent(uint32_t child, uint32_t parent);
  int ReplaceHighKey(uint32_t child, const Node& child_node);

  // Deletion (key_delete.cc).
  int RemoveEmptied(uint32_t leaf, Node node, uint32_t* keeper,
                    int* keeper_index);
  int RemoveFromNode(uint32_t n, int j);
  int CollapseRoot(uint32_t old_root, uint32_t child);
  int NeighbourRecord(const KeyPosition& at, bool forward, uint32_t* record);
  int MoveTraversalFromEmptied(uint32_t right, uint32_t left);

  NodeStore* store_;
  KeyHeader header_;
  Node root_;
  uint32_t hint_ = 0;
  KeyTraversal* traversal_ = nullptr;
  bool inserting_ = false;
};

}  // namespace taldo::files

#endif  // TALDO_RUNTIME_FILES_KEY_TREE_H_
