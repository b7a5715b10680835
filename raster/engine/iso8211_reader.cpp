/*
 * Turns the bytes of an ISO 8211 file, held whole in memory, into a stream of subfields. Opening
 * checks only the first leader; readDescriptiveRecord then builds the field definitions and sets
 * the cursor on the first data record. After that each call of next hands out one subfield,
 * loading a record and starting a field when the previous one is used up. Called before the
 * definitions are read, next fails, because the cursor still stands on the descriptive leader.
 * Subfields are views into the reader's bytes and tables, so nothing is copied per value.
 */
#include "iso8211_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "gv/platform/file_io.h"

namespace gv::raster::iso8211 {
namespace {

// Format items of one descriptive record at most: a control like
// "(99999(99999A))" must not expand into gigabytes.
constexpr std::size_t kMaxFormatItems = std::size_t{1} << 18;
// Module files larger than this are not SDTS transfers we can hold.
constexpr std::int64_t kMaxFileBytes = std::int64_t{1} << 31;
// Each open parenthesis costs a level of recursion in FormatParser, so this bounds the stack a
// control string can use: sixteen nested groups pass, a seventeenth is refused.
constexpr int kMaxGroupDepth = 16;
// Bounds the dimension count that a data field states for itself; readSubfield fails on a larger
// one.
constexpr std::uint64_t kMaxDimensions = 16;

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// A field of count decimal digits (blanks before the digits allowed, as some
// writers pad); false for anything else or an empty field.
bool decimalField(const unsigned char* p, std::size_t count, std::size_t& out) {
  // Blanks count only in front: "  12" is 12, while "1 2" and a field of blanks fail. No overflow
  // check is made; the callers here pass at most nine digits.
  std::size_t i = 0;
  while (i < count && p[i] == ' ') ++i;
  if (i == count) return false;
  std::size_t value = 0;
  for (; i < count; ++i) {
    if (!isDigit(p[i])) return false;
    value = value * 10 + (p[i] - '0');
  }
  out = value;
  return true;
}

// Gives equal texts one entry, so "(I(6),I(6),R)" stores two texts and its items carry 0, 0 and 1.
// Items hold an index rather than a pointer because the table may move as it grows.
std::uint32_t internText(std::vector<std::string>& texts, std::string text) {
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (texts[i] == text) return static_cast<std::uint32_t>(i);
  }
  texts.push_back(std::move(text));
  return static_cast<std::uint32_t>(texts.size() - 1);
}

// Recursive descent over format controls: list := item {',' item};
// item := [count] ('(' list ')' | type [width]).
class FormatParser {
 public:
  FormatParser(std::string_view text, std::vector<std::string>& texts, std::size_t maxItems)
      : s_(text), texts_(texts), max_(maxItems) {}

  // Blank controls are valid and give no items. Otherwise the whole text must be used up: in
  // "(A))" the list ends after the first closing parenthesis and the leftover one makes the parse
  // fail.
  bool parse(std::vector<FormatItem>& out) {
    skipBlanks();
    if (at_ == s_.size()) return true;
    if (!list(out, 0)) return false;
    skipBlanks();
    return at_ == s_.size();
  }

 private:
  void skipBlanks() {
    while (at_ < s_.size() && s_[at_] == ' ') ++at_;
  }

  // A missing count means 1, but a written 0 stays 0 and makes append add nothing. Testing against
  // max_ at each digit refuses a long count early.
  bool count(std::size_t& n) {
    n = 0;
    bool any = false;
    while (at_ < s_.size() && isDigit(static_cast<unsigned char>(s_[at_]))) {
      n = n * 10 + static_cast<std::size_t>(s_[at_] - '0');
      if (n > max_) return false;
      any = true;
      ++at_;
    }
    if (!any) n = 1;
    return true;
  }

  // Stops without error at the first character that is no comma; the caller, item or parse,
  // decides whether that character may stand there.
  bool list(std::vector<FormatItem>& out, int depth) {
    for (;;) {
      skipBlanks();
      if (!item(out, depth)) return false;
      skipBlanks();
      if (at_ < s_.size() && s_[at_] == ',') {
        ++at_;
        continue;
      }
      return true;
    }
  }

