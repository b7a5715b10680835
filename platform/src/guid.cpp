// Text form of a GUID: "{6B29FC40-CA47-1067-B31D-00DD010662DA}".
#include <array>
#include <cstdio>
#include <string_view>

#include "gv/platform/types.h"

namespace gv::platform {

namespace {

// 32 digits, 4 hyphens and 2 braces.
constexpr std::size_t kBracedLength = 38;
// Offsets of the hexadecimal digit pairs of the 16 bytes, in the order the
// bytes appear in the text (Data1, Data2 and Data3 are written big-endian).
constexpr std::array<std::size_t, 16> kBytePositions{1, 3, 5, 7, 10, 12, 15, 17, 20, 22, 25, 27, 29, 31, 33, 35};
constexpr std::array<std::size_t, 4> kHyphenPositions{9, 14, 19, 24};

// Accepts either case and returns -1 for any other character, which guidFromString tests for.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// Each field is zero-padded to its full width, so the text is always kBracedLength characters; the
// buffer has one more for the terminating zero.
std::string guidToString(const GUID& guid) {
  char text[kBracedLength + 1];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(guid.Data1), static_cast<unsigned>(guid.Data2),
                static_cast<unsigned>(guid.Data3), guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3],
                guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  return std::string(text, kBracedLength);
}

std::optional<GUID> guidFromString(std::string_view text) {
  // The exact length is checked first, so the fixed offsets used below are within the text.
  // Missing braces or surrounding spaces are refused.
  if (text.size() != kBracedLength || text.front() != '{' || text.back() != '}') return std::nullopt;
  for (std::size_t pos : kHyphenPositions)
    if (text[pos] != '-') return std::nullopt;

  std::array<uint8_t, 16> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    int high = hexValue(text[kBytePositions[i]]);
    int low = hexValue(text[kBytePositions[i] + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes[i] = static_cast<uint8_t>(high << 4 | low);
  }

  GUID guid{};
  // Built with shifts, so the result does not depend on the machine's byte order: the text
  // 6B29FC40 gives Data1 = 0x6B29FC40.
  guid.Data1 = uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
  guid.Data2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
  guid.Data3 = static_cast<uint16_t>(bytes[6] << 8 | bytes[7]);
  // The last eight bytes keep their text order, matching how guidToString prints Data4.
  for (int i = 0; i < 8; ++i) guid.Data4[i] = bytes[8 + i];
  return guid;
}

}  // namespace gv::platform
