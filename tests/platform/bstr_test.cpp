/*
 * Checks strings that carry their length in front of the text, the owner class around them, and
 * the conversion between UTF-8 and UTF-16. The allocation tests look at raw memory as well as at
 * the API, because both the prefix and the terminator are part of the contract. The conversion
 * tests rest on one rule: a byte that is not valid UTF-8 becomes the lone surrogate 0xDC00 plus
 * the byte, and turns back into that byte on the way out. This lets any byte string, such as a
 * Latin-1 file name, pass through a Bstr unchanged.
 */
#include "gv/platform/bstr.h"

#include <gtest/gtest.h>

#include <vector>

#include <cstring>

namespace gv::platform {
namespace {

// Reads the four bytes just in front of the first character, so text must not be null. Copying
// them with memcpy avoids reading the characters through a pointer of another type.
uint32_t prefixOf(BSTR text) {
  uint32_t bytes;
  std::memcpy(&bytes, reinterpret_cast<const unsigned char*>(text) - sizeof bytes, sizeof bytes);
  return bytes;
}

TEST(Bstr, StoresByteLengthPrefixAndTerminator) {
  // The zero in the middle shows that the length comes from the prefix and not from a search for
  // the terminator: 3 units make 6 bytes.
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
  // The view spans five units, the four requested and the terminator, so all of them must be zero.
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
  // 0x80000000 units take 2^32 bytes, which wraps to 0 in a 32-bit prefix. The request has to be
  // refused before that product is used.
  EXPECT_EQ(SysAllocStringLen(nullptr, 0x80000000u), nullptr);
}

TEST(Bstr, ReAllocReplacesEvenFromItsOwnText) {
  BSTR text = SysAllocString(u"hello world");
  // The source points into the string being replaced, so the new copy must be made before the old
  // memory is freed.
  ASSERT_TRUE(SysReAllocString(&text, text + 6));
  EXPECT_EQ(bstrView(text), u"world");
  // A null source counts as success and leaves a null string, while a null target on the last line
  // is a failure.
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
  // After detach the owner no longer holds the string; attach passes that same pointer to a new
  // owner without copying the text.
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
  // The length counts UTF-16 units, so the clef adds two.
  EXPECT_EQ(SysStringLen(text.get()), utf16.size());
  EXPECT_EQ(text.utf8(), utf8);
}

TEST(Utf, EachByteOfAnIllFormedSequenceTravelsAsALoneSurrogate) {
  struct Case {
    const char* name;
    std::string input;
    std::u16string expected;
  };
  // Decoding resumes one byte after a bad one. In C3 C3 A9 only the first C3 is escaped, and the
  // remaining C3 A9 still gives é. The last case is valid and marks the upper limit.
  const Case cases[] = {
      {"stray continuation", "a\x80z", u"a\xDC80z"},
      {"invalid lead", "\xFF", u"\xDCFF"},
      {"truncated at end", "a\xC3", u"a\xDCC3"},
      {"truncated three-byte", "\xE2\x82z", u"\xDCE2\xDC82z"},
      {"truncated four-byte", "\xF0\x9F\x98", u"\xDCF0\xDC9F\xDC98"},
      {"overlong slash", "\xC0\xAF", u"\xDCC0\xDCAF"},
      {"overlong three-byte", "\xE0\x80\x80", u"\xDCE0\xDC80\xDC80"},
      {"encoded surrogate", "\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},
      {"a good sequence right after a bad lead", "\xC3\xC3\xA9", u"\xDCC3\u00E9"},
      {"largest code point", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8ToUtf16(c.input), c.expected) << c.name;
    EXPECT_EQ(utf16ToUtf8(c.expected), c.input) << c.name;
  }
}

TEST(Utf, AnyByteStringSurvivesABstr) {
  // Every byte value alone and after each lead byte, Latin-1 text, and a
  // name that mixes valid and invalid sequences.
  std::vector<std::string> names = {"caf\xE9.asc", "\xFF\xFE", "ok \xE2\x82\xAC then \xE2\x82 not", "\xF0\x9F\x98\x80"};
  for (int b = 0; b < 256; ++b) {
    names.push_back(std::string(1, static_cast<char>(b)));
    for (int lead : {0xC3, 0xE2, 0xF0}) names.push_back({static_cast<char>(lead), static_cast<char>(b)});
  }
  for (const std::string& name : names) {
    Bstr text(name);
    EXPECT_EQ(text.utf8(), name);
  }
}

// Only 0xDC80 to 0xDCFF stand for escaped bytes; other unpaired surrogates have no byte to return
// to and become EF BF BD.
TEST(Utf, SurrogatesNoByteStringGivesBecomeReplacementCharacters) {
  EXPECT_EQ(utf16ToUtf8(u"a\xD800z"), "a\xEF\xBF\xBDz");        // high without low
  EXPECT_EQ(utf16ToUtf8(u"\xD83D"), "\xEF\xBF\xBD");             // high at the end
  EXPECT_EQ(utf16ToUtf8(u"\xDC00\xDC7F"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // below the escapes
  EXPECT_EQ(utf16ToUtf8(u"\xDD00"), "\xEF\xBF\xBD");             // above them
  EXPECT_EQ(utf16ToUtf8(u"\xDD1E\xD834"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // reversed pair
  // Pairing is tried before the escape rule. D834 DC80 is U+1D080, although DC80 alone would mean
  // byte 80.
  EXPECT_EQ(utf16ToUtf8(u"\xD834\xDC80"), "\xF0\x9D\x82\x80");  // a pair, not an escape
}

}  // namespace
}  // namespace gv::platform