  bool append(std::vector<FormatItem>& out, const std::vector<FormatItem>& part, std::size_t n) {
    if (part.empty()) return true;
    // Dividing instead of multiplying keeps the test from overflowing. With a limit of 262144, 4
    // items in out and a part of 2, n may be at most 131070. For "99999(99999A)" the inner group
    // fits, but 262144 / 99999 is 2, so the outer count is refused before anything is copied.
    if (n > (max_ - std::min(max_, out.size())) / part.size()) return false;
    for (std::size_t i = 0; i < n; ++i) out.insert(out.end(), part.begin(), part.end());
    return true;
  }

  bool item(std::vector<FormatItem>& out, int depth) {
    std::size_t n = 1;
    if (!count(n)) return false;
    skipBlanks();
    if (at_ >= s_.size()) return false;
    if (s_[at_] == '(') {
      if (depth >= kMaxGroupDepth) return false;
      ++at_;
      // The group is expanded into its own vector first, since its count applies to the finished
      // list.
      std::vector<FormatItem> group;
      if (!list(group, depth + 1)) return false;
      skipBlanks();
      if (at_ >= s_.size() || s_[at_] != ')') return false;
      ++at_;
      return append(out, group, n);
    }
    FormatItem f;
    const char type = s_[at_];
    if (!((type >= 'A' && type <= 'Z') || type == 'b')) return false;
    ++at_;
    f.type = type;
    std::string text(1, type);
    if (type == 'b') {
      // b followed by the kind (1 unsigned, 2 signed, 3, 4 real, 5 complex)
      // and the width in bytes.
      if (at_ + 2 > s_.size() || !isDigit(static_cast<unsigned char>(s_[at_])) ||
          !isDigit(static_cast<unsigned char>(s_[at_ + 1]))) {
        return false;
      }
      text += s_.substr(at_, 2);
      // The second digit is the width, so "b24" takes 4 bytes.
      f.width = static_cast<std::uint32_t>(s_[at_ + 1] - '0');
      at_ += 2;
    } else if (at_ < s_.size() && s_[at_] == '(') {
      // The text up to the first closing parenthesis is taken as it stands, because it may be a
      // delimiter rather than a number.
      const std::size_t close = s_.find(')', at_);
      if (close == std::string_view::npos) return false;
      const std::string_view width = s_.substr(at_ + 1, close - at_ - 1);
      text.push_back('(');
      text.append(width);
      text.push_back(')');
      at_ = close + 1;
      std::size_t w = 0;
      // Empty parentheses are no number either, so the width stays 0 and the subfield is variable.
      bool numeric = !width.empty();
      for (char c : width) {
        if (!isDigit(static_cast<unsigned char>(c))) {
          numeric = false;
          break;
        }
        w = w * 10 + static_cast<std::size_t>(c - '0');
        // The cap keeps the sum from wrapping and lets the width fit its 32-bit field.
        if (w > (std::size_t{1} << 30)) return false;
      }
      // A width that is no number names a delimiter: the subfield is then
      // variable, ended by a terminator like any other.
      if (numeric) f.width = static_cast<std::uint32_t>(type == 'B' ? (w + 7) / 8 : w);
    }
    f.text = internText(texts_, std::move(text));
    return append(out, std::vector<FormatItem>{f}, n);
  }

  std::string_view s_;
  std::size_t at_ = 0;
  std::vector<std::string>& texts_;
  std::size_t max_;
};

// Either separator ends a label and empty labels are dropped, so "*ELEVATION" gives one label and
// "MODN!RCID" two.
std::vector<std::string> splitLabels(std::string_view text) {
  std::vector<std::string> labels;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '!' || text[i] == '*') {
      if (i > start) labels.emplace_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return labels;
}

// Parts of a descriptive field: controls, then name, descriptor and format
// controls separated by unit terminators.
std::vector<std::string_view> splitUnits(std::string_view text) {
  // Empty parts are kept, since readDescriptiveRecord goes by position: with no descriptor between
  // two unit terminators, the formats are still part 2. The parts are views into the caller's
  // text.
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || static_cast<unsigned char>(text[i]) == kUnitTerminator ||
        static_cast<unsigned char>(text[i]) == kFieldTerminator) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
      // Whatever follows the field terminator is ignored, and no empty part is added for it.
      if (i < text.size() && static_cast<unsigned char>(text[i]) == kFieldTerminator) break;
    }
  }
  return parts;
}

