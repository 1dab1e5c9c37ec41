// Thousands of random insertions and deletions, with duplicate and blank
// values, checked against a simple ordered model and the tree checker, and
// with the station's own traversal position watched throughout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "runtime/core/byte_order.h"
#include "runtime/files/key_build.h"
#include "runtime/files/key_check.h"
#include "runtime/files/key_file.h"
#include "runtime/files/key_tree.h"

namespace taldo::files {
namespace {

using Entry = std::pair<std::string, uint32_t>;  // key value, record

// Holds one run's settings; PrintTo lets gtest show them in readable form when a parameterized
// case fails.
struct Params {
  int fan_out;
  uint8_t flags;
  uint32_t seed;
};

std::string Describe(const Params& p) {
  return "fan-out " + std::to_string(p.fan_out) + " flags " +
         std::to_string(p.flags) + " seed " + std::to_string(p.seed);
}

void PrintTo(const Params& p, std::ostream* out) { *out << Describe(p); }

// A key of a 3-character string and a LONG, case-insensitive.
KeyDeclaration TestKey(uint8_t flags) {
  KeyDeclaration key;
  key.name = "T:KEY";
  key.flags = flags;
  key.components.push_back({kTypeString, ValueKind::kString, 1, 0, 3});
  key.components.push_back({kTypeLong, ValueKind::kLong, 2, 3, 4});
  return key;
}

class RandomRun {
 public:
  // Formats a tree for 7-byte values (3 characters plus a LONG) with two components. It also
  // registers t_ with set_traversal so the tree keeps the traversal current as entries come and
  // go, which CheckTraversal and Delete verify.
  explicit RandomRun(const Params& p)
      : p_(p), key_(TestKey(p.flags)), rng_(p.seed) {
    EXPECT_EQ(tree_.Format(7, p.flags, 2, p.fan_out), 0);
    tree_.set_traversal(&t_);
  }

  // Stops early once any assertion has failed, so a single fault is reported once rather than
  // thousands of times.
  void Run(int operations) {
    for (int op = 0; op < operations && !::testing::Test::HasFailure(); ++op) {
      // Operations 1500 to 1999 and 3500 to 3999 only delete. A 4000-operation run therefore
      // drains the key twice and exercises the tree shrinking.
      const bool drain = (op / 500) % 4 == 3;  // phases that empty the key
      // Outside the drain phases, about 60 percent of operations insert, and an empty key always
      // inserts.
      if (!drain && (live_.empty() || Pick(100) < 60)) {
        Insert();
      } else if (!live_.empty()) {
        Delete();
      }
      CheckTraversal();
      if (op % 25 == 0) PlaceTraversal();
      if (op % 25 == 12) Verify();
    }
    Verify();
  }

 private:
  uint32_t Pick(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }

  void Insert() {
    // Repeated spaces and zeros make blank and duplicate values common. a and A differ only in
    // case, which the key folds.
    static const char kChars[] = {' ', ' ', 'a', 'A', 'b', 'z'};
    static const int32_t kNumbers[] = {0, 0, 1, -1, 70000};
    uint8_t record[7];
    for (int i = 0; i < 3; ++i)
      record[i] = static_cast<uint8_t>(kChars[Pick(6)]);
    core::PutI32(record + 3, kNumbers[Pick(5)]);
    const uint32_t number = next_record_++;
    const std::vector<uint8_t> value = BuildKey(key_, record);
    ASSERT_EQ(AddKeyEntry(&tree_, key_, record, number), 0) << Describe(p_);
    // Under some flags a blank value is not entered in the tree. The model records only entries
    // the tree holds, while live_ and saved_ keep every record so it can still be deleted.
    const bool entered = key_.blanks_entered() || !IsBlankKey(key_, record);
    saved_[number] = std::string(value.begin(), value.end());
    live_.push_back(number);
    if (entered) model_.insert({saved_[number], number});
  }

  void Delete() {
    // Picks a random live record and removes it by moving the last record into its slot.
    const size_t at = Pick(static_cast<uint32_t>(live_.size()));
    const uint32_t number = live_[at];
    live_[at] = live_.back();
    live_.pop_back();
    const std::string value = saved_[number];
    const Entry entry{value, number};
    // Taken before the deletion: whether the traversal sits on exactly this entry, and which
    // records neighbour it in key order (0 where none exists).
    const bool at_position =
        t_.node != 0 && t_.key_position == number && model_.count(entry) == 1;
    uint32_t before = 0, after = 0;
    auto it = model_.find(entry);
    if (it != model_.end()) {
      if (it != model_.begin()) before = std::prev(it)->second;
      if (std::next(it) != model_.end()) after = std::next(it)->second;
    }
    const uint32_t position = t_.key_position;
    ASSERT_EQ(
        DeleteKeyEntry(&tree_, key_,
                       reinterpret_cast<const uint8_t*>(value.data()), number),
        0)
        << Describe(p_) << " record " << number;
    model_.erase(entry);
    saved_.erase(number);
    // Once the model is empty, the traversal is reset, so later checks skip it.
    if (model_.empty()) {
      t_ = KeyTraversal{};
      return;
    }
    if (t_.node == 0) return;
    if (at_position) {
      // The position moved off the removed entry, to the entry that NEXT or
      // PREVIOUS must read next.
      const bool forward = t_.take_at_next && t_.key_position == after;
      const bool back = t_.take_at_previous && t_.key_position == before;
      EXPECT_TRUE(forward || back)
          << Describe(p_) << ": removed " << number << " between " << before
          << " and " << after << ", position now " << t_.key_position;
      t_.take_at_next = t_.take_at_previous = false;
    } else {
      // Removing any entry other than the traversal's own must leave the traversal on its record.
      EXPECT_EQ(t_.key_position, position) << Describe(p_);
    }
  }

