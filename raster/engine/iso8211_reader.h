// A reader of ISO/IEC 8211 files (the container of SDTS transfers), bounded
// over the bytes it was given.
//
// A file is a descriptive record (leader 'L') that defines every field: its
// tag, structure (elementary, vector, array), name, subfield labels and
// format controls; then data records (leader 'D', or 'R' when the leader and
// directory of that record stand for every record after it, which then carry
// only their field areas). Each record is a 24-byte leader, a directory of
// (tag, length, position) entries ended by a field terminator, and the field
// area.
//
// The reader hands out the subfields of all data records in file order, the
// format controls expanded ("3(I(6))" is three I(6) subfields) and repeated
// until each field's data is used up. Every length and position is checked
// against the record and the record against the bytes that remain: a lying
// leader or directory makes the read fail, it never reads past the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace gv::raster::iso8211 {

inline constexpr unsigned char kUnitTerminator = 0x1f;
inline constexpr unsigned char kFieldTerminator = 0x1e;

// What a read of the next subfield found.
enum Status : int {
  kFailure = 0,
  kSubfield = 1,
  kStartOfRecord = 2,  // the first subfield of a data record
  kEndOfRecord = 3,    // the last subfield of a data record
  kEndOfFile = 4,      // no subfield: every record was read
  kEndOfField = 5,     // the last subfield of a field
  kStartOfField = 6,   // the first subfield of a field
};

// One expanded format control.
struct FormatItem {
  char type = 'A';         // A I R S C B, or 'b' for the typed binary forms (b12, b24, ...)
  std::uint32_t width = 0; // bytes; 0 = ends at a unit or field terminator
  std::uint32_t text = 0;  // index of its text ("I(6)", "R", "B(16)") in the reader's table
};

struct FieldDefinition {
  std::string tag;
  char structure = '0';    // 0 elementary, 1 vector, 2 array, 3 concatenated
  char dataType = '0';
  std::string name;
  std::string descriptor;  // the array descriptor as written ("MODN!RCID", "*ELEVATION")
  std::vector<std::string> labels;
  std::vector<FormatItem> formats;
  // An array whose dimensions come first in each data field (its descriptor
  // gives no labels and no dimensions).
  bool dimensionsInRecord = false;
  // Elements of an array whose dimensions the descriptor gives ("2,3,4"); 0
  // when the field simply repeats its subfields until its data ends.
  std::uint64_t fixedElements = 0;
};

// A subfield as read. The views point into the reader and stay valid until
// the next read.
struct Subfield {
  std::string_view tag;
  std::string_view label;   // "NUMBER OF DIMENSIONS" / "DIMENSION LENGTH" for dimension entries
  std::string_view format;  // "I(6)", "R", "B(16)", "I" for dimension entries, "" for none
  const unsigned char* data = nullptr;  // the value's bytes, without its terminator
  std::size_t length = 0;
  Status status = kFailure;

  bool binary = false;  // the format control is a binary form (B(n), bKW)

  std::string_view text() const { return {reinterpret_cast<const char*>(data), length}; }
  bool isBinary() const { return binary; }
};

// Leader of a record, checked. The sizes of the directory entries come from
// bytes 20, 21 and 23.
struct Leader {
  std::size_t recordLength = 0;
  char leaderId = ' ';
  std::size_t fieldControlLength = 0;
  std::size_t baseAddress = 0;
  std::size_t lengthSize = 0;
  std::size_t positionSize = 0;
  std::size_t tagSize = 0;
};

// Parses the leader at bytes[0..24) of a record that may be at most
// available bytes long; false when any number is not decimal, a size is 0,
// or the record or its base address do not fit.
bool parseLeader(const unsigned char* bytes, std::size_t available, bool descriptive,
                 Leader& out);

// Expands format controls ("(A,I,2(A,R),B(16))") into items; false for an
// unbalanced or unreadable control, or when more than maxItems items would
// result.
bool expandFormats(std::string_view controls, std::vector<FormatItem>& out,
                   std::vector<std::string>& texts, std::size_t maxItems);

class Reader {
 public:
  // Takes the file's bytes; fails when they do not start with a valid
  // descriptive leader.
  bool open(std::vector<unsigned char> bytes);
  // Reads the whole file (a regular file only); false when it cannot be
  // read or its leader is not valid.
  bool openFile(const std::string& path);
  void close();

  // Reads the field and subfield definitions. False when the descriptive
  // record is malformed; no data record can be read then.
  bool readDescriptiveRecord();
  const std::vector<FieldDefinition>& fields() const { return fields_; }
  const FieldDefinition* field(std::string_view tag) const;

  // The next subfield of the data records; kEndOfFile after the last one,
  // kFailure (and from then on) when the data is malformed.
  Status next(Subfield& out);

  const std::vector<unsigned char>& bytes() const { return bytes_; }
  // Hands the file's bytes over; the reader is closed afterwards.
  std::vector<unsigned char> takeBytes() {
    std::vector<unsigned char> out = std::move(bytes_);
    close();
    return out;
  }

 private:
  struct FieldState {
    const FieldDefinition* definition = nullptr;
    std::string_view tag;
    std::size_t begin = 0, end = 0;  // the field's data in bytes_, without its terminator
    std::size_t position = 0;
    std::uint64_t index = 0;         // subfields read
    std::uint64_t dimensionsLeft = 0;
    std::uint64_t elementsLeft = 0;  // values still to come when counted
    std::uint64_t valueBase = 0;     // subfields before the first value (dimension entries)
    bool counted = false;            // an array of known elements: stop after them
    bool inDimensions = false;
    bool pendingEmpty = false;       // a unit terminator ended the data: one empty subfield follows
    bool done = false;
  };
  struct DirectoryEntry {
    std::string tag;
    std::size_t position = 0, length = 0;
  };

  bool loadRecord();
  bool readDirectory(std::size_t recordStart, const Leader& leader,
                     std::vector<DirectoryEntry>& entries) const;
  void startField();
  bool readSubfield(Subfield& out);
  bool fieldFinished(const FieldState& f) const;

  std::vector<unsigned char> bytes_;
  bool open_ = false;
  bool failed_ = false;
  std::size_t cursor_ = 0;  // start of the next record
  std::vector<FieldDefinition> fields_;
  std::unordered_map<std::string, std::size_t> byTag_;
  std::vector<std::string> formatTexts_;
  Leader ddrLeader_;

  // The record being read.
  std::vector<DirectoryEntry> directory_;
  std::vector<const FieldDefinition*> definitions_;
  std::size_t fieldArea_ = 0;
  std::size_t fieldAreaLength_ = 0;
  bool reuseDirectory_ = false;  // an 'R' leader: later records are field areas only
  bool inRecord_ = false;
  std::size_t fieldIndex_ = 0;
  FieldState field_;
};

// Two bytes as a signed 16-bit value, the first byte high when bigEndian is
// non-zero; returns 1.
int s123tol2(const char* bytes, long* value, int bigEndian);

}  // namespace gv::raster::iso8211
