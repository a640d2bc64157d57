// The property inspector on the offscreen platform.
#include "explorer/window/Propexplbox.h"

#include <gtest/gtest.h>

#include "tests/explorer/window/OffscreenApp.h"

namespace {

TEST(PropExplBox, AnEmptyBoxHasNoRowsAndSelectsNothing) {
  RequireApplication();
  TPropExplBox box;
  box.resize(300, 200);
  box.show();
  EXPECT_EQ(box.GetCount(), 0);
  box.SelectItem(3);
  EXPECT_EQ(box.CurrentIndex(), -1);
  EXPECT_FALSE(box.Selection->isVisible());
}

}  // namespace
