// The neighbour map of a menu: for every item, the item that the cursor keys
// Up, Down, Left and Right move the selection bar to.
//
// The map is computed once, when the screen opens, from the absolute
// positions of the items.  It is computed in two passes:
//
// Pass 1, direct neighbours.  On the same row, Right goes to the nearest
// item to the right (else the leftmost item of the row) and Left to the
// nearest item to the left (else the rightmost).  Vertically only items whose
// columns overlap count; Down goes to the nearest item below and Up to the
// nearest above.  With wrap-around, an item on the far side is taken when
// none lies in the direction of the key: the topmost for Down, the
// bottom-most for Up.  Equal row distance is decided by the smaller column
// distance, then by the side (Down prefers the right, Up the left).
//
// Pass 2, for links pass 1 left missing, by the distance
// D = ((row difference * 80) / 25)^2 + (column difference)^2 worked out in
// 16-bit arithmetic (rows are scaled to be comparable with columns): the
// nearest item above for Up, below for Down, left for Left, right for Right,
// the first in list order on equal distance.  A Left or Right link still
// missing becomes the nearest item overall; Up and Down may stay missing.
#ifndef TALDO_RUNTIME_SCREEN_MENU_LINKS_H_
#define TALDO_RUNTIME_SCREEN_MENU_LINKS_H_

#include <vector>

namespace taldo::screen {

// No link in that direction.
inline constexpr int kNoLink = -1;

// Where a menu item stands on the screen (absolute, from 1).
struct MenuItemPlace {
  int row = 1;
  int column = 1;
  int length = 1;
};

// The links of one item: indexes into the item list, or kNoLink.
struct MenuLinks {
  int up = kNoLink;
  int down = kNoLink;
  int left = kNoLink;
  int right = kNoLink;
  bool operator==(const MenuLinks&) const = default;
};

// The map for `items` (one entry per item, in list order).  A menu with
// fewer than two items has no links.  `wrap` is the menu's wrap-around
// option.
std::vector<MenuLinks> ComputeMenuLinks(const std::vector<MenuItemPlace>& items,
                                        bool wrap);

// The scaled distance of pass 2 between two positions, in 16-bit
// arithmetic.
int MenuDistance(int row_a, int column_a, int row_b, int column_b);

}  // namespace taldo::screen

#endif  // TALDO_RUNTIME_SCREEN_MENU_LINKS_H_