// The descriptor of a vector or array: an optional leading '*' (the labels
// repeat), an optional dimension list "n,e1,...,en" for a fixed array, then
// labels separated by '!'.
void parseDescriptor(FieldDefinition& def) {
  // A view of def.descriptor, which must stay unchanged while the labels are cut from it.
  std::string_view d(def.descriptor);
  while (!d.empty() && d.front() == ' ') d.remove_prefix(1);
  if (!d.empty() && isDigit(static_cast<unsigned char>(d.front()))) {
    std::vector<std::uint64_t> numbers;
    std::uint64_t value = 0;
    std::size_t i = 0;
    for (; i <= d.size(); ++i) {
      if (i < d.size() && isDigit(static_cast<unsigned char>(d[i]))) {
        // Capping at 2^40 after each digit keeps the next multiplication by ten within 64 bits.
        value = std::min<std::uint64_t>(value * 10 + static_cast<unsigned>(d[i] - '0'),
                                        std::uint64_t{1} << 40);
        continue;
      }
      numbers.push_back(value);
      value = 0;
      if (i == d.size() || d[i] != ',') break;
    }
    d.remove_prefix(std::min(i, d.size()));
    // The first number must equal the number of extents after it. "2,3,4" has two extents and
    // gives 3 * 4 = 12 elements; "2,3" does not match and leaves fixedElements at 0, though its
    // digits are still taken off the descriptor.
    if (!numbers.empty() && numbers[0] > 0 && numbers[0] + 1 == numbers.size()) {
      std::uint64_t elements = 1;
      for (std::size_t k = 1; k < numbers.size(); ++k) {
        elements = std::min<std::uint64_t>(elements * std::max<std::uint64_t>(numbers[k], 1),
                                           std::uint64_t{1} << 40);
      }
      def.fixedElements = elements;
    }
  }
  def.labels = splitLabels(d);
  // Must follow the label and dimension parsing, since an array counts as carrying its own
  // dimensions only when the descriptor gave neither.
  if (def.structure == '2' && def.labels.empty() && def.fixedElements == 0) {
    def.dimensionsInRecord = true;
  }
}

}  // namespace

bool parseLeader(const unsigned char* bytes, std::size_t available, bool descriptive,
                 Leader& out) {
  // Every fixed offset read below lies within these 24 bytes.
  if (available < 24) return false;
  Leader l;
  if (!decimalField(bytes, 5, l.recordLength)) return false;
  // The shortest record is the leader and the terminator of an empty directory, 25 bytes. The
  // upper bound is what lets readDirectory index the record without further checks.
  if (l.recordLength < 25 || l.recordLength > available) return false;
  l.leaderId = static_cast<char>(bytes[6]);
  if (descriptive ? l.leaderId != 'L' : (l.leaderId != 'D' && l.leaderId != 'R')) return false;
  // Data records skip this number, so their fieldControlLength stays 0.
  if (descriptive && !decimalField(bytes + 10, 2, l.fieldControlLength)) return false;
  if (!decimalField(bytes + 12, 5, l.baseAddress)) return false;
  if (l.baseAddress < 25 || l.baseAddress > l.recordLength) return false;
  if (!decimalField(bytes + 20, 1, l.lengthSize) || !decimalField(bytes + 21, 1, l.positionSize) ||
      !decimalField(bytes + 23, 1, l.tagSize)) {
    return false;
  }
  // With all three sizes at least 1, the directory entry size that readDirectory divides by cannot
  // be 0.
  if (l.lengthSize == 0 || l.positionSize == 0 || l.tagSize == 0) return false;
  // Written only on success, so a failed parse leaves the caller's leader as it was.
  out = l;
  return true;
}

