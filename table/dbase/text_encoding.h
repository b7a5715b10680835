// The character set of a dBase table's text (cell values and field names).
// Text inside the system is UTF-8; a table whose .cpg or language byte names
// another code page is decoded on reading and encoded back on writing with
// glibc's iconv. Bytes that do not decode are kept as they are (a byte that
// is not valid UTF-8 in the decoded text), and such bytes are written back
// unchanged, so reading and writing a table returns its bytes. A character
// the code page cannot hold is written as '?'.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace gv::table::dbase {

class TextEncoding {
 public:
  // UTF-8, the encoding of every table this library creates.
  TextEncoding();
  ~TextEncoding();
  TextEncoding(const TextEncoding& other);
  TextEncoding& operator=(const TextEncoding& other);

  // The encoding a .cpg file names ("UTF-8", "1252", "ANSI 1252",
  // "ISO-8859-1", "88591", "CP850", ...); false when it names nothing iconv
  // knows.
  static bool fromCodePageFile(std::string_view cpgText, TextEncoding& out);
  // The encoding of a header's language driver byte; false for 0 and for
  // bytes without a known code page.
  static bool fromLanguageByte(int languageByte, TextEncoding& out);

  bool isUtf8() const { return charset_ == "UTF-8"; }
  // The iconv name of the code page ("UTF-8", "CP1252", ...).
  const std::string& charset() const { return charset_; }

  std::string decode(std::string_view bytes) const;
  std::string encode(std::string_view utf8) const;

 private:
  explicit TextEncoding(std::string charset);
  struct Converters;
  std::string charset_;
  mutable std::unique_ptr<Converters> converters_;  // opened on first use
};

// The length of the valid UTF-8 sequence at the start of text, 0 when it
// does not start with one.
std::size_t utf8SequenceLength(std::string_view text);

// The longest prefix of bytes (at most maxBytes) that does not end inside a
// UTF-8 sequence, for text that is UTF-8.
std::size_t utf8PrefixLength(std::string_view text, std::size_t maxBytes);

}  // namespace gv::table::dbase
