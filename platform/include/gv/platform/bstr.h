// BSTR: UTF-16 text with a 32-bit byte-length prefix stored just before the
// characters and a terminating zero after them. A null BSTR is the empty
// string everywhere.
#pragma once

#include <string>
#include <string_view>

#include "gv/platform/types.h"

extern "C" {
GV_PLATFORM_API BSTR SysAllocString(const OLECHAR* text);
GV_PLATFORM_API BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
GV_PLATFORM_API void SysFreeString(BSTR text);
GV_PLATFORM_API UINT SysStringLen(BSTR text);
GV_PLATFORM_API UINT SysStringByteLen(BSTR text);
// Replaces *target with a copy of text; false when memory runs out.
GV_PLATFORM_API int SysReAllocString(BSTR* target, const OLECHAR* text);
}

namespace gv::platform {

// The "ANSI code page" of this platform is UTF-8, and names on Linux are
// bytes that need not be UTF-8. One rule for names and texts alike, so that
// nothing read through a BSTR is changed by writing it back: each byte of an
// ill-formed UTF-8 sequence becomes the lone surrogate U+DC80..U+DCFF
// (U+DC00 + byte) and such a surrogate becomes that byte again. Any byte
// string survives utf8ToUtf16 then utf16ToUtf8 unchanged. Other lone
// surrogates, which no byte string produces, become U+FFFD. Text that must
// be valid UTF-8 (JSON, for example) has to replace the escaped bytes itself.
GV_PLATFORM_API std::u16string utf8ToUtf16(std::string_view text);
GV_PLATFORM_API std::string utf16ToUtf8(std::u16string_view text);

GV_PLATFORM_API BSTR bstrFromUtf8(std::string_view text);
GV_PLATFORM_API std::string bstrToUtf8(BSTR text);
inline std::u16string_view bstrView(BSTR text) {
  return text ? std::u16string_view(text, SysStringLen(text)) : std::u16string_view();
}

// Owns one BSTR; frees it on destruction.
class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(std::string_view utf8) : value_(bstrFromUtf8(utf8)) {}
  explicit Bstr(const OLECHAR* text) : value_(SysAllocString(text)) {}
  Bstr(const Bstr& other) : value_(SysAllocStringLen(other.value_, SysStringLen(other.value_))) {}
  Bstr(Bstr&& other) noexcept : value_(other.value_) { other.value_ = nullptr; }
  Bstr& operator=(Bstr other) noexcept {
    std::swap(value_, other.value_);
    return *this;
  }
  ~Bstr() { SysFreeString(value_); }

  static Bstr attach(BSTR raw) {
    Bstr b;
    b.value_ = raw;
    return b;
  }
  BSTR get() const { return value_; }
  BSTR* out() {
    SysFreeString(value_);
    value_ = nullptr;
    return &value_;
  }
  BSTR detach() {
    BSTR raw = value_;
    value_ = nullptr;
    return raw;
  }
  std::string utf8() const { return bstrToUtf8(value_); }
  std::u16string_view view() const { return bstrView(value_); }

 private:
  BSTR value_ = nullptr;
};

}  // namespace gv::platform
