// BSTR allocation and the UTF-8 <-> UTF-16 conversions.
//
// Memory layout: [uint32 byte length][characters][char16_t 0]. The BSTR
// points at the first character, so it can be passed as plain UTF-16 text.
#include "gv/platform/bstr.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr std::size_t kPrefixBytes = sizeof(uint32_t);
// The byte length must fit the 32-bit prefix.
constexpr UINT kMaxLength = (std::numeric_limits<uint32_t>::max() - kPrefixBytes - sizeof(OLECHAR)) / sizeof(OLECHAR);

unsigned char* blockOf(BSTR text) { return reinterpret_cast<unsigned char*>(text) - kPrefixBytes; }

std::size_t lengthOf(const OLECHAR* text) {
  std::size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

constexpr char16_t kReplacement = 0xFFFD;
// Byte b (0x80..0xFF) of an ill-formed UTF-8 sequence travels as U+DC00 + b.
constexpr char32_t kEscapeBase = 0xDC00;

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

extern "C" {

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  if (length > kMaxLength) return nullptr;
  const uint32_t bytes = length * static_cast<uint32_t>(sizeof(OLECHAR));
  // calloc: a BSTR allocated without text starts out as zeros, not garbage.
  auto* block = static_cast<unsigned char*>(std::calloc(1, kPrefixBytes + bytes + sizeof(OLECHAR)));
  if (!block) return nullptr;
  std::memcpy(block, &bytes, kPrefixBytes);
  BSTR result = reinterpret_cast<BSTR>(block + kPrefixBytes);
  if (text && length) std::memcpy(result, text, bytes);
  return result;
}

BSTR SysAllocString(const OLECHAR* text) {
  if (!text) return nullptr;
  std::size_t length = lengthOf(text);
  if (length > kMaxLength) return nullptr;
  return SysAllocStringLen(text, static_cast<UINT>(length));
}

void SysFreeString(BSTR text) {
  if (text) std::free(blockOf(text));
}

UINT SysStringByteLen(BSTR text) {
  if (!text) return 0;
  uint32_t bytes;
  std::memcpy(&bytes, blockOf(text), kPrefixBytes);
  return bytes;
}

UINT SysStringLen(BSTR text) { return SysStringByteLen(text) / sizeof(OLECHAR); }

int SysReAllocString(BSTR* target, const OLECHAR* text) {
  if (!target) return 0;
  // Allocate before freeing: text may point into *target.
  BSTR copy = SysAllocString(text);
  if (text && !copy) return 0;
  SysFreeString(*target);
  *target = copy;
  return 1;
}

}  // extern "C"

namespace gv::platform {

// Names on Linux are bytes, not text: each byte of an ill-formed sequence
// becomes the lone surrogate U+DC80..U+DCFF that utf16ToUtf8 turns back into
// that byte, so any byte string survives a trip through a BSTR.
std::u16string utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const unsigned char* start = p;
    unsigned char lead = *p++;
    if (lead < 0x80) {
      out += static_cast<char16_t>(lead);
      continue;
    }
    int trailing = 0;
    char32_t cp = 0;
    // Bounds of the first continuation byte exclude overlong forms,
    // surrogates and values above U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    bool complete = true;
    if (lead >= 0xC2 && lead <= 0xDF) {
      trailing = 1;
      cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      trailing = 2;
      cp = lead & 0x0F;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      trailing = 3;
      cp = lead & 0x07;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      complete = false;
    }
    for (int i = 0; complete && i < trailing; ++i) {
      if (p == end || !isContinuation(*p) || (i == 0 && (*p < low || *p > high))) {
        complete = false;
        break;
      }
      cp = cp << 6 | (*p++ & 0x3F);
    }
    if (!complete) {
      // Only the lead byte is escaped; what follows it is looked at afresh.
      out += static_cast<char16_t>(kEscapeBase + *start);
      p = start + 1;
    } else if (cp < 0x10000) {
      out += static_cast<char16_t>(cp);
    } else {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 | cp >> 10);
      out += static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
    }
  }
  return out;
}

std::string utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF) {
      out += static_cast<char>(unit - kEscapeBase);  // an escaped byte
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      appendUtf8(out, kReplacement);  // a surrogate without its partner
    } else {
      appendUtf8(out, unit);
    }
  }
  return out;
}

BSTR bstrFromUtf8(std::string_view text) {
  std::u16string wide = utf8ToUtf16(text);
  if (wide.size() > kMaxLength) return nullptr;
  return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

std::string bstrToUtf8(BSTR text) { return utf16ToUtf8(bstrView(text)); }

}  // namespace gv::platform
