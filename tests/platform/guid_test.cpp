/*
 * Converts GUIDs to their braced text and back, using one sample whose digits include letters so
 * that case matters. Formatting yields upper case, parsing takes either case, and text of any
 * other shape gives an empty optional.
 */
#include "gv/platform/unknown.h"

#include <gtest/gtest.h>

namespace gv::platform {
namespace {

constexpr GUID kSample{0x6B29FC40, 0xCA47, 0x1067, {0xB3, 0x1D, 0x00, 0xDD, 0x01, 0x06, 0x62, 0xDA}};

TEST(Guid, FormatsUpperCaseInBraces) {
  EXPECT_EQ(guidToString(kSample), "{6B29FC40-CA47-1067-B31D-00DD010662DA}");
  EXPECT_EQ(guidToString(GUID_NULL), "{00000000-0000-0000-0000-000000000000}");
}

TEST(Guid, ParsesEitherCase) {
  EXPECT_EQ(guidFromString("{6B29FC40-CA47-1067-B31D-00DD010662DA}"), kSample);
  EXPECT_EQ(guidFromString("{6b29fc40-ca47-1067-b31d-00dd010662da}"), kSample);
  EXPECT_EQ(guidFromString(guidToString(IID_IDispatch)), IID_IDispatch);
}

TEST(Guid, RejectsAnythingElse) {
  // Several entries keep the correct length of 38 characters, so a length check alone would let
  // them through: a hyphen moved to the end, a G, a blank and round brackets.
  const char* bad[] = {
      "",
      "6B29FC40-CA47-1067-B31D-00DD010662DA",
      "{6B29FC40-CA47-1067-B31D-00DD010662DA",
      "{6B29FC40-CA47-1067-B31D-00DD010662D}",
      "{6B29FC40-CA47-1067-B31D-00DD010662DAA}",
      "{6B29FC40CA47-1067-B31D-00DD010662DA-}",
      "{6B29FC4G-CA47-1067-B31D-00DD010662DA}",
      "{6B29FC40-CA47-1067-B31D-00DD010662D }",
      "(6B29FC40-CA47-1067-B31D-00DD010662DA)",
  };
  for (const char* text : bad) EXPECT_EQ(guidFromString(text), std::nullopt) << text;
}

}  // namespace
}  // namespace gv::platform
