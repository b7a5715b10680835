// A registry holding the two test servers, and a widget created by ProgID.
#pragma once

#include <gtest/gtest.h>

#include "gv/typelib/gvtestalpha.h"
#include "gv/typelib/gvtestbeta.h"
#include "test_support.h"

namespace gv::test {

class WidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(gv::platform::createInstance("Gvtestalpha.gvTestWidget", widget)));
  }
  ScopedRegistry registry{{GV_TEST_ALPHA_LIBRARY, GV_TEST_BETA_LIBRARY}};
  gv::platform::ComPtr<ITestWidget> widget;
};

inline long lastError(ITestWidget* w) {
  LONG code = -12345;
  w->get_LastErrorCode(&code);
  return code;
}

}  // namespace gv::test
