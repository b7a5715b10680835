// The GDI stand-in: a process-wide table of contexts and bitmaps behind one
// mutex. Bitmaps keep their rows top row first, each padded to an even
// number of bytes, in their own depth; pixels cross depths as red, green,
// blue through the nearest colour of an indexed bitmap's palette.
#include "gv/platform/gdi.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace {

struct Rgb {
  uint8_t r, g, b;
};

// Pixel rows sit in data, stride bytes apart. The palette is filled for depths of 1, 4 and 8 bits
// and stays empty for 16, 24 and 32, where the pixel holds its colour directly.
struct Bitmap {
  int width = 0, height = 0, bits = 0;
  LONG stride = 0;
  std::vector<uint8_t> data;
  // Names the memory context holding the bitmap, 0 when free. SelectObject and DeleteDC must
  // change it together with Context::selected, since DeleteObject and GetDIBits decide from it
  // whether the bitmap is in use. The stock bitmap can sit in many contexts at once, so
  // SelectObject and DeleteObject test its stock flag first.
  HDC selectedInto = 0;
  bool stock = false;
  std::vector<Rgb> palette;  // indexed depths
};

struct Context {
  bool display = false;
  HBITMAP selected = 0;
};

// The fixed handles lie below kFirstHandle, so nextHandle() can never give one of them to a new
// object.
constexpr HWND kDesktopWindow = 1;
constexpr HDC kDisplay = 2;
constexpr HBITMAP kStockBitmap = 3;
constexpr LONG kFirstHandle = 16;
// Larger bitmaps are refused rather than allocated.
constexpr int64_t kMaxBitmapBytes = int64_t{1} << 31;

std::vector<Rgb> defaultPalette(int bits) {
  std::vector<Rgb> p;
  if (bits == 1) {
    p = {{0, 0, 0}, {255, 255, 255}};
  } else if (bits == 4) {
    // The sixteen colours of the classic display palette.
    p = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0}, {0, 0, 128},   {128, 0, 128},
         {0, 128, 128},   {192, 192, 192}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0},   {255, 255, 0},
         {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
  } else if (bits == 8) {
    // Three bits of red, three of green, two of blue.
    for (int i = 0; i < 256; ++i)
      p.push_back({static_cast<uint8_t>(((i >> 5) & 7) * 255 / 7), static_cast<uint8_t>(((i >> 2) & 7) * 255 / 7),
                   static_cast<uint8_t>((i & 3) * 255 / 3)});
  }
  return p;
}

