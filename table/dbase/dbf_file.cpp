/*
 * Opens a dBase table from a path or takes over a descriptor, and both ways end in load, which
 * owns the descriptor from its first line. load lets shapelib parse the header, checks the parsed
 * numbers against one another and the file, picks the text encoding, and only then decodes the
 * column names, which need that encoding. Cell reads rely on the record count and columns load
 * left behind: they check their indexes against these, fetch the raw cell text through shapelib,
 * and decode or parse it.
 */
#include "dbf_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

#include "gv/frame/variant_values.h"
#include "gv/platform/file_io.h"
#include "shapelib_io.h"
#include "table_names.h"
#include "text_without_code_page.h"

namespace gv::table::dbase {
namespace {

constexpr std::uint64_t kFileHeaderSize = 32;
// Bounds what is read into memory; a larger .cpg is treated as if there were none.
constexpr std::size_t kLargestCodePageFile = 4096;

// Strips spaces and tabs only, on the stored bytes before decoding; a text of blanks alone comes
// back empty.
std::string trimmed(std::string_view text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  return std::string(text.substr(begin, end - begin));
}

// The .cpg beside a table, when there is a small regular one.
bool readCodePageFile(const std::string& tablePath, std::string& text) {
  const std::string path = codePageFileOf(tablePath);
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= static_cast<off_t>(kLargestCodePageFile);
  if (ok) {
    text.resize(static_cast<std::size_t>(st.st_size));
    // Shrinks the text to the bytes really read, in case the file became shorter after fstat.
    text.resize(gv::platform::preadFull(fd, text.data(), text.size(), 0));
  }
  ::close(fd);
  return ok;
}

std::string number(std::uint64_t value) { return std::to_string(value); }

}  // namespace

std::unique_ptr<DbfFile> DbfFile::open(const std::string& path, Failure& why, std::string& detail) {
  why = Failure::None;
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    why = Failure::Unreadable;
    detail = std::strerror(errno);
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    why = Failure::NotRegular;
    // st starts zeroed, so a failed fstat has no directory bit and is reported as not a regular
    // file.
    detail = S_ISDIR(st.st_mode) ? "is a directory" : "not a regular file";
    return nullptr;
  }
  std::unique_ptr<DbfFile> file(new DbfFile);
  file->path_ = path;
  std::string cpg;
  // Must come before load, which chooses the encoding from the .cpg text stored here. A missing or
  // refused .cpg is no error.
  if (readCodePageFile(path, cpg)) {
    file->storage_.hasCodePageFile = true;
    file->storage_.codePageText = cpg;
  }
  // On failure the descriptor already belongs to file, so dropping file closes it; closing it here
  // too would close it twice.
  if (!file->load(fd, static_cast<std::uint64_t>(st.st_size), detail)) {
    why = Failure::NotATable;
    return nullptr;
  }
  return file;
}

// Owns fd from the call on, so it is closed on every failure path. The given storage supplies the
// .cpg text without reading the disk; load still runs every check and sets the encoding and
// language byte anew.
std::unique_ptr<DbfFile> DbfFile::adopt(int fd, const std::string& path, const TextStorage& storage,
                                        std::string& detail) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    detail = std::strerror(errno);
    return nullptr;
  }
  std::unique_ptr<DbfFile> file(new DbfFile);
  file->path_ = path;
  file->storage_ = storage;
  if (!file->load(fd, static_cast<std::uint64_t>(st.st_size), detail)) return nullptr;
  return file;
}

