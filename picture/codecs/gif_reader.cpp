// Reading the first image of a GIF file (GIF87a or GIF89a).
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "codecs.h"
#include "gv/frame/errors.h"
#include "input_file.h"

namespace gv::picture {
namespace {

using gv::frame::kCouldntAllocateMemory;
using gv::frame::kCouldntOpenFile;

// A bounded cursor over the file's bytes.
class Bytes {
 public:
  Bytes(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool byte(uint8_t& out) {
    if (pos_ >= size_) return false;
    out = data_[pos_++];
    return true;
  }
  const uint8_t* take(std::size_t n) {
    if (size_ - pos_ < n) return nullptr;
    const uint8_t* p = data_ + pos_;
    pos_ += n;
    return p;
  }
  // Data sub-blocks: a length byte and that many bytes, until a length of
  // 0 or the end of the file.
  void skipSubBlocks() {
    uint8_t length = 0;
    while (byte(length) && length != 0) {
      if (size_ - pos_ < length) {
        pos_ = size_;
        return;
      }
      pos_ += length;
    }
  }
  std::size_t remaining() const { return size_ - pos_; }

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

constexpr int kMaxCodes = 4096;

// The code table: each entry is its prefix's string plus one colour. The
// roots are the colour table's entries; roots beyond the table decode as
// black.
struct CodeTable {
  std::array<int16_t, kMaxCodes> prefix;
  std::array<uint16_t, kMaxCodes> length;
  std::array<std::array<uint8_t, 3>, kMaxCodes> color;  // red, green, blue
  std::array<std::array<uint8_t, 3>, kMaxCodes> first;  // first colour of the string
};

// LZW bit reader over the image's data sub-blocks, least significant bit first.
class CodeReader {
 public:
  explicit CodeReader(Bytes& bytes) : bytes_(bytes) {}
  // -1 when the data ends (the last sub-block or the file).
  int read(int size) {
    while (bits_ < size) {
      if (blockLeft_ == 0) {
        uint8_t length = 0;
        if (ended_ || !bytes_.byte(length) || length == 0) {
          ended_ = true;
          return -1;
        }
        blockLeft_ = length;
      }
      uint8_t b = 0;
      if (!bytes_.byte(b)) {
        ended_ = true;
        return -1;
      }
      --blockLeft_;
      buffer_ |= static_cast<uint32_t>(b) << bits_;
      bits_ += 8;
    }
    const int code = static_cast<int>(buffer_ & ((1u << size) - 1));
    buffer_ >>= size;
    bits_ -= size;
    return code;
  }

 private:
  Bytes& bytes_;
  uint32_t buffer_ = 0;
  int bits_ = 0;
  int blockLeft_ = 0;
  bool ended_ = false;
};

// Decodes pixels (red, green, blue, top-down in data order) until the end
// code, the end of the data, a code the table cannot hold, or a full
// picture. Once 4096 codes are assigned no entry is added until the next
// clear code.
void decodeLzw(Bytes& bytes, int minimumSize, CodeTable& table, uint8_t* out, std::size_t pixelCount) {
  const int clear = 1 << minimumSize, end = clear + 1;
  CodeReader reader(bytes);
  int size = minimumSize + 1;
  int next = clear + 2;
  int previous = -1;
  std::size_t written = 0;
  while (written < pixelCount) {
    const int code = reader.read(size);
    if (code < 0 || code == end) return;
    if (code == clear) {
      size = minimumSize + 1;
      next = clear + 2;
      previous = -1;
      continue;
    }
    if (previous < 0) {
      if (code >= clear) return;  // after a clear only a root may follow
    } else if (code > next || (code == next && next >= kMaxCodes)) {
      return;  // beyond the table: the data is damaged
    }
    int emit = code;
    if (previous >= 0 && next < kMaxCodes) {
      // The new entry is previous + the first colour of the code's string
      // (of previous itself when the code is the one being defined).
      const int source = code == next ? previous : code;
      table.prefix[next] = static_cast<int16_t>(previous);
      table.length[next] = static_cast<uint16_t>(table.length[previous] + 1);
      table.color[next] = table.first[source];
      table.first[next] = table.first[previous];
      ++next;
      if (next == (1 << size) && size < 12) ++size;
    }
    // The string is written back to front from its last colour.
    const std::size_t length = table.length[emit];
    std::size_t at = written + length;
    for (int c = emit; c >= 0; c = table.prefix[c]) {
      --at;
      if (at < pixelCount) std::memcpy(out + 3 * at, table.color[c].data(), 3);
      if (at == written) break;
    }
    written += length;
    previous = code;
  }
}

}  // namespace

long decodeGif(const uint8_t* data, std::size_t size, Pixels& out, std::optional<uint32_t>& transparent) {
  transparent.reset();
  Bytes bytes(data, size);
  const uint8_t* header = bytes.take(13);
  if (!header || std::memcmp(header, "GIF", 3) != 0) return kCouldntOpenFile;

  auto table = std::make_unique<CodeTable>();
  // The colour table in effect, which a transparent index names.
  std::array<std::array<uint8_t, 3>, 256> palette{};
  auto setRoots = [&](const uint8_t* colors, int count) {
    for (int i = 0; i < 256; ++i) {
      palette[i] = {0, 0, 0};
      if (i < count) std::memcpy(palette[i].data(), colors + 3 * i, 3);
    }
    for (int i = 0; i < kMaxCodes; ++i) {
      table->prefix[i] = -1;
      table->length[i] = 1;
      table->color[i] = {0, 0, 0};
      if (i < count) std::memcpy(table->color[i].data(), colors + 3 * i, 3);
      table->first[i] = table->color[i];
    }
  };
  setRoots(nullptr, 0);
  const uint8_t packed = header[10];
  if (packed & 0x80) {
    const int count = 1 << ((packed & 7) + 1);
    const uint8_t* colors = bytes.take(3 * static_cast<std::size_t>(count));
    if (!colors) return kCouldntOpenFile;
    setRoots(colors, count);
  }

  int transparentIndex = -1;
  for (;;) {
    uint8_t b = 0;
    if (!bytes.byte(b)) return kCouldntOpenFile;  // no image before the end
    if (b == 0x21) {
      uint8_t label = 0;
      if (!bytes.byte(label)) return kCouldntOpenFile;
      if (label == 0xF9) {
        uint8_t blockSize = 0;
        if (!bytes.byte(blockSize)) return kCouldntOpenFile;
        const uint8_t* block = bytes.take(blockSize);
        if (!block) return kCouldntOpenFile;
        if (blockSize >= 4) transparentIndex = (block[0] & 1) ? block[3] : -1;
        bytes.skipSubBlocks();
      } else if (label == 0x01 || label == 0xFF) {
        // Plain text (13 bytes) and application (12 bytes) headers, then data.
        if (bytes.take(label == 0x01 ? 13 : 12)) bytes.skipSubBlocks();
      } else {
        bytes.skipSubBlocks();
      }
    } else if (b == 0x2C) {
      break;
    }
  }

  const uint8_t* descriptor = bytes.take(9);
  if (!descriptor) return kCouldntOpenFile;
  const int32_t width = u16(descriptor + 4), height = u16(descriptor + 6);
  const uint8_t imagePacked = descriptor[8];
  if (width == 0 || height == 0) return kCouldntOpenFile;
  if (imagePacked & 0x80) {
    const int count = 1 << ((imagePacked & 7) + 1);
    const uint8_t* colors = bytes.take(3 * static_cast<std::size_t>(count));
    if (!colors) return kCouldntOpenFile;
    setRoots(colors, count);
  }
  const bool interlaced = (imagePacked & 0x40) != 0;
  uint8_t minimumSize = 0;
  if (!bytes.byte(minimumSize) || minimumSize < 1 || minimumSize > 11) return kCouldntOpenFile;

  // No picture can be larger than its data allows. A code read with s bits
  // stands for at most 2^s pixels (a string grows by one pixel per entry, and
  // the width grows with the entries), so with codes of at most 12 bits a
  // bit yields at most 4096 / 12 pixels: 2731 pixels per byte at the most.
  const int64_t pixelCount = static_cast<int64_t>(width) * height;
  if (pixelCount > static_cast<int64_t>(bytes.remaining()) * 2731 + 4096) return kCouldntOpenFile;

  Pixels decoded;
  if (!makePixels(decoded, width, height, 0)) return kCouldntAllocateMemory;
  decodeLzw(bytes, minimumSize, *table, decoded.bgr.data(), decoded.pixelCount());

  if (interlaced) {
    // Data rows come in four passes: 0, 8, 16, ...; 4, 12, ...; 2, 6, ...; 1, 3, ...
    Pixels ordered;
    if (!makeUnfilledPixels(ordered, width, height)) return kCouldntAllocateMemory;
    const std::size_t rowBytes = decoded.rowBytes();
    int32_t dataRow = 0;
    static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int32_t row = kStart[pass]; row < height; row += kStep[pass], ++dataRow)
        std::memcpy(ordered.storageRow(row), decoded.storageRow(dataRow), rowBytes);
    decoded = std::move(ordered);
  }
  // Top-down red-green-blue to the storage layout.
  flipRowsAndSwapRedBlue(decoded);

  if (transparentIndex >= 0) {
    const auto& c = palette[static_cast<std::size_t>(transparentIndex)];
    transparent = static_cast<uint32_t>(c[2]) << 16 | static_cast<uint32_t>(c[1]) << 8 | c[0];
  }
  out = std::move(decoded);
  return 0;
}

long readGif(const std::string& path, Pixels& out, std::optional<uint32_t>& transparent) {
  transparent.reset();
  InputFile file;
  if (!file.open(path)) return kCouldntOpenFile;
  std::string data(static_cast<std::size_t>(file.size()), '\0');
  if (!file.readExactly(0, data.data(), data.size())) return kCouldntOpenFile;
  return decodeGif(reinterpret_cast<const uint8_t*>(data.data()), data.size(), out, transparent);
}

}  // namespace gv::picture
