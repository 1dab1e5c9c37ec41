#include "runtime/screen/menu_links.h"

#include <gtest/gtest.h>

#include <vector>

namespace taldo::screen {
namespace {

std::vector<MenuItemPlace> Column(int count) {
  std::vector<MenuItemPlace> items;
  for (int i = 0; i < count; ++i) items.push_back({5 + 2 * i, 30, 12});
  return items;
}

TEST(MenuLinksTest, StackedColumnWrapsDownToTheTopAndUpToTheBottom) {
  std::vector<MenuLinks> links = ComputeMenuLinks(Column(4), true);
  EXPECT_EQ(links[3].down, 0);
  EXPECT_EQ(links[0].up, 3);
  EXPECT_EQ(links[1].down, 2);
  EXPECT_EQ(links[1].up, 0);
}

TEST(MenuLinksTest, StackedColumnWithoutWrapHasNoDownFromTheBottom) {
  std::vector<MenuLinks> links = ComputeMenuLinks(Column(3), false);
  EXPECT_EQ(links[2].down, kNoLink);
  EXPECT_EQ(links[0].up, kNoLink);
  // Left and right find nobody beside: the nearest item overall.
  EXPECT_EQ(links[2].left, 1);
  EXPECT_EQ(links[2].right, 1);
  EXPECT_EQ(links[0].right, 1);
}

TEST(MenuLinksTest, ItemsOnOneRowLinkToNeighboursAndWrapAtTheEnds) {
  std::vector<MenuItemPlace> row = {{3, 10, 5}, {3, 20, 5}, {3, 30, 5}};
  std::vector<MenuLinks> links = ComputeMenuLinks(row, false);
  EXPECT_EQ(links[0].right, 1);
  EXPECT_EQ(links[1].right, 2);
  EXPECT_EQ(links[2].right, 0);  // leftmost of the row
  EXPECT_EQ(links[0].left, 2);   // rightmost of the row
  EXPECT_EQ(links[1].left, 0);
}

TEST(MenuLinksTest, VerticalTiesGoToTheNearerColumnThenTheKeysSide) {
  // Item 0 at the top; below it, on one row, one item to the left and one
  // to the right at the same column distance; a far one overlapping less.
  std::vector<MenuItemPlace> items = {
      {5, 20, 10}, {7, 16, 8}, {7, 24, 8}, {9, 20, 10}};
  std::vector<MenuLinks> links = ComputeMenuLinks(items, false);
  EXPECT_EQ(links[0].down, 2);  // equal distance: Down prefers the right
  EXPECT_EQ(links[3].up, 1);    // equal distance: Up prefers the left
}

TEST(MenuLinksTest, NonOverlappingItemsAreFoundByScaledDistance) {
  // Two items in different columns and rows: pass 1 finds nothing.
  std::vector<MenuItemPlace> items = {{5, 10, 5}, {8, 40, 5}, {4, 60, 5}};
  std::vector<MenuLinks> links = ComputeMenuLinks(items, true);
  EXPECT_EQ(links[0].down, 1);
  EXPECT_EQ(links[0].up, 2);
  EXPECT_EQ(links[0].right, 1);  // 9^2 + 30^2 = 981 beats 3^2 + 50^2
  EXPECT_EQ(links[0].left, 1);   // none to the left: the nearest overall
  EXPECT_EQ(links[1].up, 2);     // 12^2 + 20^2 = 544 beats 9^2 + 30^2
}

TEST(MenuLinksTest, EqualDistanceKeepsTheItemMetFirstInListOrder) {
  // Two items below, at the same distance on either side, neither
  // overlapping the first item's columns.
  std::vector<MenuItemPlace> right_first = {
      {10, 40, 2}, {12, 50, 2}, {12, 30, 2}};
  EXPECT_EQ(ComputeMenuLinks(right_first, false)[0].down, 1);
  std::vector<MenuItemPlace> left_first = {
      {10, 40, 2}, {12, 30, 2}, {12, 50, 2}};
  EXPECT_EQ(ComputeMenuLinks(left_first, false)[0].down, 1);
}

TEST(MenuLinksTest, DistanceScalesRowsInSixteenBitArithmetic) {
  EXPECT_EQ(MenuDistance(1, 1, 25, 80), 76 * 76 + 79 * 79);
  EXPECT_EQ(MenuDistance(5, 10, 4, 10), 9);  // 80 / 25 = 3
  EXPECT_EQ(MenuDistance(4, 10, 5, 10), 9);  // truncates towards zero
  EXPECT_EQ(MenuDistance(5, 10, 5, 13), 9);
}

TEST(MenuLinksTest, SingleItemHasNoLinks) {
  std::vector<MenuLinks> links = ComputeMenuLinks({{3, 3, 3}}, true);
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0], MenuLinks{});
}

}  // namespace
}  // namespace taldo::screen