  // The traversal copy must stay what the tree holds; a leaf changed by an
  // insertion is found again by value, as NEXT does.
  void CheckTraversal() {
    if (t_.node == 0 || model_.empty()) return;
    // If an insertion changed the traversal's leaf, the position is found again by searching for
    // the saved value and record, then reloaded.
    if (t_.node_changed) {
      KeyPosition at;
      const std::string& v = saved_[t_.key_position];
      ASSERT_EQ(tree_.Search(reinterpret_cast<const uint8_t*>(v.data()),
                             t_.key_position, &at),
                0);
      ASSERT_EQ(at.result, kSearchFound) << Describe(p_);
      ASSERT_EQ(tree_.LoadTraversal(at, &t_), 0);
      t_.node_changed = false;
      return;
    }
    // Otherwise, the traversal's copy of the node must equal the node's current bytes, and its
    // index must still point at its record.
    Node node;
    ASSERT_EQ(tree_.GetNode(t_.node, &node), 0) << Describe(p_);
    ASSERT_TRUE(
        std::equal(node.bytes(), node.bytes() + kNodeSize, t_.buffer.bytes()))
        << Describe(p_) << ": stale traversal copy of node " << t_.node;
    ASSERT_LT(t_.index, node.count()) << Describe(p_);
    EXPECT_EQ(node.pointer(t_.index), t_.key_position) << Describe(p_);
  }

  // Every 25 operations, the traversal moves to a random live entry, so positions all over the
  // tree get tested.
  void PlaceTraversal() {
    if (model_.empty()) return;
    auto it = model_.begin();
    std::advance(it, Pick(static_cast<uint32_t>(model_.size())));
    KeyPosition at;
    ASSERT_EQ(tree_.Search(reinterpret_cast<const uint8_t*>(it->first.data()),
                           it->second, &at),
              0);
    ASSERT_EQ(at.result, kSearchFound);
    t_ = KeyTraversal{};
    ASSERT_EQ(tree_.LoadTraversal(at, &t_), 0);
    ASSERT_EQ(t_.key_position, it->second);
  }

  void Verify() {
    std::vector<KeyEntry> leaf;
    // The checker fills leaf with every leaf entry in order. Compared index by index with the
    // model, both the 7 key bytes and the record must match.
    const KeyCheckResult r = CheckKeyTree(&tree_, &leaf);
    ASSERT_TRUE(r.ok()) << Describe(p_) << "\n" << r.Describe();
    ASSERT_EQ(leaf.size(), model_.size()) << Describe(p_);
    size_t i = 0;
    for (const Entry& e : model_) {
      // Each value is 7 bytes: 3 for the string and 4 for the LONG.
      const std::string k(leaf[i].key(), leaf[i].key() + 7);
      ASSERT_EQ(k, e.first) << Describe(p_) << " entry " << i;
      ASSERT_EQ(leaf[i].pointer(), e.second) << Describe(p_) << " entry " << i;
      ++i;
    }
    if (model_.empty()) return;
    // Searches by value find the lowest record with it; ordinals agree.
    auto it = model_.begin();
    const uint32_t n = Pick(static_cast<uint32_t>(model_.size()));
    std::advance(it, n);
    KeyPosition at;
    // Record 0 sorts below every record number, so the search must land on the lowest record with
    // that value, which lower_bound of {value, 0} finds in the model. EntryAtOrdinal counts from
    // 1, so the model's n-th entry (counting from 0) is ordinal n + 1.
    ASSERT_EQ(tree_.Search(reinterpret_cast<const uint8_t*>(it->first.data()),
                           0, &at),
              0);
    EXPECT_EQ(at.result, kSearchFound);
    EXPECT_EQ(at.record, model_.lower_bound({it->first, 0})->second);
    ASSERT_EQ(tree_.EntryAtOrdinal(n + 1, &at), 0);
    EXPECT_EQ(at.record, it->second) << Describe(p_);
  }

  Params p_;
  KeyDeclaration key_;
  std::mt19937 rng_;
  MemoryNodeStore store_;
  KeyTree tree_{&store_};
  KeyTraversal t_;
  std::set<Entry> model_;
  std::map<uint32_t, std::string> saved_;  // saved value of each live record
  std::vector<uint32_t> live_;
  uint32_t next_record_ = 1;
};

class KeyRandomTest : public ::testing::TestWithParam<Params> {};

TEST_P(KeyRandomTest, TreeMatchesModelAfterRandomInsertsAndDeletes) {
  RandomRun run(GetParam());
  run.Run(4000);
}

// Four fan-outs, two flag settings and three seeds give 24 runs; fan-out 2 is the smallest shape
// tried.
std::vector<Params> AllParams() {
  std::vector<Params> out;
  for (int fan_out : {2, 3, 4, FanOutFor(7)}) {
    for (uint8_t flags : {uint8_t{0x30}, uint8_t{0x70}}) {
      for (uint32_t seed : {1u, 2u, 3u}) out.push_back({fan_out, flags, seed});
    }
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(FanOutsFlagsSeeds, KeyRandomTest,
                         ::testing::ValuesIn(AllParams()),
                         [](const ::testing::TestParamInfo<Params>& info) {
                           // Produces names such as f3_x48_s2. Flags print in decimal, so 0x30
                           // appears as 48 and 0x70 as 112.
                           return "f" + std::to_string(info.param.fan_out) +
                                  "_x" + std::to_string(info.param.flags) +
                                  "_s" + std::to_string(info.param.seed);
                         });

}  // namespace
}  // namespace taldo::files