// Clears out but only adds to texts, so several fields can share one table. On failure, out may
// still hold the items read before the bad control.
bool expandFormats(std::string_view controls, std::vector<FormatItem>& out,
                   std::vector<std::string>& texts, std::size_t maxItems) {
  out.clear();
  return FormatParser(controls, texts, maxItems).parse(out);
}

// The cast through 16 bits gives the sign: FF FE is -2 with the high byte first and -257 with the
// low byte first.
int s123tol2(const char* bytes, long* value, int bigEndian) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  const unsigned hi = bigEndian ? b[0] : b[1];
  const unsigned lo = bigEndian ? b[1] : b[0];
  *value = static_cast<std::int16_t>(static_cast<std::uint16_t>((hi << 8) | lo));
  return 1;
}

// Starts from a closed reader, so a failed open also drops whatever was open before. Only the
// leader is checked here; the directory waits for readDescriptiveRecord.
bool Reader::open(std::vector<unsigned char> bytes) {
  close();
  bytes_ = std::move(bytes);
  Leader leader;
  if (!parseLeader(bytes_.data(), bytes_.size(), true, leader)) {
    bytes_.clear();
    return false;
  }
  ddrLeader_ = leader;
  open_ = true;
  return true;
}

bool Reader::openFile(const std::string& path) {
  close();
  // Non-blocking, so a FIFO cannot stall the open; only regular files pass.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  // The size is checked before the buffer is allocated, which bounds the memory a file can claim.
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 24 &&
            st.st_size <= kMaxFileBytes;
  std::vector<unsigned char> bytes;
  if (ok) {
    bytes.resize(static_cast<std::size_t>(st.st_size));
    // A short read counts as failure, so a file that shrinks after fstat is not parsed in part.
    ok = gv::platform::preadFull(fd, bytes.data(), bytes.size(), 0) == bytes.size();
  }
  ::close(fd);
  return ok && open(std::move(bytes));
}

// Assigning a fresh Reader resets every member, including ones added later. Pointers from field
// and views in earlier subfields are dead afterwards.
void Reader::close() {
  *this = Reader();
}

// Null for an undefined tag, which loadRecord accepts. The pointer leads into fields_ and lasts
// until the definitions are read again or the reader is closed.
const FieldDefinition* Reader::field(std::string_view tag) const {
  const auto found = byTag_.find(std::string(tag));
  return found == byTag_.end() ? nullptr : &fields_[found->second];
}

// The leader must have passed parseLeader for this same start: that keeps the record inside bytes_
// and the base address at 25 or more, so the subtraction below cannot wrap.
bool Reader::readDirectory(std::size_t recordStart, const Leader& leader,
                           std::vector<DirectoryEntry>& entries) const {
  entries.clear();
  const unsigned char* record = bytes_.data() + recordStart;
  const std::size_t entrySize = leader.tagSize + leader.lengthSize + leader.positionSize;
  // Less the leader and the closing terminator. With sizes 4, 3 and 4 an entry is 11 bytes, and a
  // base address of 58 leaves 33 bytes, or three entries.
  const std::size_t directoryBytes = leader.baseAddress - 24 - 1;
  if (record[leader.baseAddress - 1] != kFieldTerminator || directoryBytes % entrySize != 0) {
    return false;
  }
  const std::size_t areaLength = leader.recordLength - leader.baseAddress;
  for (std::size_t at = 24; at < 24 + directoryBytes; at += entrySize) {
    DirectoryEntry e;
    e.tag.assign(reinterpret_cast<const char*>(record + at), leader.tagSize);
    if (!decimalField(record + at + leader.tagSize, leader.lengthSize, e.length) ||
        !decimalField(record + at + leader.tagSize + leader.lengthSize, leader.positionSize,
                      e.position)) {
      return false;
    }
    // Position is tested first so that the subtraction cannot wrap. In an area of 100 bytes,
    // position 90 allows a length of 10 but not 11.
    if (e.position > areaLength || e.length > areaLength - e.position) return false;
    entries.push_back(std::move(e));
  }
  return true;
}

