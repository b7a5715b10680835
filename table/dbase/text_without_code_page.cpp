/*
 * Decides between UTF-8 and Windows ANSI by looking at the table's own bytes. Field names are
 * tested first, as they are already in memory; then the records are read in chunks and each
 * character column is tested. The first field that is not UTF-8 settles the answer for the whole
 * table, and running out of evidence leaves UTF-8.
 */
#include "text_without_code_page.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "gv/platform/file_io.h"

namespace gv::table::dbase {
namespace {

constexpr int kWindowsAnsiLanguageByte = 87;
constexpr std::uint64_t kChunkBytes = std::uint64_t{1} << 20;

// UTF-8 throughout; a sequence cut by the end of the field (a writer
// shortening text to the column width) still counts as UTF-8.
bool isUtf8Field(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t length = utf8SequenceLength(text.substr(at));
    if (length == 0) {
      const auto lead = static_cast<unsigned char>(text[at]);
      // The lead byte gives the full length: with 0xE2 0x82 at the end, 3 bytes are wanted and 2
      // are left, so the field counts as cut.
      const std::size_t wanted = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
      const bool cut = lead >= 0xC2 && lead <= 0xF4 && text.size() - at < wanted &&
                       std::all_of(text.begin() + static_cast<std::ptrdiff_t>(at) + 1, text.end(),
                                   [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; });
      return cut;
    }
    at += length;
  }
  return true;
}

}  // namespace

TextEncoding encodingOfUnmarkedTable(int fd, std::uint64_t size, const DBFInfo& info) {
  TextEncoding windowsAnsi;
  // Without an iconv converter for this code page there is no alternative to choose, so the table
  // stays UTF-8.
  if (!TextEncoding::fromLanguageByte(kWindowsAnsiLanguageByte, windowsAnsi)) return TextEncoding();
  for (int i = 0; i < info.nFields; ++i) {
    // Descriptors are 32 bytes apart. A name may fill all 11 bytes without a terminator, hence
    // strnlen.
    const char* name = info.pszHeader + 32 * i;
    if (!isUtf8Field(std::string_view(name, strnlen(name, 11)))) return windowsAnsi;
  }
  std::vector<int> textFields;
  for (int i = 0; i < info.nFields; ++i)
    if (info.pachFieldType[i] == 'C') textFields.push_back(i);
  if (textFields.empty() || info.nRecords <= 0) return TextEncoding();

  // Whole records, a chunk at a time; the header check put them all in the file.
  const auto recordLength = static_cast<std::uint64_t>(info.nRecordLength);
  // At least one record per chunk, even if a record exceeds kChunkBytes; with 300-byte records a
  // chunk holds 3495.
  const std::uint64_t perChunk = std::max<std::uint64_t>(1, kChunkBytes / recordLength);
  std::vector<char> chunk;
  for (std::uint64_t first = 0; first < static_cast<std::uint64_t>(info.nRecords); first += perChunk) {
    const std::uint64_t count = std::min<std::uint64_t>(perChunk, static_cast<std::uint64_t>(info.nRecords) - first);
    const std::uint64_t offset = static_cast<std::uint64_t>(info.nHeaderLength) + first * recordLength;
    // A range beyond the file ends the scan with UTF-8, as does a short read below.
    if (offset + count * recordLength > size) return TextEncoding();
    chunk.resize(count * recordLength);
    if (gv::platform::preadFull(fd, chunk.data(), chunk.size(), static_cast<std::int64_t>(offset)) != chunk.size())
      return TextEncoding();
    for (std::uint64_t r = 0; r < count; ++r) {
      const char* record = chunk.data() + r * recordLength;
      for (int i : textFields) {
        // The cell is tested at full column width; padding blanks are ASCII and pass.
        const std::string_view cell(record + info.panFieldOffset[i], static_cast<std::size_t>(info.panFieldSize[i]));
        if (!isUtf8Field(cell)) return windowsAnsi;
      }
    }
  }
  return TextEncoding();
}

}  // namespace gv::table::dbase