// Compares squared distances, with -1 meaning that no entry has been tried yet. A tie keeps the
// lower index, and an empty palette gives 0. With the two-colour palette, grey 127 goes to black
// and grey 128 to white.
int nearestIndex(const std::vector<Rgb>& palette, Rgb c) {
  int best = 0;
  long bestDistance = -1;
  for (std::size_t i = 0; i < palette.size(); ++i) {
    const long dr = c.r - palette[i].r, dg = c.g - palette[i].g, db = c.b - palette[i].b;
    const long d = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || d < bestDistance) {
      bestDistance = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

// Does no bounds check: callers clip x and y to the bitmap first.
Rgb getPixel(const Bitmap& b, int x, int y) {
  const uint8_t* row = b.data.data() + static_cast<std::size_t>(y) * b.stride;
  switch (b.bits) {
    case 32:
    case 24: {
      const uint8_t* p = row + static_cast<std::size_t>(x) * (b.bits / 8);
      return {p[2], p[1], p[0]};
    }
    case 16: {
      // Two bytes, low byte first, hold 5 bits of red, 6 of green and 5 of blue. 0xF800 has red 31
      // and reads as 255, 0, 0.
      const unsigned v = row[2 * x] | row[2 * x + 1] << 8;
      return {static_cast<uint8_t>(((v >> 11) & 31) * 255 / 31), static_cast<uint8_t>(((v >> 5) & 63) * 255 / 63),
              static_cast<uint8_t>((v & 31) * 255 / 31)};
    }
    case 8: return b.palette[row[x]];
    // An even x is in the high four bits of its byte, an odd x in the low four.
    case 4: return b.palette[(x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2]) & 15];
    // One bit per pixel, leftmost in the top bit: x = 10 is in byte 1, shifted right by 5.
    default: return b.palette[(row[x / 8] >> (7 - x % 8)) & 1];
  }
}

// The inverse of getPixel, with the same layouts and the same need for coordinates already in
// range. Indexed depths search the palette for every pixel written.
void setPixel(Bitmap& b, int x, int y, Rgb c) {
  uint8_t* row = b.data.data() + static_cast<std::size_t>(y) * b.stride;
  switch (b.bits) {
    case 32:
    case 24: {
      uint8_t* p = row + static_cast<std::size_t>(x) * (b.bits / 8);
      p[0] = c.b;
      p[1] = c.g;
      p[2] = c.r;
      if (b.bits == 32) p[3] = 0;
      return;
    }
    case 16: {
      // Adding 127 rounds to the nearest step instead of down, so a 16-bit value read by getPixel
      // and written back is unchanged. Red 128 becomes (3968 + 127) / 255 = 16.
      const unsigned v = (c.r * 31 + 127) / 255 << 11 | (c.g * 63 + 127) / 255 << 5 | (c.b * 31 + 127) / 255;
      row[2 * x] = static_cast<uint8_t>(v);
      row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
      return;
    }
    case 8: row[x] = static_cast<uint8_t>(nearestIndex(b.palette, c)); return;
    case 4: {
      const int i = nearestIndex(b.palette, c);
      uint8_t& byte = row[x / 2];
      // The byte is shared with the neighbouring pixel, so its other half is kept.
      byte = x % 2 == 0 ? static_cast<uint8_t>((byte & 0x0F) | i << 4) : static_cast<uint8_t>((byte & 0xF0) | i);
      return;
    }
    default: {
      const int i = nearestIndex(b.palette, c);
      uint8_t& byte = row[x / 8];
      const uint8_t mask = static_cast<uint8_t>(0x80 >> (x % 8));
      byte = i ? static_cast<uint8_t>(byte | mask) : static_cast<uint8_t>(byte & ~mask);
    }
  }
}

bool validDepth(UINT bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32; }

// The methods take no lock themselves. Callers hold mutex for as long as they use a returned
// Bitmap or Context pointer, because another thread could otherwise erase the entry behind it.
class Table {
 public:
  static Table& instance() {
    static Table* table = new Table();  // never destroyed: handles may outlive static destruction
    return *table;
  }
  std::mutex mutex;

  HANDLE add(std::shared_ptr<Bitmap> bitmap) {
    const HANDLE h = nextHandle();
    bitmaps[h] = std::move(bitmap);
    return h;
  }
  HANDLE add(Context context) {
    const HANDLE h = nextHandle();
    contexts[h] = context;
    return h;
  }
  Bitmap* bitmap(HANDLE h) {
    auto it = bitmaps.find(h);
    return it == bitmaps.end() ? nullptr : it->second.get();
  }
  Context* context(HANDLE h) {
    auto it = contexts.find(h);
    return it == contexts.end() ? nullptr : &it->second;
  }
  // The bitmap selected into a memory context.
  Bitmap* surface(HDC dc) {
    Context* c = context(dc);
    return c && !c->display ? bitmap(c->selected) : nullptr;
  }

  std::map<HANDLE, std::shared_ptr<Bitmap>> bitmaps;
  std::map<HANDLE, Context> contexts;

 private:
  // Creates the two permanent entries that liveGdiObjects() subtracts. The stock bitmap is a
  // single 1-bit pixel, whose row is padded to 2 bytes.
  Table() {
    auto stock = std::make_shared<Bitmap>();
    stock->width = stock->height = 1;
    stock->bits = 1;
    stock->stride = 2;
    stock->data.assign(2, 0);
    stock->stock = true;
    stock->palette = defaultPalette(1);
    bitmaps[kStockBitmap] = stock;
    contexts[kDisplay] = Context{true, 0};
  }
  // Bitmaps and contexts share one number space, so both maps are checked and a handle identifies
  // one object whatever its kind. After the top of the range the search restarts at kFirstHandle
  // and steps over handles still in use.
  HANDLE nextHandle() {
    do {
      next_ = next_ >= 0x7FFFFFF0 ? kFirstHandle : next_ + 1;
    } while (bitmaps.count(next_) || contexts.count(next_));
    return next_;
  }
  LONG next_ = kFirstHandle;
};

// Returns null for a size below 1, an unknown depth or too many bytes; running out of memory
// throws std::bad_alloc, which the callers turn into handle 0. New pixels are zero, which is black
// at each depth.
std::shared_ptr<Bitmap> makeBitmap(int width, int height, int bits) {
  if (width <= 0 || height <= 0 || !validDepth(static_cast<UINT>(bits))) return nullptr;
  // Rounds the row up to whole 16-bit words: 3 pixels of 24 bits are 72 bits, (72 + 15) / 16 = 5
  // words, 10 bytes.
  const int64_t stride = (static_cast<int64_t>(width) * bits + 15) / 16 * 2;
  if (stride * height > kMaxBitmapBytes) return nullptr;
  auto b = std::make_shared<Bitmap>();
  b->width = width;
  b->height = height;
  b->bits = bits;
  b->stride = static_cast<LONG>(stride);
  b->data.assign(static_cast<std::size_t>(stride * height), 0);
  b->palette = defaultPalette(bits);
  return b;
}

// What a DIB header describes, when this stand-in can read or write it.
struct DibShape {
  int width = 0, height = 0, bits = 0;
  bool topDown = false;
  std::size_t stride = 0;
  std::vector<Rgb> colors;
};

// Checks the header and fills shape, which must be fresh because colours are appended. A DIB used
// as a source may also have 1, 4 or 8 bits; one being written must have 24 or 32.
bool dibShape(const BITMAPINFO* info, DibShape& shape, bool forReading) {
  if (!info) return false;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  // INT32_MIN is refused because the negation below would overflow.
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN ||
      h.biCompression != BI_RGB)
    return false;
  const int bits = h.biBitCount;
  const bool ok = bits == 24 || bits == 32 || (forReading && (bits == 1 || bits == 4 || bits == 8));
  if (!ok) return false;
  shape.width = h.biWidth;
  // A negative height marks a DIB stored top row first.
  shape.height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  shape.topDown = h.biHeight < 0;
  shape.bits = bits;
  // DIB rows are padded to 4 bytes, not to 2 as in Bitmap: 3 pixels of 24 bits take 12 bytes here
  // and 10 there. Rows therefore cannot be copied whole between the two.
  shape.stride = static_cast<std::size_t>((static_cast<int64_t>(h.biWidth) * bits + 31) / 32 * 4);
  if (bits <= 8) {
    // A count of zero, or one too large for the depth, means the full table. The caller's
    // bmiColors must hold that many entries.
    const std::size_t count = h.biClrUsed && h.biClrUsed < (1u << bits) ? h.biClrUsed : (1u << bits);
    for (std::size_t i = 0; i < count; ++i) {
      const RGBQUAD& q = info->bmiColors[i];
      shape.colors.push_back({q.rgbRed, q.rgbGreen, q.rgbBlue});
    }
  }
  return true;
}

