/*
 * Serves pixels of a bitmap that stays in its file, holding a window of three decoded rows at
 * three bytes per pixel. Reads look in the window first; on a miss fill() reloads it around the
 * wanted row, so its neighbours then come from memory. Writes go to the file and then into the
 * window, which keeps the two in step.
 */
#include "bmp_disk.h"

#include <cstring>

#include "gv/frame/errors.h"
#include "pixels.h"

namespace gv::picture {

long DiskBitmap::open(const std::string& path) {
  close();
  // File and layout stay local until the checks pass, so an early return leaves the object closed
  // by the call above.
  InputFile file;
  if (!file.open(path, InputFile::Access::readWriteIfAllowed)) return gv::frame::kCouldntOpenFile;
  BmpLayout layout;
  if (const long code = readBmpLayout(file, BmpUse::disk, layout)) return code;
  if (!pixelMemoryFits(layout.width, 3)) return gv::frame::kCouldntAllocateMemory;
  const std::size_t rowBytes = static_cast<std::size_t>(layout.width) * 3;
  for (auto& row : rows_) row.assign(rowBytes, 255);
  scratch_.resize(static_cast<std::size_t>(layout.rowDataBytes()));
  file_ = std::move(file);
  layout_ = layout;
  fills_ = 0;
  // Centre 1 loads rows 0 to 2. In a picture of one row only row 0 is read, into slot 0.
  fill(1);
  return 0;
}

void DiskBitmap::close() {
  file_.close();
  for (auto& row : rows_) {
    row.clear();
    row.shrink_to_fit();
  }
  scratch_.clear();
  scratch_.shrink_to_fit();
  layout_ = BmpLayout{};
  centre_ = 1;
}

void DiskBitmap::readFileRow(int32_t row, std::vector<uint8_t>& bgr) {
  if (!layout_.isDecodable()) {
    std::memset(bgr.data(), 255, bgr.size());
    return;
  }
  const std::size_t got = file_.readAt(layout_.rowOffset(row), scratch_.data(), scratch_.size());
  // The file was complete when opened; if it has shrunk since, the missing
  // tail reads as white.
  if (got < scratch_.size()) std::memset(scratch_.data() + got, 0xFF, scratch_.size() - got);
  decodeBmpRow(layout_, scratch_.data(), bgr.data());
}

void DiskBitmap::fill(int32_t centre) {
  ++fills_;
  centre_ = centre;
  const int32_t height = layout_.height;
  if (centre > 0 && centre - 1 < height) readFileRow(centre - 1, rows_[0]);
  if (centre >= 0 && centre <= height - 1) {
    readFileRow(centre, rows_[1]);
    if (centre < height - 1) readFileRow(centre + 1, rows_[2]);
  }
}

std::vector<uint8_t>* DiskBitmap::cached(int32_t row) {
  // The centre row sits in slot 1: with centre_ 10, row 9 gives 0, row 11 gives 2, and row 12
  // gives 3, a miss.
  const int32_t offset = row - centre_ + 1;
  if (offset < 0 || offset > 2) return nullptr;
  return &rows_[offset];
}

uint32_t DiskBitmap::pixel(int32_t row, int32_t col) {
  if (!isOpen()) return 0xFFFFFF;
  std::vector<uint8_t>* line = cached(row);
  if (!line) {
    fill(row);
    // fill() has just made this row the centre, hence slot 1.
    line = &rows_[1];
  }
  return colorOf(line->data() + 3 * static_cast<std::size_t>(col));
}

void DiskBitmap::readRow(int32_t row, uint8_t* bgr) {
  if (!isOpen()) {
    std::memset(bgr, 255, static_cast<std::size_t>(layout_.width) * 3);
    return;
  }
  std::vector<uint8_t>* line = cached(row);
  if (!line) {
    fill(row);
    line = &rows_[1];
  }
  std::memcpy(bgr, line->data(), line->size());
}

DiskBitmap::WriteResult DiskBitmap::writePixel(int32_t row, int32_t col, uint32_t color) {
  if (!isOpen()) return WriteResult::notOpen;
  // The file offset below counts three bytes per pixel, which fits only 24-bit rows.
  if (layout_.bitsPerPixel != 24) return WriteResult::notWritableDepth;
  if (!file_.writable()) return WriteResult::notWritableFile;
  uint8_t bgr[3];
  setColor(bgr, color);
  if (!file_.writeAt(layout_.rowOffset(row) + 3 * static_cast<int64_t>(col), bgr, 3)) return WriteResult::ioFailed;
  if (std::vector<uint8_t>* line = cached(row)) std::memcpy(line->data() + 3 * static_cast<std::size_t>(col), bgr, 3);
  return WriteResult::written;
}

}  // namespace gv::picture