// May be called again, which rewinds to the first data record. The tables are cleared first, so
// pointers and views from earlier reads no longer hold.
bool Reader::readDescriptiveRecord() {
  if (!open_) return false;
  fields_.clear();
  byTag_.clear();
  formatTexts_.clear();
  std::vector<DirectoryEntry> entries;
  if (!readDirectory(0, ddrLeader_, entries)) return false;
  const std::size_t area = ddrLeader_.baseAddress;
  const std::size_t controls = ddrLeader_.fieldControlLength;
  std::size_t items = 0;
  for (const DirectoryEntry& e : entries) {
    // The file control field (tag of zeros) describes the file, no data.
    if (e.tag.find_first_not_of('0') == std::string::npos) continue;
    std::string_view data(reinterpret_cast<const char*>(bytes_.data() + area + e.position),
                          e.length);
    // Structure and data type are the first two bytes of the field controls, so both must exist
    // before they are read.
    if (data.size() < controls || controls < 2) return false;
    FieldDefinition def;
    def.tag = e.tag;
    def.structure = data[0];
    def.dataType = data[1];
    const std::vector<std::string_view> parts = splitUnits(data.substr(controls));
    if (!parts.empty()) def.name = std::string(parts[0]);
    if (parts.size() > 1) def.descriptor = std::string(parts[1]);
    // All fields share one budget of items. Each expansion is held to what is left, so the
    // subtraction never goes below zero.
    if (parts.size() > 2 &&
        !expandFormats(parts[2], def.formats, formatTexts_, kMaxFormatItems - items)) {
      return false;
    }
    items += def.formats.size();
    parseDescriptor(def);
    fields_.push_back(std::move(def));
  }
  // The first definition of a tag counts, as a search in order would find.
  byTag_.clear();
  for (std::size_t i = 0; i < fields_.size(); ++i) byTag_.emplace(fields_[i].tag, i);
  // Data records begin right after the descriptive one. The flags below drop any half-read record
  // and an earlier failure.
  cursor_ = ddrLeader_.recordLength;
  inRecord_ = false;
  reuseDirectory_ = false;
  failed_ = false;
  return true;
}

// False means either the end of the data or a fault; failed_ tells next which. The cursor never
// passes the end of bytes_, so the subtraction cannot wrap.
bool Reader::loadRecord() {
  const std::size_t remaining = bytes_.size() - cursor_;
  if (remaining == 0) return false;
  // After an 'R' leader directory_ and definitions_ stay as they are and only the field area moves
  // on: with an area of 40 bytes, records follow every 40 bytes. A remainder shorter than one area
  // is a failure.
  if (reuseDirectory_) {
    if (remaining < fieldAreaLength_) {
      failed_ = true;
      return false;
    }
    fieldArea_ = cursor_;
    cursor_ += fieldAreaLength_;
    return true;
  }
  if (remaining < 24) {
    // Padding after the last record ends the file; anything else is a
    // record cut short.
    for (std::size_t i = cursor_; i < bytes_.size(); ++i) {
      const unsigned char c = bytes_[i];
      if (c != ' ' && c != 0 && c != '\n' && c != '\r' && c != 0x1a && c != kFieldTerminator) {
        failed_ = true;
        return false;
      }
    }
    return false;
  }
  Leader leader;
  // An empty directory is refused because next starts field 0 of the record straight away.
  if (!parseLeader(bytes_.data() + cursor_, remaining, false, leader) ||
      !readDirectory(cursor_, leader, directory_) || directory_.empty()) {
    failed_ = true;
    return false;
  }
  definitions_.clear();
  // Tags are looked up once per record; definitions_ runs parallel to directory_, with null for
  // undefined tags.
  for (const DirectoryEntry& e : directory_) definitions_.push_back(field(e.tag));
  fieldArea_ = cursor_ + leader.baseAddress;
  fieldAreaLength_ = leader.recordLength - leader.baseAddress;
  // An empty area would leave the cursor in place and repeat the record without end, so such a
  // leader is not reused.
  reuseDirectory_ = leader.leaderId == 'R' && fieldAreaLength_ > 0;
  cursor_ += leader.recordLength;
  return true;
}