// Like getPixel, but over the caller's memory and colour table. The table may be shorter than the
// depth allows, so an index past its end reads as black.
Rgb dibPixel(const DibShape& s, const uint8_t* row, int x) {
  switch (s.bits) {
    case 32:
    case 24: {
      const uint8_t* p = row + static_cast<std::size_t>(x) * (s.bits / 8);
      return {p[2], p[1], p[0]};
    }
    case 8: return row[x] < s.colors.size() ? s.colors[row[x]] : Rgb{0, 0, 0};
    case 4: {
      const unsigned i = (x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2]) & 15;
      return i < s.colors.size() ? s.colors[i] : Rgb{0, 0, 0};
    }
    default: {
      const unsigned i = (row[x / 8] >> (7 - x % 8)) & 1;
      return i < s.colors.size() ? s.colors[i] : Rgb{0, 0, 0};
    }
  }
}

}  // namespace

extern "C" {

HWND GetDesktopWindow() { return kDesktopWindow; }

// Every caller gets the same display context, so ReleaseDC has nothing to free and only checks the
// handle.
HDC GetDC(HWND window) { return window == 0 || window == kDesktopWindow ? kDisplay : 0; }

int ReleaseDC(HWND, HDC dc) { return dc == kDisplay ? 1 : 0; }

// The given context is only checked for existence; 0 is accepted. The new one starts with the
// stock bitmap, so a memory context has a bitmap selected from the start.
HDC CreateCompatibleDC(HDC dc) {
  Table& t = Table::instance();
  std::lock_guard<std::mutex> lock(t.mutex);
  if (dc != 0 && !t.context(dc)) return 0;
  Bitmap* stock = t.bitmap(kStockBitmap);
  const HDC made = t.add(Context{false, kStockBitmap});
  stock->selectedInto = made;
  return made;
}

BOOL DeleteDC(HDC dc) {
  Table& t = Table::instance();
  std::lock_guard<std::mutex> lock(t.mutex);
  Context* c = t.context(dc);
  if (!c || c->display) return 0;
  // The bitmap outlives the context and becomes free to be selected elsewhere or deleted.
  if (Bitmap* b = t.bitmap(c->selected); b && !b->stock) b->selectedInto = 0;
  t.contexts.erase(dc);
  return 1;
}

// The display, or a dc of 0, gives 32 bits. A memory context gives the depth of its selected
// bitmap, so a newly made one, still holding the stock bitmap, gives 1 bit.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
  Table& t = Table::instance();
  std::lock_guard<std::mutex> lock(t.mutex);
  Context* c = dc == 0 ? t.context(kDisplay) : t.context(dc);
  if (!c) return 0;
  int bits = 32;
  if (!c->display) {
    Bitmap* b = t.bitmap(c->selected);
    bits = b ? b->bits : 1;
  }
  std::shared_ptr<Bitmap> made;
  try {
    made = makeBitmap(width, height, bits);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return made ? t.add(std::move(made)) : 0;
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  if (planes != 1 || !validDepth(bitsPerPixel)) return 0;
  std::shared_ptr<Bitmap> made;
  try {
    made = makeBitmap(width, height, static_cast<int>(bitsPerPixel));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  if (!made) return 0;
  // The caller's rows must already have this table's layout, padded to 2 bytes, and cover the
  // whole bitmap: 3 by 2 pixels at 24 bits reads 20 bytes. The copy is done before the lock is
  // taken, so other threads are not held up.
  if (bits) std::memcpy(made->data.data(), bits, made->data.size());
  Table& t = Table::instance();
  std::lock_guard<std::mutex> lock(t.mutex);
  return t.add(std::move(made));
}

BOOL DeleteObject(HGDIOBJ object) {
  Table& t = Table::instance();
  std::lock_guard<std::mutex> lock(t.mutex);
  Bitmap* b = t.bitmap(object);
  if (!b) return 0;
  if (b->stock) return 1;
  // A selected bitmap is refused, so Context::selected does not come to name an erased one. Select
  // another bitmap or delete the context first.
  if (b->selectedInto) return 0;
  t.bitmaps.erase(object);
  return 1;
}

// Returns the handle that was selected before, which the caller can select again to restore it, or
// 0 on failure with nothing changed.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  Table& t = Table::instance();
  std::lock_guard<std::mutex> lock(t.mutex);
  Context* c = t.context(dc);
  Bitmap* b = t.bitmap(object);
  if (!c || c->display || !b) return 0;
  // Must come before the next check, which would refuse a bitmap already held by this same
  // context.
  if (c->selected == object) return object;
  if (!b->stock && b->selectedInto) return 0;  // held by another context
  const HBITMAP previous = c->selected;
  if (Bitmap* old = t.bitmap(previous); old && !old->stock) old->selectedInto = 0;
  c->selected = object;
  if (!b->stock) b->selectedInto = dc;
  return previous;
}

HGDIOBJ GetCurrentObject(HDC dc, UINT kind) {
  Table& t = Table::instance();
  std::lock_guard<std::mutex> lock(t.mutex);
  Context* c = t.context(dc);
  if (!c || kind != OBJ_BITMAP || c->display) return 0;
  return c->selected;
}

int GetObject(HGDIOBJ object, int size, void* out) {
  Table& t = Table::instance();
  std::lock_guard<std::mutex> lock(t.mutex);
  Bitmap* b = t.bitmap(object);
  if (!b || size != static_cast<int>(sizeof(BITMAP)) || !out) return 0;
  // The pixel pointer is reported as null; GetBitmapBits and GetDIBits give access to the content.
  BITMAP bm{0, b->width, b->height, b->stride, 1, static_cast<WORD>(b->bits), nullptr};
  std::memcpy(out, &bm, sizeof bm);
  return static_cast<int>(sizeof bm);
}

LONG GetBitmapBits(HBITMAP bitmap, LONG size, void* bits) {
  Table& t = Table::instance();
  std::lock_guard<std::mutex> lock(t.mutex);
  Bitmap* b = t.bitmap(bitmap);
  if (!b || size <= 0 || !bits) return 0;
  // A short buffer gets the first bytes, starting at the top row; a long one is filled only as far
  // as the bitmap's data goes.
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(size), b->data.size());
  std::memcpy(bits, b->data.data(), n);
  return static_cast<LONG>(n);
}

