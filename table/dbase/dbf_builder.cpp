#include "dbf_builder.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "gv/platform/file_io.h"
#include "table_names.h"

namespace gv::table::dbase {
namespace {

constexpr int kLargestWidth = 255;
constexpr std::size_t kNameBytes = XBASE_FLDNAME_LEN_WRITE;

// The text shapelib writes for a number in a column: "%*.*f".
std::string fixedText(double value, int width, int decimals) {
  const int n = std::snprintf(nullptr, 0, "%*.*f", width, decimals, value);
  if (n <= 0) return std::string();
  std::string text(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(text.data(), text.size(), "%*.*f", width, decimals, value);
  text.pop_back();
  return text;
}

// shapelib reports a number it had to cut to its column as a refusal; that
// cut is the format's rule, not a failure. Asked only after a refusal.
bool fits(double value, int width, int decimals) {
  return fixedText(value, width, decimals).size() <= static_cast<std::size_t>(width);
}

bool saveBytes(const std::string& path, const std::string& bytes, int* descriptor) {
  gv::platform::ReplacingFile file;
  if (!file.create(path)) return false;
  file.write(bytes.data(), bytes.size());
  if (!file.commit(descriptor != nullptr)) return false;
  if (descriptor) *descriptor = file.releaseDescriptor();
  return true;
}

}  // namespace

DbfBuilder::DbfBuilder(const TextStorage& storage) : storage_(storage) {
  messagesAtStart_ = shapelibMessages().count;
  handle_ = createTableInMemory(memory_);
  if (!handle_) {
    failed_ = true;
    return;
  }
  handle_->iLanguageDriver = storage_.languageByte;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local))
    DBFSetLastModifiedDate(handle_, local.tm_year, local.tm_mon + 1, local.tm_mday);
}

DbfBuilder::~DbfBuilder() {
  if (handle_) DBFClose(handle_);
}

bool DbfBuilder::healthy() const { return !failed_ && !memory_.failed && shapelibMessages().count == messagesAtStart_; }

bool DbfBuilder::addField(const std::string& nameUtf8, FieldKind kind, int width, int decimals) {
  if (!handle_ || !healthy()) return false;
  std::string name = storage_.encoding.encode(nameUtf8);
  const std::size_t keep = storage_.encoding.isUtf8() ? utf8PrefixLength(name, kNameBytes)
                                                      : std::min(name.size(), kNameBytes);
  name.resize(keep);
  width = std::clamp(width, 1, kLargestWidth);
  decimals = kind == FieldKind::String ? 0 : std::clamp(decimals, 0, kLargestWidth);
  const DBFFieldType type = kind == FieldKind::String ? FTString : (decimals > 0 ? FTDouble : FTInteger);
  ScopedCLocale cLocale;
  if (DBFAddField(handle_, name.c_str(), type, width, decimals) < 0) {
    failed_ = true;
    return false;
  }
  widths_.push_back(width);
  decimals_.push_back(decimals);
  return healthy();
}

bool DbfBuilder::writeText(int record, int field, std::string_view utf8) {
  if (!handle_ || !healthy() || field < 0 || field >= fieldCount()) return false;
  std::string text = storage_.encoding.encode(utf8);
  const auto width = static_cast<std::size_t>(widths_[static_cast<std::size_t>(field)]);
  // Cut here, so that a refusal from shapelib always means a failure.
  text.resize(storage_.encoding.isUtf8() ? utf8PrefixLength(text, width) : std::min(text.size(), width));
  if (const std::size_t zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
  if (!DBFWriteStringAttribute(handle_, record, field, text.c_str())) failed_ = true;
  return healthy();
}

bool DbfBuilder::writeNumber(int record, int field, double value) {
  if (!handle_ || !healthy() || field < 0 || field >= fieldCount()) return false;
  const int width = widths_[static_cast<std::size_t>(field)];
  const int decimals = decimals_[static_cast<std::size_t>(field)];
  ScopedCLocale cLocale;
  if (!DBFWriteDoubleAttribute(handle_, record, field, value) && fits(value, width, decimals)) failed_ = true;
  return healthy();
}

bool DbfBuilder::writeInteger(int record, int field, std::int32_t value) {
  if (!handle_ || !healthy() || field < 0 || field >= fieldCount()) return false;
  const int width = widths_[static_cast<std::size_t>(field)];
  const int decimals = decimals_[static_cast<std::size_t>(field)];
  ScopedCLocale cLocale;
  if (!DBFWriteIntegerAttribute(handle_, record, field, value) && fits(value, width, decimals)) failed_ = true;
  return healthy();
}

bool DbfBuilder::writeDouble(int record, int field, double value) { return writeNumber(record, field, value); }

// The file shapelib wrote for a table without fields is its 32-byte header,
// the descriptor terminator and the end mark; the records go before the mark
// and their count into the header.
bool DbfBuilder::addBareRecords() {
  std::string& bytes = memory_.bytes;
  if (bareRecords_ <= 0 || fieldCount() != 0) return true;
  if (bytes.size() < 33) return false;
  const std::size_t headerLength = static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8;
  if (headerLength > bytes.size()) return false;
  bytes.insert(headerLength, static_cast<std::size_t>(bareRecords_), ' ');
  for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>((static_cast<std::uint32_t>(bareRecords_) >> (8 * i)) & 0xFF);
  return true;
}

bool DbfBuilder::save(const std::string& path, bool withCodePageFile, int* descriptor) {
  if (!handle_ || !healthy()) return false;
  DBFClose(handle_);  // writes the header and the last record into memory
  handle_ = nullptr;
  if (!healthy() || !addBareRecords()) return false;
  if (!saveBytes(path, memory_.bytes, descriptor)) return false;
  if (withCodePageFile && storage_.hasCodePageFile) {
    // The table is complete and in place; its code page follows it.
    if (!saveBytes(codePageFileOf(path), storage_.codePageText, nullptr)) {
      if (descriptor) {
        ::close(*descriptor);
        *descriptor = -1;
      }
      return false;
    }
  }
  return true;
}

}  // namespace gv::table::dbase
