/*
 * Reads and writes the pixels of one image over two sources, a shared buffer in memory or an open
 * bitmap file. Public rows count from the top and storage rows from the bottom, so the row is
 * flipped before either source is touched. The pixel and row accessors choose the source by
 * inMemory, not by whether a buffer exists, so an in-memory image whose buffer was released
 * answers kFileNotOpen instead of falling through to the disk path.
 */
#include "image_core.h"

#include <cstring>

#include "gv/frame/errors.h"

namespace gv::picture {

using namespace gv::frame;

void ImageCore::close() {
  pixels.reset();
  if (disk) {
    // Another holder (an operation still running) keeps the object; the
    // file itself is closed now, so later pixel access finds it closed.
    disk->close();
    disk.reset();
  }
}

bool ImageCore::create(int32_t newWidth, int32_t newHeight) {
  // The new buffer is made before the old picture is released, so a refusal returns false with the
  // current image untouched.
  auto made = std::make_shared<Pixels>();
  if (!makePixels(*made, newWidth, newHeight, 255)) return false;
  close();
  pixels = std::move(made);
  width = newWidth;
  height = newHeight;
  inMemory = true;
  return true;
}

void ImageCore::adopt(Pixels&& picture) {
  close();
  // The sizes are read before the move below hands the picture's contents to the shared buffer.
  width = picture.width;
  height = picture.height;
  pixels = std::make_shared<Pixels>(std::move(picture));
  inMemory = true;
}

int64_t ImageCore::storageIndex(int64_t row, int64_t col) const {
  // With width 4 and height 3, (0, 1) gives 4 * 2 + 1 = 9. Only the linear index is checked: (1,
  // 4) gives 8, the same pixel as (0, 0), while (0, 4) gives 12 and is refused. The cast keeps the
  // product from overflowing 32 bits.
  const int64_t index = static_cast<int64_t>(width) * (height - row - 1) + col;
  if (index < 0 || index >= static_cast<int64_t>(width) * height) return -1;
  return index;
}

long ImageCore::value(int64_t row, int64_t col, LONG& out) {
  out = -1;
  const int64_t index = storageIndex(row, col);
  if (index < 0) return kIndexOutOfBounds;
  if (inMemory) {
    // Pixel memory released by Close is refused, never read.
    if (!pixels) return kFileNotOpen;
    out = static_cast<LONG>(colorOf(pixels->bgr.data() + 3 * index));
    return 0;
  }
  if (type != gvBITMAP) return 0;
  // A disk-based file caches one row per file row: a column outside the
  // row would reach outside the cache.
  if (col < 0 || col >= width) return kIndexOutOfBounds;
  std::shared_ptr<DiskBitmap> file = disk;
  out = file ? static_cast<LONG>(file->pixel(static_cast<int32_t>(height - row - 1), static_cast<int32_t>(col)))
             : 0xFFFFFF;  // a closed file reads white
  return 0;
}

long ImageCore::setValue(int64_t row, int64_t col, OLE_COLOR color) {
  const int64_t index = storageIndex(row, col);
  if (index < 0) return kIndexOutOfBounds;
  if (inMemory) {
    if (!pixels) return kFileNotOpen;
    setColor(pixels->bgr.data() + 3 * index, color);
    return 0;
  }
  if (type != gvBITMAP) return kRequiresDataInMemory;
  if (col < 0 || col >= width) return kIndexOutOfBounds;
  std::shared_ptr<DiskBitmap> file = disk;
  if (!file) return kUnrecoverableError;
  switch (file->writePixel(static_cast<int32_t>(height - row - 1), static_cast<int32_t>(col), color)) {
    case DiskBitmap::WriteResult::written: return 0;
    case DiskBitmap::WriteResult::notOpen: return kUnrecoverableError;
    case DiskBitmap::WriteResult::notWritableDepth: return kRequiresDataInMemory;
    case DiskBitmap::WriteResult::notWritableFile: return kCouldntOpenFile;
    case DiskBitmap::WriteResult::ioFailed: return kUnrecoverableError;
  }
  return kUnrecoverableError;
}

long ImageCore::row(int64_t row, LONG* colors) {
  if (row < 0 || row >= height) return kIndexOutOfBounds;
  const int64_t storageRow = height - row - 1;
  if (inMemory) {
    if (!pixels) return kFileNotOpen;
    const uint8_t* source = pixels->storageRow(static_cast<int32_t>(storageRow));
    for (int32_t c = 0; c < width; ++c) colors[c] = static_cast<LONG>(colorOf(source + 3 * c));
    return 0;
  }
  // As in value(), a type other than bitmap that is not in memory reads -1 for each pixel and the
  // call still succeeds.
  if (type != gvBITMAP) {
    for (int32_t c = 0; c < width; ++c) colors[c] = -1;
    return 0;
  }
  std::shared_ptr<DiskBitmap> file = disk;
  if (!file) {
    for (int32_t c = 0; c < width; ++c) colors[c] = 0xFFFFFF;
    return 0;
  }
  for (int32_t c = 0; c < width; ++c) colors[c] = static_cast<LONG>(file->pixel(static_cast<int32_t>(storageRow), c));
  return 0;
}

long ImageCore::setRow(int64_t row, const OLE_COLOR* colors) {
  if (row < 0 || row >= height) return kIndexOutOfBounds;
  if (inMemory) {
    if (!pixels) return kFileNotOpen;
    uint8_t* target = pixels->storageRow(static_cast<int32_t>(height - row - 1));
    for (int32_t c = 0; c < width; ++c) setColor(target + 3 * c, colors[c]);
    return 0;
  }
  // Each pixel goes through setValue, so a failure part way returns its code with the columns to
  // its left already written.
  for (int32_t c = 0; c < width; ++c)
    if (const long code = setValue(row, c, colors[c])) return code;
  return 0;
}

long ImageCore::picture(std::shared_ptr<const Pixels>& out) {
  // The live buffer itself is handed out, so later writes to the image show through it; the file
  // path below yields a detached copy.
  if (pixels) {
    out = pixels;
    return 0;
  }
  std::shared_ptr<DiskBitmap> file = disk;
  if (inMemory || !file || !file->isOpen()) return kFileNotOpen;
  auto copy = std::make_shared<Pixels>();
  if (!makeUnfilledPixels(*copy, file->width(), file->height())) return kCouldntAllocateMemory;
  for (int32_t r = 0; r < copy->height; ++r) file->readRow(r, copy->storageRow(r));
  out = std::move(copy);
  return 0;
}

}  // namespace gv::picture