// Copies without scaling and clips to both the bitmap and the DIB. Returns the number of rows in
// which at least one pixel was drawn, which may be fewer than h or lines.
int SetDIBitsToDevice(HDC dc, int x, int y, DWORD w, DWORD h, int xSrc, int ySrc, UINT start, UINT lines,
                      const void* bits, const BITMAPINFO* info, UINT usage) {
  DibShape s;
  if (!bits || usage != DIB_RGB_COLORS || !dibShape(info, s, true)) return 0;
  Table& t = Table::instance();
  std::lock_guard<std::mutex> lock(t.mutex);
  Bitmap* target = t.surface(dc);
  if (!target) return 0;
  const uint8_t* data = static_cast<const uint8_t*>(bits);
  int drawn = 0;
  for (int64_t j = 0; j < static_cast<int64_t>(h); ++j) {
    // Worked out in 64 bits, so a position near the limits of int cannot overflow before it is
    // clipped.
    const int64_t dy = y + j;
    if (dy < 0 || dy >= target->height) continue;
    // The source rectangle's origin is its lower-left corner in a bottom-up
    // DIB; scan lines are numbered from the DIB's first stored row.
    const int64_t fromTop = s.topDown ? ySrc + j : s.height - 1 - (ySrc + static_cast<int64_t>(h) - 1 - j);
    if (fromTop < 0 || fromTop >= s.height) continue;
    // Back to storage order. In a bottom-up DIB 10 rows high, with ySrc 2 and h 4, j = 0 gives
    // fromTop 4 and scan 5, while j = 3 gives fromTop 7 and scan 2.
    const int64_t scan = s.topDown ? fromTop : s.height - 1 - fromTop;
    // The buffer holds only the scan lines from start on, lines of them; rows outside that band
    // are skipped, so an image can be sent in pieces by repeated calls.
    if (scan < start || scan >= static_cast<int64_t>(start) + lines) continue;
    const uint8_t* row = data + static_cast<std::size_t>(scan - start) * s.stride;
    bool any = false;
    for (int64_t i = 0; i < static_cast<int64_t>(w); ++i) {
      const int64_t dx = x + i, sx = xSrc + i;
      if (dx < 0 || dx >= target->width || sx < 0 || sx >= s.width) continue;
      setPixel(*target, static_cast<int>(dx), static_cast<int>(dy), dibPixel(s, row, static_cast<int>(sx)));
      any = true;
    }
    if (any) ++drawn;
  }
  return drawn;
}

