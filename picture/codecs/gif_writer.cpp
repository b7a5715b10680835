// Writing one GIF89a image: a 256-entry global colour table from Wu's
// quantizer and LZW data in sub-blocks.
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "codecs.h"
#include "gv/frame/errors.h"
#include "gv/platform/file_io.h"
#include "wu_quantizer.h"

namespace gv::picture {
namespace {

// Codes packed least significant bit first into sub-blocks of 255 bytes,
// each preceded by its length.
class CodeWriter {
 public:
  explicit CodeWriter(gv::platform::ReplacingFile& out) : out_(out) {}
  void write(int code, int size) {
    buffer_ |= static_cast<uint64_t>(code) << bits_;
    bits_ += size;
    while (bits_ >= 8) {
      put(static_cast<uint8_t>(buffer_));
      buffer_ >>= 8;
      bits_ -= 8;
    }
  }
  // The partly filled last byte, the last sub-block and the terminator.
  void finish() {
    if (bits_ > 0) put(static_cast<uint8_t>(buffer_));
    bits_ = 0;
    flush();
    out_.put(0);
  }

 private:
  void put(uint8_t byte) {
    block_[1 + count_++] = byte;
    if (count_ == 255) flush();
  }
  void flush() {
    if (count_ == 0) return;
    block_[0] = static_cast<uint8_t>(count_);
    out_.write(block_.data(), count_ + 1);
    count_ = 0;
  }

  gv::platform::ReplacingFile& out_;
  std::array<uint8_t, 256> block_{};
  int count_ = 0;
  uint64_t buffer_ = 0;
  int bits_ = 0;
};

// (prefix code, colour index) -> code, in 8192 slots with linear probing.
class StringTable {
 public:
  StringTable() { clear(); }
  void clear() { keys_.fill(kEmpty); }
  // The slot of key: either holding it or the empty one where it goes.
  int slot(uint32_t key) const {
    int s = static_cast<int>((key * 2654435761u) >> 19) & (kSlots - 1);
    while (keys_[s] != kEmpty && keys_[s] != key) s = (s + 1) & (kSlots - 1);
    return s;
  }
  bool holds(int s) const { return keys_[s] != kEmpty; }
  int code(int s) const { return codes_[s]; }
  void insert(int s, uint32_t key, int code) {
    keys_[s] = key;
    codes_[s] = static_cast<uint16_t>(code);
  }

 private:
  static constexpr int kSlots = 8192;
  static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
  std::array<uint32_t, kSlots> keys_;
  std::array<uint16_t, kSlots> codes_{};
};

void putU16(uint8_t* p, int v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

long writeGif(const std::string& path, const Pixels& pixels, const ProgressSink& progress) {
  using gv::frame::kCouldntCreateFile;
  if (pixels.width <= 0 || pixels.height <= 0 || pixels.width > 65535 || pixels.height > 65535)
    return kCouldntCreateFile;

  const WuQuantizer quantizer(pixels);
  const auto& palette = quantizer.palette();

  gv::platform::ReplacingFile out;
  if (!out.create(path)) return kCouldntCreateFile;

  uint8_t head[13 + 768 + 8 + 10 + 1] = {};
  std::memcpy(head, "GIF89a", 6);
  putU16(head + 6, pixels.width);
  putU16(head + 8, pixels.height);
  head[10] = 0xF7;  // global table of 256 entries, 8-bit colour resolution
  uint8_t* table = head + 13;
  for (int k = 0; k < 256; ++k) {  // palette entries are blue, green, red
    table[3 * k] = palette[k][2];
    table[3 * k + 1] = palette[k][1];
    table[3 * k + 2] = palette[k][0];
  }
  uint8_t* control = head + 13 + 768;
  const uint8_t graphicControl[8] = {0x21, 0xF9, 4, 0, 0, 0, 0, 0};
  std::memcpy(control, graphicControl, 8);
  uint8_t* image = control + 8;
  image[0] = 0x2C;
  putU16(image + 5, pixels.width);
  putU16(image + 7, pixels.height);
  image[9] = 0x07;
  image[10] = 8;  // LZW minimum code size
  out.write(head, sizeof head);

  constexpr int kClear = 256, kEnd = 257, kFirst = 258, kLimit = 4096;
  auto strings = std::make_unique<StringTable>();
  CodeWriter codes(out);
  int size = 9;
  int next = kFirst;
  codes.write(kClear, size);

  const int64_t total = static_cast<int64_t>(pixels.width) * pixels.height;
  UnitProgress counter(progress, "Compressing Image", total);
  int current = -1;
  int64_t consumed = 0;
  // Rows top first; the storage rows run bottom-up.
  for (int32_t row = pixels.height - 1; row >= 0; --row) {
    const uint8_t* p = pixels.storageRow(row);
    for (int32_t x = 0; x < pixels.width; ++x, p += 3) {
      const int index = quantizer.indexOf(p);
      if (current < 0) {
        current = index;
        continue;
      }
      const uint32_t key = static_cast<uint32_t>(current) << 8 | static_cast<uint32_t>(index);
      const int s = strings->slot(key);
      if (strings->holds(s)) {
        current = strings->code(s);
        continue;
      }
      codes.write(current, size);
      // The decoder widens its codes when its next free code reaches the
      // current width's limit; it is one entry behind, so this is checked
      // before the entry for the code just written is made.
      if (next > (1 << size) - 1 && size < 12) ++size;
      if (next < kLimit) {
        strings->insert(s, key, next++);
      } else {
        codes.write(kClear, size);
        strings->clear();
        size = 9;
        next = kFirst;
      }
      current = index;
    }
    consumed += pixels.width;
    counter.advanceTo(consumed - 1);
    if (!out.good()) return kCouldntCreateFile;
  }
  codes.write(current, size);
  if (next > (1 << size) - 1 && size < 12) ++size;
  codes.write(kEnd, size);
  codes.finish();
  out.put(0x3B);
  counter.advanceTo(total);
  return out.commit() ? 0L : static_cast<long>(kCouldntCreateFile);
}

}  // namespace gv::picture
