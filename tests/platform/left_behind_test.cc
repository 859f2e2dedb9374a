#include "suite/platform/left_behind.h"

#include <gtest/gtest.h>

namespace autopick {
namespace {

// The report names the first entry that stayed and counts the rest, so
// that a home with thousands of stuck entries still gives one short line.
TEST(LeftBehind, NamesTheFirstEntryAndCountsTheRest) {
  LeftBehind left;
  EXPECT_TRUE(left.empty());
  EXPECT_EQ(left.text(), "");
  left.add("/home/a (and b)", "Permission denied");
  EXPECT_FALSE(left.empty());
  EXPECT_EQ(left.text(), "/home/a (and b): Permission denied");
  left.add("/home/c", "Device or resource busy");
  EXPECT_EQ(left.text(), "/home/a (and b): Permission denied (and 1 more)");
  for (int i = 0; i < 11; ++i) left.add("/home/d", "Directory not empty");
  EXPECT_EQ(left.text(), "/home/a (and b): Permission denied (and 12 more)");
}

}  // namespace
}  // namespace autopick