// Needs fieldIndex_ inside directory_. The state is built afresh so that nothing carries over from
// the previous field.
void Reader::startField() {
  const DirectoryEntry& e = directory_[fieldIndex_];
  FieldState f;
  f.definition = definitions_[fieldIndex_];
  f.tag = e.tag;
  f.begin = fieldArea_ + e.position;
  f.end = f.begin + e.length;
  // The stored length may include the field terminator. For bytes 105 to 111 with a terminator at
  // 111, end becomes 111 and the data stops at 110.
  if (f.end > f.begin && bytes_[f.end - 1] == kFieldTerminator) --f.end;
  f.position = f.begin;
  if (f.definition != nullptr) {
    f.inDimensions = f.definition->dimensionsInRecord;
    f.elementsLeft = f.definition->fixedElements;
    f.counted = f.definition->fixedElements != 0;
  }
  field_ = f;
}

// Open dimensions or a pending empty subfield keep the field going even when its bytes are used
// up. A counted array ends with its last element, even if bytes remain.
bool Reader::fieldFinished(const FieldState& f) const {
  if (f.pendingEmpty || f.inDimensions) return false;
  if (f.counted && f.elementsLeft == 0) return true;
  return f.position >= f.end;
}

// Takes one of three paths: the whole field as one value, one dimension entry, or one value of a
// repeating field. Each advances position and index and sets done, which next relies on. False
// means malformed data.
bool Reader::readSubfield(Subfield& out) {
  FieldState& f = field_;
  const FieldDefinition* def = f.definition;
  out.tag = f.tag;
  out.label = {};
  out.format = {};
  out.binary = false;
  const unsigned char* base = bytes_.data();

  // Elementary fields, and fields the descriptive record does not define,
  // are one value.
  if (def == nullptr || def->structure == '0') {
    // The value is the whole field whatever width its format gives, so an empty field still yields
    // one subfield of length 0.
    out.data = base + f.begin;
    out.length = f.end - f.begin;
    if (def != nullptr && !def->formats.empty()) {
      out.format = formatTexts_[def->formats[0].text];
      out.binary = def->formats[0].type == 'B' || def->formats[0].type == 'b';
    }
    if (def != nullptr && !def->labels.empty()) out.label = def->labels[0];
    f.position = f.end;
    f.index = 1;
    f.done = true;
    return true;
  }

  if (f.inDimensions) {
    // Dimension entries: the count, then each extent, as decimal text ended
    // by a unit terminator.
    std::size_t stop = f.position;
    while (stop < f.end && base[stop] != kUnitTerminator) ++stop;
    out.data = base + f.position;
    out.length = stop - f.position;
    out.format = "I";
    std::uint64_t value = 0;
    for (std::size_t i = f.position; i < stop; ++i) {
      if (!isDigit(base[i])) {
        if (base[i] == ' ') continue;
        // Anything but digits and blanks in a dimension entry fails the read.
        return false;
      }
      value = std::min<std::uint64_t>(value * 10 + (base[i] - '0'), std::uint64_t{1} << 40);
    }
    f.position = stop < f.end ? stop + 1 : stop;
    if (f.index == 0) {
      // A missing count reads as 0 and fails here too.
      if (value == 0 || value > kMaxDimensions) return false;
      out.label = "NUMBER OF DIMENSIONS";
      f.dimensionsLeft = value;
      // Starts at 1 as the neutral value for the product of the extents. Entries 2, 3 and 4
      // describe two dimensions and make it 1, 3 and then 12.
      f.elementsLeft = 1;
    } else {
      out.label = "DIMENSION LENGTH";
      f.elementsLeft = std::min<std::uint64_t>(f.elementsLeft * value, std::uint64_t{1} << 40);
      if (--f.dimensionsLeft == 0) {
        f.inDimensions = false;
        f.counted = true;
        // The current entry is not yet counted in index, hence the 1. After entries 2, 3 and 4 the
        // base is 3, and the first value starts the formats and labels at 0.
        f.valueBase = f.index + 1;
      }
    }
    ++f.index;
    // An extent of 0 means an array without values, so the rest of the field is skipped.
    if (!f.inDimensions && f.elementsLeft == 0) f.position = f.end;
    f.done = !f.inDimensions && (f.position >= f.end || f.elementsLeft == 0);
    return true;
  }

  static const FormatItem kVariableText{};
  const std::size_t formatCount = def->formats.size();
  // Values count from the first one after any dimension entries.
  const std::uint64_t k = f.index - f.valueBase;
  // Formats and labels repeat independently, each by its own length. With one format and three
  // labels, the fifth value (k = 4) takes format 0 and label 1. Without formats each value is
  // variable text.
  const FormatItem& item = formatCount == 0 ? kVariableText : def->formats[k % formatCount];
  if (!def->labels.empty()) out.label = def->labels[k % def->labels.size()];
  out.format = formatCount == 0 ? std::string_view("A") : std::string_view(formatTexts_[item.text]);
  out.binary = item.type == 'B' || item.type == 'b';

  if (f.pendingEmpty || f.position >= f.end) {
    // An empty field, or the empty subfield after a final unit terminator.
    out.data = base + f.position;
    out.length = 0;
    f.pendingEmpty = false;
  } else if (item.width > 0) {
    // A value cut short by the end of the field is an error, such as 4 bytes left for I(6).
    // Otherwise the bytes are taken unsearched, so a binary value may contain a terminator code.
    if (f.end - f.position < item.width) return false;
    out.data = base + f.position;
    out.length = item.width;
    f.position += item.width;
  } else {
    std::size_t stop = f.position;
    while (stop < f.end && base[stop] != kUnitTerminator && base[stop] != kFieldTerminator) ++stop;
    out.data = base + f.position;
    out.length = stop - f.position;
    if (stop < f.end && base[stop] == kUnitTerminator) {
      f.position = stop + 1;
      // "a<UT>" at the end of a field's data: the unit terminator still
      // separates an empty subfield, unless the formats came full circle.
      if (f.position >= f.end && formatCount > 0 && (k + 1) % formatCount != 0 &&
          def->formats[(k + 1) % formatCount].width == 0) {
        f.pendingEmpty = true;
      }
    } else {
      // No unit terminator was found: the value ran to the end or to a field terminator, and
      // anything behind that is not read.
      f.position = f.end;
    }
  }
  ++f.index;
  // Stays 0 for fields that are not counted; the test keeps it from wrapping.
  if (f.elementsLeft > 0) --f.elementsLeft;
  f.done = fieldFinished(f);
  return true;
}

