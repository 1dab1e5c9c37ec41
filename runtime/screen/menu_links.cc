#include "runtime/screen/menu_links.h"

#include <cstdint>
#include <cstdlib>

namespace taldo::screen {
namespace {

// Rows are scaled by 80 / 25 so that a row step weighs about as much as the
// same distance in columns (fixed: the screen's columns and rows).
constexpr int16_t kColumnScale = 80;
constexpr int16_t kRowScale = 25;

int End(const MenuItemPlace& p) { return p.column + p.length - 1; }

bool Within(int x, int low, int high) { return x >= low && x <= high; }

// True when the columns of `o` overlap those of `i`.
bool Overlaps(const MenuItemPlace& i, const MenuItemPlace& o) {
  return Within(i.column, o.column, End(o)) ||
         Within(End(i), o.column, End(o)) ||
         (o.column >= i.column && End(o) <= End(i));
}

// A vertical candidate: its row distance d = I.row - O.row and the column
// distance to I.
struct Candidate {
  int index = kNoLink;
  int d = 0;
  int column_distance = 0;
  bool right_of_item = false;
};

// True when `c` beats `best` for Down (`down`) or Up.  Among items on the
// preferred side the nearest row wins; on the far side (wrap-around) the
// farthest.  Ties: the smaller column distance, then the side of the key.
bool Beats(const Candidate& c, const Candidate& best, bool down) {
  if (best.index == kNoLink) return true;
  bool c_near = down ? c.d < 0 : c.d > 0;
  bool best_near = down ? best.d < 0 : best.d > 0;
  if (c_near != best_near) return c_near;
  if (c.d != best.d) {
    // Near side: the d closest to 0; far side: the d farthest from 0.  For
    // Down both mean the larger d, for Up the smaller.
    return down ? c.d > best.d : c.d < best.d;
  }
  if (c.column_distance != best.column_distance) {
    return c.column_distance < best.column_distance;
  }
  if (c.right_of_item != best.right_of_item) {
    return down ? c.right_of_item : !c.right_of_item;
  }
  return false;
}

void DirectLinks(const std::vector<MenuItemPlace>& items, int i, bool wrap,
                 MenuLinks& links) {
  const MenuItemPlace& item = items[i];
  int right_pos = 0, right_neg = 0, left_pos = 0, left_neg = 0;
  int right_pos_index = kNoLink, right_neg_index = kNoLink;
  int left_pos_index = kNoLink, left_neg_index = kNoLink;
  Candidate down, up;
  for (int o = 0; o < static_cast<int>(items.size()); ++o) {
    if (o == i) continue;
    const MenuItemPlace& other = items[o];
    if (other.row == item.row) {
      int d = other.column - item.column;
      if (d > 0 && (right_pos_index == kNoLink || d < right_pos)) {
        right_pos = d;
        right_pos_index = o;
      }
      if (d < 0 && (right_neg_index == kNoLink || d < right_neg)) {
        right_neg = d;
        right_neg_index = o;
      }
      if (-d > 0 && (left_pos_index == kNoLink || -d < left_pos)) {
        left_pos = -d;
        left_pos_index = o;
      }
      if (-d < 0 && (left_neg_index == kNoLink || -d < left_neg)) {
        left_neg = -d;
        left_neg_index = o;
      }
      continue;
    }
    if (!Overlaps(item, other)) continue;
    Candidate c;
    c.index = o;
    c.d = item.row - other.row;
    c.column_distance = std::abs(other.column - item.column);
    c.right_of_item = other.column > item.column;
    if ((c.d < 0 || wrap) && Beats(c, down, true)) down = c;
    if ((c.d > 0 || wrap) && Beats(c, up, false)) up = c;
  }
  links.right = right_pos_index != kNoLink ? right_pos_index : right_neg_index;
  links.left = left_pos_index != kNoLink ? left_pos_index : left_neg_index;
  links.down = down.index;
  links.up = up.index;
}

void NearestLinks(const std::vector<MenuItemPlace>& items, int i,
                  MenuLinks& links) {
  const MenuItemPlace& item = items[i];
  bool need_up = links.up == kNoLink, need_down = links.down == kNoLink;
  bool need_left = links.left == kNoLink, need_right = links.right == kNoLink;
  int nearest = kNoLink, nearest_d = 0;
  int best_up = 0, best_down = 0, best_left = 0, best_right = 0;
  for (int o = 0; o < static_cast<int>(items.size()); ++o) {
    if (o == i) continue;
    const MenuItemPlace& other = items[o];
    int d = MenuDistance(item.row, item.column, other.row, other.column);
    if (nearest == kNoLink || d < nearest_d) {
      nearest = o;
      nearest_d = d;
    }
    if (other.row < item.row) {
      if (need_up && (links.up == kNoLink || d < best_up)) {
        links.up = o;
        best_up = d;
      }
    } else if (other.row > item.row) {
      if (need_down && (links.down == kNoLink || d < best_down)) {
        links.down = o;
        best_down = d;
      }
    }
    if (other.column < item.column) {
      if (need_left && (links.left == kNoLink || d < best_left)) {
        links.left = o;
        best_left = d;
      }
    } else if (other.column > item.column) {
      if (need_right && (links.right == kNoLink || d < best_right)) {
        links.right = o;
        best_right = d;
      }
    }
  }
  if (links.left == kNoLink) links.left = nearest;
  if (links.right == kNoLink) links.right = nearest;
}

}  // namespace

int MenuDistance(int row_a, int column_a, int row_b, int column_b) {
  // The arithmetic is done in 16 bits, as the map has always been computed;
  // with rows 1..25 and columns 1..80 nothing overflows.
  int16_t rows = static_cast<int16_t>(row_a - row_b);
  int16_t columns = static_cast<int16_t>(column_a - column_b);
  int16_t scaled = static_cast<int16_t>(rows * kColumnScale / kRowScale);
  int16_t d = static_cast<int16_t>(scaled * scaled + columns * columns);
  return d;
}

std::vector<MenuLinks> ComputeMenuLinks(const std::vector<MenuItemPlace>& items,
                                        bool wrap) {
  std::vector<MenuLinks> links(items.size());
  if (items.size() < 2) return links;
  for (int i = 0; i < static_cast<int>(items.size()); ++i) {
    DirectLinks(items, i, wrap, links[i]);
    MenuLinks& l = links[i];
    if (l.up != kNoLink && l.down != kNoLink && l.left != kNoLink &&
        l.right != kNoLink) {
      continue;
    }
    NearestLinks(items, i, l);
  }
  return links;
}

}  // namespace taldo::screen