// Works in three ways: null bits with a zero bit count describes the bitmap in the header, null
// bits with a complete header returns the row count and sets biSizeImage, and otherwise rows are
// converted into bits.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage) {
  if (!info || usage != DIB_RGB_COLORS) return 0;
  Table& t = Table::instance();
  std::lock_guard<std::mutex> lock(t.mutex);
  Bitmap* b = t.bitmap(bitmap);
  // A bitmap selected into a context can be read only through that context.
  if (!b || (b->selectedInto && b->selectedInto != dc)) return 0;
  BITMAPINFOHEADER& h = info->bmiHeader;
  if (!bits && h.biBitCount == 0) {
    h.biWidth = b->width;
    h.biHeight = b->height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(b->bits);
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>((static_cast<int64_t>(b->width) * b->bits + 31) / 32 * 4 * b->height);
    return 1;
  }
  DibShape s;
  // Nothing is scaled, so the header must give the bitmap's exact size, though rows may run either
  // way.
  if (!dibShape(info, s, false) || s.width != b->width || s.height != b->height) return 0;
  h.biSizeImage = static_cast<DWORD>(s.stride * s.height);
  if (!bits) return s.height;
  uint8_t* out = static_cast<uint8_t*>(bits);
  int copied = 0;
  for (int64_t scan = start; scan < static_cast<int64_t>(start) + lines && scan < s.height; ++scan) {
    // Scan 0 of a bottom-up DIB is the lowest row, so with 10 rows it reads row 9.
    const int row = static_cast<int>(s.topDown ? scan : s.height - 1 - scan);
    uint8_t* target = out + static_cast<std::size_t>(scan - start) * s.stride;
    // Clears the row padding and the fourth byte of 32-bit pixels, which the loop does not write.
    std::memset(target, 0, s.stride);
    for (int x = 0; x < s.width; ++x) {
      const Rgb c = getPixel(*b, x, row);
      uint8_t* p = target + static_cast<std::size_t>(x) * (s.bits / 8);
      p[0] = c.b;
      p[1] = c.g;
      p[2] = c.r;
    }
    ++copied;
  }
  return copied;
}

}  // extern "C"

namespace gv::platform {

// Counts the bitmaps and memory contexts not yet deleted; 0 means that everything created has been
// released.
long liveGdiObjects() {
  Table& t = Table::instance();
  std::lock_guard<std::mutex> lock(t.mutex);
  // The display context and the stock bitmap always exist.
  return static_cast<long>(t.bitmaps.size() + t.contexts.size()) - 2;
}

}  // namespace gv::platform