Status Reader::next(Subfield& out) {
  out = Subfield();
  // A failure sticks until the definitions are read again or the reader is reopened. The end of
  // the file does not need a flag, because loadRecord finds nothing left each time.
  if (!open_ || failed_) return kFailure;
  bool startOfRecord = false;
  if (!inRecord_) {
    if (!loadRecord()) return failed_ ? kFailure : kEndOfFile;
    inRecord_ = true;
    fieldIndex_ = 0;
    startField();
    startOfRecord = true;
  }
  if (!readSubfield(out)) {
    failed_ = true;
    // Clears what readSubfield had filled in before it failed.
    out = Subfield();
    return kFailure;
  }
  // Both flags must be taken before startField below replaces field_ with the next field.
  const bool startOfField = field_.index == 1;
  const bool endOfField = field_.done;
  bool endOfRecord = false;
  if (endOfField) {
    if (++fieldIndex_ == directory_.size()) {
      endOfRecord = true;
      // Only marks the record as used up; the next one is loaded on the following call, so the
      // views just returned stay valid until then.
      inRecord_ = false;
    } else {
      startField();
    }
  }
  // One subfield can meet several conditions but reports one, in this order. A record whose fields
  // hold one and two subfields gives kStartOfRecord, kStartOfField and kEndOfRecord. A record of a
  // single subfield reports only kEndOfRecord, so callers cannot count on seeing a start.
  out.status = endOfRecord     ? kEndOfRecord
               : startOfRecord ? kStartOfRecord
               : endOfField    ? kEndOfField
               : startOfField  ? kStartOfField
                               : kSubfield;
  return out.status;
}

}  // namespace gv::raster::iso8211