bool DbfFile::load(int fd, std::uint64_t size, std::string& detail) {
  fd_ = fd;  // closed by the destructor from here on
  // The smallest table is 33 bytes: the 32-byte header and at least one byte after it.
  if (size < kFileHeaderSize + 1) {
    detail = "the file is shorter than a dBase header";
    return false;
  }
  ShapelibMessages& messages = shapelibMessages();
  // The message text is shared by all tables on this thread; clearing it keeps an earlier table's
  // error out of this one's detail.
  messages.last.clear();
  handle_ = openTableOnDescriptor(fd, size);
  if (!handle_) {
    detail = messages.last.empty() ? "not a dBase table" : messages.last;
    return false;
  }
  // shapelib takes the header's record count, header length and record
  // length as they are; check them against each other and against the file.
  const DBFInfo& info = *handle_;
  const auto headerLength = static_cast<std::uint64_t>(info.nHeaderLength);
  const auto recordLength = static_cast<std::uint64_t>(info.nRecordLength);
  const auto records = static_cast<std::uint64_t>(info.nRecords);
  const auto fields = static_cast<std::uint64_t>(info.nFields);
  if (info.nRecords < 0 || info.nFields < 0 || recordLength == 0) {
    detail = "the header's counts are negative or zero";
    return false;
  }
  // Each field descriptor takes 32 bytes, so three fields need a header length of at least 32 + 96
  // = 128.
  if (headerLength > size || headerLength < kFileHeaderSize + 32 * fields) {
    detail = "header length " + number(headerLength) + " does not fit " + number(fields) + " fields in a file of " +
             number(size) + " bytes";
    return false;
  }
  std::uint64_t used = 1;  // the deletion flag
  for (int i = 0; i < info.nFields; ++i) {
    const auto offset = static_cast<std::int64_t>(info.panFieldOffset[i]);
    const auto width = static_cast<std::int64_t>(info.panFieldSize[i]);
    // Every field takes at least one byte (shapelib writes none narrower),
    // so a table never holds more cells than its file has bytes.
    if (width < 1) {
      detail = "field " + number(static_cast<std::uint64_t>(i) + 1) + " has no width";
      return false;
    }
    // Offset 0 is the deletion flag, so fields start at 1. With a record length of 11, a field at
    // offset 1 may be 10 wide (1 + 10 = 11), but not 11.
    if (offset < 1 || static_cast<std::uint64_t>(offset + width) > recordLength) {
      detail = "field " + number(static_cast<std::uint64_t>(i) + 1) + " lies outside the record length " +
               number(recordLength);
      return false;
    }
    // Summing the widths catches overlapping fields that each pass the check above: two 10-byte
    // fields both at offset 1 fit a record length of 11 one by one, yet need 21 bytes together.
    used += static_cast<std::uint64_t>(width);
  }
  if (used > recordLength) {
    detail = "the fields need " + number(used) + " bytes; the record length is " + number(recordLength);
    return false;
  }
  // 31-bit counts times 16-bit lengths cannot overflow 64 bits.
  if (headerLength + records * recordLength > size) {
    detail = "the header promises " + number(records) + " records of " + number(recordLength) +
             " bytes; the file holds " + number((size - headerLength) / recordLength);
    return false;
  }
  // shapelib takes a record count beyond 2^31 - 1 as none, and finds the
  // fields by the header length: check both against the header's bytes.
  unsigned char head[kFileHeaderSize] = {};
  if (gv::platform::preadFull(fd, head, sizeof head, 0) != sizeof head) {
    detail = "the header cannot be read";
    return false;
  }
  // The count is stored low byte first: bytes 2C 01 00 00 give 0x2C + 0x100 = 300. The top byte is
  // widened before its shift, so a value of 0x80 or more does not reach the sign bit of an int.
  const std::uint64_t promised = head[4] | head[5] << 8 | head[6] << 16 | std::uint64_t{head[7]} << 24;
  if (promised != records) {
    detail = "the header promises " + number(promised) + " records, beyond what a table can hold";
    return false;
  }
  // The descriptors end with a carriage return (before a backlink area, if
  // any); writers that leave it out start the records right after them. A
  // header length cut short of the descriptors would start the records
  // inside them.
  const std::uint64_t descriptorsEnd = kFileHeaderSize + 32 * fields;
  unsigned char mark = 0;
  // Stays false when the file ends right at the descriptors, so there is no byte to judge.
  const bool marked = descriptorsEnd < size && gv::platform::preadFull(fd, &mark, 1, descriptorsEnd) == 1;
  const bool terminated = descriptorsEnd < headerLength && marked && mark == '\r';
  // Without a terminator, the next byte must be a deletion flag (blank or '*') or the end mark
  // 0x1A, or the file must end there.
  const bool recordsFollow = descriptorsEnd == headerLength && (!marked || mark == ' ' || mark == '*' || mark == 0x1A);
  if (!terminated && !recordsFollow) {
    detail = "the field descriptors do not end where header length " + number(headerLength) + " says";
    return false;
  }
  records_ = info.nRecords;

  // The .cpg wins over the language byte, and a .cpg whose text is not recognised falls through to
  // it. Only when neither names an encoding is it worked out from the table itself.
  if (!storage_.hasCodePageFile || !TextEncoding::fromCodePageFile(storage_.codePageText, storage_.encoding)) {
    if (!TextEncoding::fromLanguageByte(info.iLanguageDriver, storage_.encoding))
      storage_.encoding = encodingOfUnmarkedTable(fd_, size, info);
  }
  // Kept even when the .cpg decided the encoding, because DbfBuilder writes this byte into the
  // header of a table built with this storage.
  storage_.languageByte = info.iLanguageDriver;

  columns_.reserve(fields);
  for (int i = 0; i < info.nFields; ++i) {
    char name[XBASE_FLDNAME_LEN_READ + 1] = {};
    int width = 0, decimals = 0;
    DBFGetFieldInfo(handle_, i, name, &width, &decimals);
    ColumnInfo column;
    column.name = storage_.encoding.decode(name);
    while (!column.name.empty() && column.name.back() == ' ') column.name.pop_back();
    column.width = width;
    column.decimals = decimals;
    column.dbaseType = DBFGetNativeFieldType(handle_, i);
    // The kind depends on the decimals too: an 'N' column with 0 decimals is Integer, with 2 it is
    // Double.
    column.kind = kindOfColumn(column.dbaseType, decimals);
    columns_.push_back(std::move(column));
  }
  return true;
}

// The handle goes first, since shapelib works through the descriptor; closing the handle leaves
// the descriptor open, so it is closed here.
DbfFile::~DbfFile() {
  if (handle_) DBFClose(handle_);
  if (fd_ >= 0) ::close(fd_);
}

// The range check uses the count load verified. out is left untouched when the read fails.
bool DbfFile::readText(int record, int field, std::string& out) {
  if (record < 0 || record >= records_ || field < 0 || field >= fieldCount()) return false;
  const char* text = DBFReadStringAttribute(handle_, record, field);
  if (!text) return false;
  out = storage_.encoding.decode(trimmed(text));
  return true;
}

// Parses the raw cell text, without trimming or decoding it, instead of asking shapelib for a
// number.
bool DbfFile::readNumber(int record, int field, double& out) {
  if (record < 0 || record >= records_ || field < 0 || field >= fieldCount()) return false;
  const char* text = DBFReadStringAttribute(handle_, record, field);
  if (!text) return false;
  out = gv::frame::parseLeadingDouble(text);
  return true;
}

}  // namespace gv::table::dbase
