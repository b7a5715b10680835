#include "gv/platform/bstr.h"

#include <gtest/gtest.h>

#include <cstring>

namespace gv::platform {
namespace {

uint32_t prefixOf(BSTR text) {
  uint32_t bytes;
  std::memcpy(&bytes, reinterpret_cast<const unsigned char*>(text) - sizeof bytes, sizeof bytes);
  return bytes;
}

TEST(Bstr, StoresByteLengthPrefixAndTerminator) {
  const OLECHAR withZero[] = {u'a', 0, u'b'};
  BSTR text = SysAllocStringLen(withZero, 3);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(prefixOf(text), 6u);
  EXPECT_EQ(SysStringLen(text), 3u);
  EXPECT_EQ(SysStringByteLen(text), 6u);
  EXPECT_EQ(text[1], 0);
  EXPECT_EQ(text[2], u'b');
  EXPECT_EQ(text[3], 0);
  SysFreeString(text);

  BSTR blank = SysAllocStringLen(nullptr, 4);
  ASSERT_NE(blank, nullptr);
  EXPECT_EQ(std::u16string_view(blank, 5), std::u16string_view(u"\0\0\0\0\0", 5));
  SysFreeString(blank);

  BSTR plain = SysAllocString(u"abc");
  EXPECT_EQ(bstrView(plain), u"abc");
  EXPECT_EQ(prefixOf(plain), 6u);
  SysFreeString(plain);
}

TEST(Bstr, NullIsTheEmptyString) {
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);
  SysFreeString(nullptr);
  EXPECT_EQ(bstrToUtf8(nullptr), "");
  EXPECT_TRUE(bstrView(nullptr).empty());
  Bstr empty;
  EXPECT_EQ(empty.utf8(), "");
  Bstr copy(empty);
  EXPECT_TRUE(copy.view().empty());
}

TEST(Bstr, LengthBeyondThePrefixIsRefused) {
  EXPECT_EQ(SysAllocStringLen(nullptr, 0xFFFFFFFFu), nullptr);
  EXPECT_EQ(SysAllocStringLen(nullptr, 0x80000000u), nullptr);
}

TEST(Bstr, ReAllocReplacesEvenFromItsOwnText) {
  BSTR text = SysAllocString(u"hello world");
  ASSERT_TRUE(SysReAllocString(&text, text + 6));
  EXPECT_EQ(bstrView(text), u"world");
  ASSERT_TRUE(SysReAllocString(&text, nullptr));
  EXPECT_EQ(text, nullptr);
  EXPECT_FALSE(SysReAllocString(nullptr, u"x"));
}

TEST(Bstr, OwnerCopiesMovesAndDetaches) {
  Bstr a("Grüße");
  Bstr b(a);
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(b.utf8(), "Grüße");
  Bstr c(std::move(a));
  EXPECT_EQ(a.get(), nullptr);
  EXPECT_EQ(c.view(), u"Grüße");
  BSTR raw = c.detach();
  EXPECT_EQ(c.get(), nullptr);
  Bstr back = Bstr::attach(raw);
  EXPECT_EQ(back.utf8(), "Grüße");
}

TEST(Utf, NonAsciiTextRoundTrips) {
  // Two-, three- and four-byte sequences; the clef is a surrogate pair.
  const std::string utf8 = "Zürich – 東京 \xF0\x9D\x84\x9E!";
  const std::u16string utf16 = utf8ToUtf16(utf8);
  EXPECT_EQ(utf16, u"Z\u00FCrich \u2013 \u6771\u4EAC \xD834\xDD1E!");
  EXPECT_EQ(utf16ToUtf8(utf16), utf8);

  Bstr text(utf8);
  EXPECT_EQ(SysStringLen(text.get()), utf16.size());
  EXPECT_EQ(text.utf8(), utf8);
}

TEST(Utf, InvalidUtf8BecomesReplacementCharacters) {
  struct Case {
    const char* name;
    std::string input;
    std::u16string expected;
  };
  const Case cases[] = {
      {"stray continuation", "a\x80z", u"a\uFFFDz"},
      {"invalid lead", "\xFF", u"\uFFFD"},
      {"truncated at end", "a\xC3", u"a\uFFFD"},
      {"truncated three-byte is one", "\xE2\x82z", u"\uFFFDz"},
      {"truncated four-byte is one", "\xF0\x9F\x98", u"\uFFFD"},
      {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"overlong three-byte", "\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"largest code point", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8ToUtf16(c.input), c.expected) << c.name;
}

TEST(Utf, LoneSurrogatesBecomeReplacementCharacters) {
  const std::u16string high = u"a\xD800z";
  const std::u16string low = u"\xDC00";
  const std::u16string highAtEnd = u"\xD83D";
  const std::u16string reversed = u"\xDD1E\xD834";
  EXPECT_EQ(utf16ToUtf8(high), "a\xEF\xBF\xBDz");
  EXPECT_EQ(utf16ToUtf8(low), "\xEF\xBF\xBD");
  EXPECT_EQ(utf16ToUtf8(highAtEnd), "\xEF\xBF\xBD");
  EXPECT_EQ(utf16ToUtf8(reversed), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace gv::platform
