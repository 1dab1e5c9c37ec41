// Checks a key tree against the tree rules of key_tree.h: every node reached
// once, counts within the fan-out, entries sorted, interior keys equal to the
// highest key below, parent links, neighbour links on every level, all leaves
// at one depth, and the header's last leaf, first and last record and entry
// count.  Nodes not in the tree must be zero-filled (abandoned by deletion),
// and so must every byte the format leaves unused: header bytes 24 to 27 and
// 35 to 511, the bytes after a node's last entry, and any block past the
// node count.  A node count larger than the file holds is reported, and the
// walk covers only the nodes the file holds.
//
// The check reads every node once, level by level (no recursion), and never
// trusts a number it has not checked, so it is safe on damaged files.
#ifndef TALDO_RUNTIME_FILES_KEY_CHECK_H_
#define TALDO_RUNTIME_FILES_KEY_CHECK_H_

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/files/key_tree.h"

namespace taldo::files {

struct KeyCheckResult {
  std::vector<std::string> problems;  // empty when the tree is sound
  uint32_t entries = 0;               // leaf entries found
  uint32_t nodes_in_tree = 0;         // nodes reached from the root

  bool ok() const { return problems.empty(); }
  // The problems, one a line.
  std::string Describe() const;
};

// Checks `tree` as it stands (call Refresh first for a file).  When `leaf`
// is given it receives the leaf entries in tree order.
KeyCheckResult CheckKeyTree(KeyTree* tree,
                            std::vector<KeyEntry>* leaf = nullptr);

}  // namespace taldo::files

#endif  // TALDO_RUNTIME_FILES_KEY_CHECK_H_
