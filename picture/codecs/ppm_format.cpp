// Binary portable pixmaps ("P6"). The header is read by its grammar: the
// magic, then width, height and maximum value as decimal numbers, each
// preceded by any blanks and '#' comments (to the end of their line), then
// exactly one blank before the samples; files with or without comment lines
// read alike. Samples with a maximum value other than 255 are scaled to
// 0..255 (two big-endian bytes each above 255).
#include <algorithm>
#include <cstring>
#include <vector>

#include "codecs.h"
#include "gv/frame/errors.h"
#include "gv/platform/file_io.h"
#include "input_file.h"

namespace gv::picture {
namespace {

using gv::frame::kCouldntAllocateMemory;
using gv::frame::kCouldntCreateFile;
using gv::frame::kCouldntOpenFile;

// Byte-wise reading of the header through a small window of the file.
class HeaderReader {
 public:
  explicit HeaderReader(const InputFile& file) : file_(file) {}
  // -1 at the end of the file.
  int next() {
    if (at_ == got_) {
      base_ += static_cast<int64_t>(got_);
      got_ = file_.readAt(base_, window_, sizeof window_);
      at_ = 0;
      if (got_ == 0) return -1;
    }
    return window_[at_++];
  }
  int64_t position() const { return base_ + static_cast<int64_t>(at_); }

 private:
  const InputFile& file_;
  uint8_t window_[4096];
  int64_t base_ = 0;
  std::size_t got_ = 0, at_ = 0;
};

bool isBlank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// A decimal field after blanks and comments; false for anything else or a
// value above limit. *after receives the byte that ended the digits.
bool readField(HeaderReader& in, int64_t limit, int64_t& value, int& after) {
  int c = in.next();
  for (;;) {
    if (isBlank(c)) {
      c = in.next();
    } else if (c == '#') {
      while (c != '\n' && c != '\r' && c != -1) c = in.next();
    } else {
      break;
    }
  }
  if (c < '0' || c > '9') return false;
  value = 0;
  while (c >= '0' && c <= '9') {
    value = value * 10 + (c - '0');
    if (value > limit) return false;
    c = in.next();
  }
  after = c;
  return true;
}

}  // namespace

long readPpm(const std::string& path, Pixels& out) {
  InputFile file;
  if (!file.open(path)) return kCouldntOpenFile;
  HeaderReader in(file);
  if (in.next() != 'P' || in.next() != '6') return kCouldntOpenFile;
  int64_t width = 0, height = 0, maxValue = 0;
  int after = 0;
  // Each field must end in a blank or a comment, never run into the next.
  if (!readField(in, INT32_MAX, width, after) || !(isBlank(after) || after == '#')) return kCouldntOpenFile;
  if (!readField(in, INT32_MAX, height, after) || !(isBlank(after) || after == '#')) return kCouldntOpenFile;
  if (!readField(in, 65535, maxValue, after) || !isBlank(after)) return kCouldntOpenFile;
  if (width <= 0 || height <= 0 || maxValue <= 0) return kCouldntOpenFile;

  const int64_t dataOffset = in.position();
  const int sampleBytes = maxValue > 255 ? 2 : 1;
  const __int128 dataBytes = static_cast<__int128>(width) * height * 3 * sampleBytes;
  if (dataBytes > file.size() - dataOffset) return kCouldntOpenFile;

  Pixels pixels;
  if (!makeUnfilledPixels(pixels, width, height)) return kCouldntAllocateMemory;
  const std::size_t rowSamples = pixels.rowBytes();
  if (sampleBytes == 1) {
    // Rows land top first in storage order; one pass then flips and swaps.
    if (!file.readExactly(dataOffset, pixels.bgr.data(), pixels.bgr.size())) return kCouldntOpenFile;
    if (maxValue != 255) {
      for (uint8_t& s : pixels.bgr) s = static_cast<uint8_t>(std::min<int64_t>(255, (s * 255 + maxValue / 2) / maxValue));
    }
  } else {
    std::vector<uint8_t> row(rowSamples * 2);
    for (int32_t r = 0; r < pixels.height; ++r) {
      if (!file.readExactly(dataOffset + static_cast<int64_t>(r) * row.size(), row.data(), row.size()))
        return kCouldntOpenFile;
      uint8_t* target = pixels.storageRow(r);
      for (std::size_t i = 0; i < rowSamples; ++i) {
        const int64_t s = row[2 * i] << 8 | row[2 * i + 1];
        target[i] = static_cast<uint8_t>(std::min<int64_t>(255, (s * 255 + maxValue / 2) / maxValue));
      }
    }
  }
  flipRowsAndSwapRedBlue(pixels);
  out = std::move(pixels);
  return 0;
}

long writePpm(const std::string& path, const Pixels& pixels) {
  if (pixels.width <= 0 || pixels.height <= 0) return kCouldntCreateFile;
  gv::platform::ReplacingFile out;
  if (!out.create(path)) return kCouldntCreateFile;
  out.write("P6\n# PPM Created By gvImage.dll\n" + std::to_string(pixels.width) + " " +
            std::to_string(pixels.height) + " 255\n");
  std::vector<uint8_t> row(pixels.rowBytes());
  for (int32_t r = pixels.height - 1; r >= 0 && out.good(); --r) {
    const uint8_t* source = pixels.storageRow(r);
    for (std::size_t i = 0; i < row.size(); i += 3) {
      row[i] = source[i + 2];
      row[i + 1] = source[i + 1];
      row[i + 2] = source[i];
    }
    out.write(row.data(), row.size());
  }
  return out.commit() ? 0L : static_cast<long>(kCouldntCreateFile);
}

}  // namespace gv::picture
