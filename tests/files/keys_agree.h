// A check shared by the file manager's tests: every key tree of an open file
// is sound and holds exactly the entries of the live records, in key order.
#ifndef TALDO_TESTS_FILES_KEYS_AGREE_H_
#define TALDO_TESTS_FILES_KEYS_AGREE_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "runtime/files/key_build.h"
#include "runtime/files/key_check.h"
#include "runtime/files/statements.h"

namespace taldo::files {

// Reads every record of `f` (leaving the record buffer on the last one) and
// compares each key's leaf entries with what the live records give; `*live`
// receives the number of live records.
inline void ExpectKeysAgree(RecordFile& f, uint32_t* live = nullptr) {
  const FileDeclaration& decl = f.declaration();
  uint32_t count = 0;
  for (int i = 0; i < f.key_count(); ++i) {
    const KeyDeclaration& k = decl.keys[i];
    std::vector<std::pair<std::vector<uint8_t>, uint32_t>> want;
    for (uint32_t n = 1; n <= f.fcb.record_count; ++n) {
      ASSERT_EQ(ReadRecord(&f.fcb, n), 0);
      if (f.fcb.record_prefix.deleted()) continue;
      if (i == 0) ++count;
      if (!k.blanks_entered() && IsBlankKey(k, f.record())) continue;
      want.push_back({BuildKey(k, f.record()), n});
    }
    std::sort(want.begin(), want.end());
    KeyTree& tree = f.keys[i]->tree();
    ASSERT_EQ(tree.Refresh(), 0);
    std::vector<KeyEntry> leaf;
    const KeyCheckResult check = CheckKeyTree(&tree, &leaf);
    EXPECT_TRUE(check.ok()) << "key " << i << "\n" << check.Describe();
    ASSERT_EQ(leaf.size(), want.size()) << "key " << i;
    for (size_t j = 0; j < leaf.size(); ++j) {
      EXPECT_EQ(leaf[j].pointer(), want[j].second) << "key " << i;
    }
  }
  if (live != nullptr) *live = count;
}

}  // namespace taldo::files

#endif  // TALDO_TESTS_FILES_KEYS_AGREE_H_
