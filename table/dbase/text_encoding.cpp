/*
 * Turns a code page declaration into an iconv charset name and converts text between that charset
 * and UTF-8. The static factories map .cpg text or a language byte to a name and accept it only if
 * iconv can open it. After that, decode and encode share one lazily opened pair of converters and
 * the convert loop, differing in what they emit for refused input. The two must stay in step:
 * decode keeps a refused byte raw, and encode recognises such a byte by utf8SequenceLength
 * returning 0.
 */
#include "text_encoding.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <utility>

namespace gv::table::dbase {
namespace {

// iconv_open reports failure with this value, not with a null pointer.
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

bool iconvKnows(const std::string& charset) {
  iconv_t cd = iconv_open("UTF-8", charset.c_str());
  if (cd == kNoConverter) return false;
  iconv_close(cd);
  return true;
}

// Language driver bytes of dBase and their code pages (the list ESRI and
// dBase IV use). 0 means "not given".
struct LanguageByte {
  int id;
  const char* charset;
};
constexpr LanguageByte kLanguageBytes[] = {
    {1, "CP437"},    {2, "CP850"},    {3, "CP1252"},   {4, "MACINTOSH"}, {8, "CP865"},    {9, "CP437"},
    {10, "CP850"},   {11, "CP437"},   {13, "CP437"},   {14, "CP850"},    {15, "CP437"},   {16, "CP850"},
    {17, "CP437"},   {18, "CP850"},   {19, "CP932"},   {20, "CP850"},    {21, "CP437"},   {22, "CP850"},
    {23, "CP865"},   {24, "CP437"},   {25, "CP437"},   {26, "CP850"},    {27, "CP437"},   {28, "CP863"},
    {29, "CP850"},   {31, "CP852"},   {34, "CP852"},   {35, "CP852"},    {36, "CP860"},   {37, "CP850"},
    {38, "CP866"},   {55, "CP850"},   {64, "CP852"},   {77, "CP936"},    {78, "CP949"},   {79, "CP950"},
    {80, "CP874"},   {87, "CP1252"},  {88, "CP1252"},  {89, "CP1252"},   {100, "CP852"},  {101, "CP866"},
    {102, "CP865"},  {103, "CP861"},  {106, "CP737"},  {107, "CP857"},   {108, "CP863"},  {120, "CP950"},
    {121, "CP949"},  {122, "CP936"},  {123, "CP932"},  {124, "CP874"},   {134, "CP737"},  {135, "CP852"},
    {136, "CP857"},  {200, "CP1250"}, {201, "CP1251"}, {202, "CP1254"},  {203, "CP1253"}, {204, "CP1257"},
};

// The casts to unsigned char matter: isspace and toupper are undefined for negative values, which
// bytes from 0x80 up can be in a plain char.
std::string upperTrimmed(std::string_view text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  std::string out(text.substr(begin, end - begin));
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool allDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The iconv name for what a .cpg file says: code page numbers as ESRI
// writes them ("1252", "ANSI 1252", "65001", "88591" for ISO-8859-1),
// "UTF8", "8859_1", or any name iconv itself knows.
std::string charsetOfCodePageText(std::string_view cpgText) {
  std::string name = upperTrimmed(cpgText);
  // Trimming again removes the blank after the prefix: "ANSI 1252" becomes " 1252", then "1252",
  // and ends as "CP1252".
  if (name.rfind("ANSI", 0) == 0) name = upperTrimmed(name.substr(4));
  if (name == "UTF-8" || name == "UTF8" || name == "65001") return "UTF-8";
  if (allDigits(name)) {
    // At least one digit must follow 8859: "88591" gives "ISO-8859-1" and "885915" gives
    // "ISO-8859-15", while a bare "8859" falls through to "CP8859".
    if (name.size() >= 5 && name.rfind("8859", 0) == 0) return "ISO-8859-" + name.substr(4);
    return "CP" + name;
  }
  if (name.rfind("8859", 0) == 0 && name.size() > 5 && (name[4] == '_' || name[4] == '-'))
    return "ISO-8859-" + name.substr(5);
  return name;
}

// Owns one descriptor and closes it once, hence no copying. Opening may fail, so users compare cd
// with kNoConverter before converting.
struct IconvHandle {
  iconv_t cd = kNoConverter;
  IconvHandle(const char* to, const char* from) : cd(iconv_open(to, from)) {}
  ~IconvHandle() {
    if (cd != kNoConverter) iconv_close(cd);
  }
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;
};

// Converts text with cd. At a sequence the converter refuses, onRefused
// appends what stands for it and returns how many input bytes it stood for.
template <class OnRefused>
std::string convert(iconv_t cd, std::string_view text, OnRefused onRefused) {
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  char buffer[1024];
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  // The descriptor is reused from call to call, so it is put back in its initial shift state
  // before new text.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  // Every pass ends the loop, empties a full buffer or steps over at least one byte, because
  // skipped is held between 1 and inLeft.
  while (inLeft > 0) {
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    // iconv moves in and inLeft past what it converted, even when it stops early, so the output
    // made so far is appended before the result is examined.
    const std::size_t done = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
    if (done != static_cast<std::size_t>(-1)) break;
    // Only the buffer was full; its content is already in out, and the next pass resumes at in
    // with the buffer empty.
    if (errno == E2BIG) continue;
    // EILSEQ (a sequence the code page has no character for) or EINVAL (a
    // sequence cut off at the end): step over it and start afresh.
    const std::size_t skipped = std::min(inLeft, std::max<std::size_t>(1, onRefused(std::string_view(in, inLeft), out)));
    in += skipped;
    inLeft -= skipped;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  char* outPtr = buffer;
  std::size_t outLeft = sizeof buffer;
  iconv(cd, nullptr, nullptr, &outPtr, &outLeft);  // the shift state's end, for stateful code pages
  out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
  return out;
}

}  // namespace

// Both directions are opened together for one charset, and each handle is checked separately by
// the method that uses it.
struct TextEncoding::Converters {
  explicit Converters(const std::string& charset)
      : decoder("UTF-8", charset.c_str()), encoder(charset.c_str(), "UTF-8") {}
  IconvHandle decoder;
  IconvHandle encoder;
};

TextEncoding::TextEncoding() : charset_("UTF-8") {}
TextEncoding::TextEncoding(std::string charset) : charset_(std::move(charset)) {}
TextEncoding::~TextEncoding() = default;
// Only the name is copied. Descriptors carry conversion state and have a single owner, so the copy
// opens its own on first use.
TextEncoding::TextEncoding(const TextEncoding& other) : charset_(other.charset_) {}
TextEncoding& TextEncoding::operator=(const TextEncoding& other) {
  if (this != &other) {
    charset_ = other.charset_;
    // The old descriptors belong to the previous charset; dropping them makes the next decode or
    // encode open the right ones.
    converters_.reset();
  }
  return *this;
}

// On false, out keeps its former value, so a caller can try another source for the encoding.
bool TextEncoding::fromCodePageFile(std::string_view cpgText, TextEncoding& out) {
  std::string charset = charsetOfCodePageText(cpgText);
  if (charset.empty() || !iconvKnows(charset)) return false;
  out = TextEncoding(std::move(charset));
  return true;
}

bool TextEncoding::fromLanguageByte(int languageByte, TextEncoding& out) {
  for (const LanguageByte& entry : kLanguageBytes) {
    if (entry.id == languageByte) {
      // A listed byte can still fail here, when the installed iconv lacks that charset.
      if (!iconvKnows(entry.charset)) return false;
      out = TextEncoding(entry.charset);
      return true;
    }
  }
  return false;
}

// UTF-8 text is returned without being validated. The method is const but may open converters_ and
// moves their state, so calls on the same object must not overlap.
std::string TextEncoding::decode(std::string_view bytes) const {
  if (isUtf8()) return std::string(bytes);
  if (!converters_) converters_ = std::make_unique<Converters>(charset_);
  if (converters_->decoder.cd == kNoConverter) return std::string(bytes);
  return convert(converters_->decoder.cd, bytes, [](std::string_view rest, std::string& out) {
    out += rest[0];  // kept as it is: not valid UTF-8 by itself, so it comes back unchanged
    return std::size_t{1};
  });
}

std::string TextEncoding::encode(std::string_view utf8) const {
  if (isUtf8()) return std::string(utf8);
  if (!converters_) converters_ = std::make_unique<Converters>(charset_);
  if (converters_->encoder.cd == kNoConverter) return std::string(utf8);
  return convert(converters_->encoder.cd, utf8, [](std::string_view rest, std::string& out) {
    // The length decides how much one mark replaces: a three-byte character absent from CP1252
    // becomes a single '?', not three.
    const std::size_t length = utf8SequenceLength(rest);
    if (length == 0) {
      out += rest[0];  // a byte kept from reading goes back as it came
      return std::size_t{1};
    }
    out += '?';  // a character this code page cannot hold
    return length;
  });
}

// Checks the lead byte, then the narrowed range of the second byte, then the rest. Leads 0xC0 and
// 0xC1 could only start overlong forms and are rejected with stray continuation bytes and leads
// above 0xF4.
std::size_t utf8SequenceLength(std::string_view text) {
  if (text.empty()) return 0;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // Below 0xA0 the sequence would encode a character that fits in two bytes.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // The same rule for four bytes: lower second bytes would encode characters that fit in three.
    if (lead == 0xF0) low = 0x90;
    // Keeps the result at or below U+10FFFF, the last code point.
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  return length;
}

// Walks whole sequences while they fit. For "aé" (three bytes) and maxBytes 2, 'a' takes one byte,
// "é" would reach 3, and the result is 1.
std::size_t utf8PrefixLength(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text.size();
  std::size_t end = 0;
  while (end < maxBytes) {
    // An invalid byte counts as one, so the loop still advances on text that is not UTF-8.
    const std::size_t length = std::max<std::size_t>(1, utf8SequenceLength(text.substr(end)));
    if (end + length > maxBytes) break;
    end += length;
  }
  return end;
}

}  // namespace gv::table::dbase
