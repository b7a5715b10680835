// Binary grids (.bgd): a fixed header followed by the raw cells, all
// little-endian:
//   0  int32  columns          24 double XllCenter      44     no-data (one cell)
//   4  int32  rows             32 double YllCenter      44+n   projection, 255 bytes
//   8  double dX               40 int32  type code      299+n  notes, 255 bytes
//   16 double dY                  (0 short 1 long       554+n  cells, row 0 first
//                                   2 float 3 double)
// n is the cell size (2, 4, 4, 8), so the header is 556, 558 or 562 bytes.
// Texts are padded with zero bytes and have no terminator at 255 characters.
//
// A disk-based binary grid keeps the file open with three rows buffered
// (centre - 1, centre, centre + 1); cell writes go straight to the file.
#include <fcntl.h>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "cell_traits.h"
#include "gv/frame/errors.h"
#include "gv/raster/typed_grid.h"
#include "little_endian.h"
#include "memory_pass.h"
#include "gv/platform/file_io.h"
#include "gv/platform/large_buffer.h"
#include "progress_counter.h"
#include "read_extremes.h"
#include "gv/platform/worker_threads.h"

namespace gv::raster {

namespace detail {
// Cells moved per read or write of a bulk transfer.
inline constexpr std::size_t kBinaryChunkBytes = std::size_t{4} << 20;
// An in-memory read is bound by memory (zeroing the fresh cell block,
// copying out of the page cache): it takes memory_pass.h's chunks, one huge
// page of the cell block each, on its threads, and reads each chunk in
// pieces small enough to stay in a core's cache between the copy and the
// statistics over them.
inline constexpr std::size_t kBinaryReadPieceBytes = std::size_t{256} << 10;

// Closes a descriptor unless it was handed on.
class DescriptorGuard {
 public:
  explicit DescriptorGuard(int fd) : fd_(fd) {}
  ~DescriptorGuard() {
    if (fd_ >= 0) ::close(fd_);
  }
  DescriptorGuard(const DescriptorGuard&) = delete;
  DescriptorGuard& operator=(const DescriptorGuard&) = delete;
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

inline std::string textField(const unsigned char* bytes) {
  std::size_t n = 0;
  while (n < 255 && bytes[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(bytes), n);
}

// Bytes of rows x columns cells of the given size, or -1 when the grid could
// not be held in a file (or addressed with int indices).
inline std::int64_t cellBytes(long rows, long cols, std::size_t cellSize) {
  if (rows < 0 || cols < 0 || rows > INT_MAX || cols > INT_MAX) return -1;
  const __int128 bytes = static_cast<__int128>(rows) * cols * static_cast<__int128>(cellSize);
  if (bytes > static_cast<__int128>(INT64_MAX) - 4096) return -1;
  return static_cast<std::int64_t>(bytes);
}
}  // namespace detail

template <typename T, typename H>
detail::BinaryHeaderStatus typed_grid<T, H>::binaryReadHeader(int fd) {
  using detail::loadLittleEndian;
  unsigned char bytes[detail::binaryHeaderSize<T>()];
  const std::size_t got = gv::platform::preadFull(fd, bytes, sizeof bytes, 0);
  if (got < 44) return detail::BinaryHeaderStatus::truncated;
  binaryTypeCode_ = loadLittleEndian<std::int32_t>(bytes + 40);
  if (binaryTypeCode_ != detail::cell_traits<T>::kDataType) {
    return detail::BinaryHeaderStatus::invalid;
  }
  if (got < sizeof bytes) return detail::BinaryHeaderStatus::truncated;
  const std::int32_t cols = loadLittleEndian<std::int32_t>(bytes + 0);
  const std::int32_t rows = loadLittleEndian<std::int32_t>(bytes + 4);
  const double dx = loadLittleEndian<double>(bytes + 8);
  const double dy = loadLittleEndian<double>(bytes + 16);
  header_.setNumberCols(cols);
  header_.setNumberRows(rows);
  header_.setDx(dx);
  header_.setDy(dy);
  header_.setXllcenter(loadLittleEndian<double>(bytes + 24));
  header_.setYllcenter(loadLittleEndian<double>(bytes + 32));
  header_.setNodataValue(loadLittleEndian<T>(bytes + 44));
  header_.setProjection(detail::textField(bytes + 44 + sizeof(T)).c_str());
  header_.setNotes(detail::textField(bytes + 299 + sizeof(T)).c_str());
  // The cell size is checked as stored: a zero or negative size would pass
  // the setters unnoticed and leave an invented one in place.
  if (cols < 0 || rows < 0 || !(dx > 0.0) || !(dy > 0.0) || !std::isfinite(dx) ||
      !std::isfinite(dy)) {
    return detail::BinaryHeaderStatus::invalid;
  }
  return detail::BinaryHeaderStatus::ok;
}

template <typename T, typename H>
std::vector<unsigned char> typed_grid<T, H>::binaryHeaderBytes() const {
  using detail::storeLittleEndian;
  std::vector<unsigned char> bytes(detail::binaryHeaderSize<T>(), 0);
  storeLittleEndian<std::int32_t>(bytes.data() + 0, static_cast<std::int32_t>(header_.getNumberCols()));
  storeLittleEndian<std::int32_t>(bytes.data() + 4, static_cast<std::int32_t>(header_.getNumberRows()));
  storeLittleEndian<double>(bytes.data() + 8, header_.getDx());
  storeLittleEndian<double>(bytes.data() + 16, header_.getDy());
  storeLittleEndian<double>(bytes.data() + 24, header_.getXllcenter());
  storeLittleEndian<double>(bytes.data() + 32, header_.getYllcenter());
  storeLittleEndian<std::int32_t>(bytes.data() + 40, detail::cell_traits<T>::kDataType);
  storeLittleEndian<T>(bytes.data() + 44, header_.getNodataValue());
  const std::string projection = header_.getProjection();
  const std::string notes = header_.getNotes();
  std::memcpy(bytes.data() + 44 + sizeof(T), projection.data(), std::min<std::size_t>(projection.size(), 255));
  std::memcpy(bytes.data() + 299 + sizeof(T), notes.data(), std::min<std::size_t>(notes.size(), 255));
  return bytes;
}

template <typename T, typename H>
bool typed_grid<T, H>::binaryWriteHeader(int fd) {
  const std::vector<unsigned char> bytes = binaryHeaderBytes();
  return gv::platform::pwriteFull(fd, bytes.data(), bytes.size(), 0);
}

template <typename T, typename H>
bool typed_grid<T, H>::binaryReadDiskToMemory(ProgressFn cb) {
  // Only a regular file: a device would never end, a FIFO would block.
  const int fd = gv::platform::openRegularFile(filename_.c_str(), O_RDONLY);
  if (fd < 0) {
    recordError(gv::frame::kCouldntOpenFile);
    return false;
  }
  detail::DescriptorGuard guard(fd);
  const detail::BinaryHeaderStatus status = binaryReadHeader(fd);
  resetStatistics(header_.getNodataValue());
  if (status == detail::BinaryHeaderStatus::invalid) {
    recordError(gv::frame::kIncompatibleDataType);
    return false;
  }
  // A file shorter than its header promises fails without a code.
  if (status == detail::BinaryHeaderStatus::truncated) return false;
  // A grid without cells is no grid: garbage must not read as one.
  if (header_.getNumberRows() == 0 || header_.getNumberCols() == 0) {
    recordError(gv::frame::kRowsOrColumnsZero);
    return false;
  }
  const std::int64_t bytes = detail::cellBytes(header_.getNumberRows(), header_.getNumberCols(), sizeof(T));
  // No file holds what the header promises: a short file, like one that
  // ends early.
  struct stat st {};
  if (bytes < 0 || ::fstat(fd, &st) != 0 || st.st_size < detail::binaryHeaderSize<T>() + bytes) {
    return false;
  }
  const std::int64_t total = bytes / static_cast<std::int64_t>(sizeof(T));
  const unsigned threads = detail::memoryPassThreads(bytes);
  if (!alloc(threads == 1)) return false;

  // The cells are read straight into the cell block in chunks, on the
  // worker threads when the grid is large. A chunk is one huge page of the
  // block (the block starts on one), so each page is faulted in and zeroed
  // by the one thread that fills it; it is read in pieces that stay in the
  // core's cache between the copy out of the page cache and the extremes
  // summed up over them. The calling thread alone reports progress, and the
  // chunks' extremes are merged in file order.
  const std::int64_t chunk = static_cast<std::int64_t>(detail::kMemoryPassChunkBytes / sizeof(T));
  const std::int64_t piece = static_cast<std::int64_t>(detail::kBinaryReadPieceBytes / sizeof(T));
  const std::size_t chunks = static_cast<std::size_t>((total + chunk - 1) / chunk);
  const T nd = header_.getNodataValue();
  std::vector<detail::ReadExtremes<T>> parts(chunks);
  std::atomic<std::int64_t> done{0};
  T* cells = cells_.get();
  detail::ProgressCounter progress(cb, "Reading Binary Grid", total, &closeRequested_);
  const gv::platform::ChunkRun run = gv::platform::runChunks(
      threads, chunks,
      [&](std::size_t c) {
        const std::int64_t first = static_cast<std::int64_t>(c) * chunk;
        const std::int64_t end = std::min(first + chunk, total);
        detail::ReadExtremes<T> extremes;
        for (std::int64_t at = first; at < end; at += piece) {
          const std::int64_t k = std::min(piece, end - at);
          const std::size_t want = static_cast<std::size_t>(k) * sizeof(T);
          if (gv::platform::preadFull(fd, cells + at, want,
                                      detail::binaryHeaderSize<T>() + at * static_cast<std::int64_t>(sizeof(T))) != want) {
            return false;
          }
          detail::cellsToFromLittleEndian(cells + at, static_cast<std::size_t>(k));
          extremes.append(detail::ReadExtremes<T>::of(cells + at, static_cast<std::size_t>(k), nd));
        }
        parts[c] = extremes;
        done.fetch_add(end - first, std::memory_order_relaxed);
        return true;
      },
      [&] { return progress.reached(done.load(std::memory_order_relaxed)); });
  if (run != gv::platform::ChunkRun::done || !progress.reached(total)) {
    dealloc();
    return false;
  }
  detail::ReadExtremes<T> extremes;
  for (const detail::ReadExtremes<T>& part : parts) extremes.append(part);
  adoptReadExtremes(extremes);
  return true;
}

template <typename T, typename H>
bool typed_grid<T, H>::binaryReadDiskToDisk() {
  // Read-only until the first change (binaryMakeWritable), so opening a
  // grid only to read it never writes it, and a read-only file can be read
  // disk-based.
  const int fd = gv::platform::openRegularFile(filename_.c_str(), O_RDONLY);
  if (fd < 0) {
    recordError(errno == EISDIR || errno == EINVAL ? gv::frame::kCouldntOpenFile : gv::frame::kCouldntCreateFile);
    return false;
  }
  detail::DescriptorGuard guard(fd);
  const detail::BinaryHeaderStatus status = binaryReadHeader(fd);
  resetStatistics(header_.getNodataValue());
  if (status == detail::BinaryHeaderStatus::invalid) {
    recordError(gv::frame::kIncompatibleDataType);
    return false;
  }
  if (status == detail::BinaryHeaderStatus::ok &&
      (header_.getNumberRows() == 0 || header_.getNumberCols() == 0)) {
    recordError(gv::frame::kRowsOrColumnsZero);
    return false;
  }
  const std::int64_t bytes = detail::cellBytes(header_.getNumberRows(), header_.getNumberCols(), sizeof(T));
  struct stat st {};
  if (status == detail::BinaryHeaderStatus::truncated || bytes < 0 || ::fstat(fd, &st) != 0 ||
      st.st_size < detail::binaryHeaderSize<T>() + bytes) {
    recordError(gv::frame::kInvalidFile);
    return false;
  }
  binaryDataOffset_ = detail::binaryHeaderSize<T>();

  // One pass over the cells for the statistics, a chunk at a time, so a grid
  // larger than memory opens in the memory of one chunk, which goes back to
  // the system afterwards (several disk-based grids opened in turn would
  // otherwise leave a chunk resident in the heap).
  const std::int64_t total = bytes / static_cast<std::int64_t>(sizeof(T));
  const std::int64_t chunk = static_cast<std::int64_t>(detail::kBinaryChunkBytes / sizeof(T));
  {
    gv::platform::LargeBuffer<T> buffer(static_cast<std::size_t>(std::min(chunk, std::max<std::int64_t>(total, 1))));
    detail::ReadExtremes<T> extremes;
    for (std::int64_t done = 0; done < total;) {
      const std::int64_t k = std::min(chunk, total - done);
      const std::size_t want = static_cast<std::size_t>(k) * sizeof(T);
      if (gv::platform::preadFull(fd, buffer.data(), want, binaryDataOffset_ + done * static_cast<std::int64_t>(sizeof(T))) != want) {
        recordError(gv::frame::kInvalidFile);
        return false;
      }
      detail::cellsToFromLittleEndian(buffer.data(), static_cast<std::size_t>(k));
      extremes.append(detail::ReadExtremes<T>::of(buffer.data(), static_cast<std::size_t>(k), header_.getNodataValue()));
      done += k;
    }
    adoptReadExtremes(extremes);
  }
  binaryFile_ = guard.release();
  binaryWritable_ = false;
  binaryHeaderOnDisk_ = binaryHeaderBytes();
  binaryCenterRow_ = -1;
  const long cols = header_.getNumberCols();
  if (cols >= 1) {
    binaryPreviousRow_.assign(static_cast<std::size_t>(cols), header_.getNodataValue());
    binaryCurrentRow_.assign(static_cast<std::size_t>(cols), header_.getNodataValue());
    binaryNextRow_.assign(static_cast<std::size_t>(cols), header_.getNodataValue());
    binaryBufferRows(1);
  }
  return true;
}

template <typename T, typename H>
bool typed_grid<T, H>::binaryReadRow(long row, T* into) {
  const long cols = header_.getNumberCols();
  const std::size_t want = static_cast<std::size_t>(cols) * sizeof(T);
  const std::int64_t offset =
      binaryDataOffset_ + static_cast<std::int64_t>(row) * cols * static_cast<std::int64_t>(sizeof(T));
  if (gv::platform::preadFull(binaryFile_, into, want, offset) != want) return false;
  detail::cellsToFromLittleEndian(into, static_cast<std::size_t>(cols));
  return true;
}

template <typename T, typename H>
bool typed_grid<T, H>::binaryFlushRows() {
  const long centre = binaryCenterRow_;
  std::vector<T>* buffers[3] = {&binaryPreviousRow_, &binaryCurrentRow_, &binaryNextRow_};
  bool ok = true;
  for (int i = 0; i < 3; ++i) {
    if (!binaryDirty_[i]) continue;
    binaryDirty_[i] = false;
    const long r = centre - 1 + i;
    if (r < 0 || r >= header_.getNumberRows()) continue;
    const std::int64_t offset =
        binaryDataOffset_ + static_cast<std::int64_t>(r) * header_.getNumberCols() * static_cast<std::int64_t>(sizeof(T));
    const std::vector<T>& row = *buffers[i];
    bool written;
    if constexpr (std::endian::native == std::endian::little) {
      written = gv::platform::pwriteFull(binaryFile_, row.data(), row.size() * sizeof(T), offset);
    } else {
      std::vector<T> swapped = row;
      detail::cellsToFromLittleEndian(swapped.data(), swapped.size());
      written = gv::platform::pwriteFull(binaryFile_, swapped.data(), swapped.size() * sizeof(T), offset);
    }
    if (!written) ok = false;
  }
  if (!ok) {
    // Cells are lost: the new grid must never replace its target.
    recordError(gv::frame::kCouldntCreateFile);
    if (binaryPending_) binaryPending_->fail();
  }
  return ok;
}

template <typename T, typename H>
void typed_grid<T, H>::binaryBufferRows(long row) {
  binaryFlushRows();
  const long rows = header_.getNumberRows();
  const auto load = [&](long r, std::vector<T>& buffer) {
    if (r < 0 || r >= rows || !binaryReadRow(r, buffer.data())) {
      std::fill(buffer.begin(), buffer.end(), header_.getNodataValue());
    }
  };
  // Moving the window by one row keeps the two rows it still covers, so a
  // row-by-row scan reads each row from the file once.
  const long centre = binaryCenterRow_;
  // (Every buffer is clean here: binaryFlushRows ran.)
  if (centre >= 0 && row == centre + 1) {
    std::swap(binaryPreviousRow_, binaryCurrentRow_);
    std::swap(binaryCurrentRow_, binaryNextRow_);
    load(row + 1, binaryNextRow_);
  } else if (centre >= 0 && row == centre - 1) {
    std::swap(binaryNextRow_, binaryCurrentRow_);
    std::swap(binaryCurrentRow_, binaryPreviousRow_);
    load(row - 1, binaryPreviousRow_);
  } else {
    load(row - 1, binaryPreviousRow_);
    load(row, binaryCurrentRow_);
    load(row + 1, binaryNextRow_);
  }
  binaryCenterRow_ = row;
}

template <typename T, typename H>
T typed_grid<T, H>::binaryGetValueDisk(int column, int row) {
  if (binaryFile_ < 0 || binaryCurrentRow_.empty()) return header_.getNodataValue();
  const long centre = binaryCenterRow_;
  if (row == centre) return binaryCurrentRow_[static_cast<std::size_t>(column)];
  if (row == centre - 1) return binaryPreviousRow_[static_cast<std::size_t>(column)];
  if (row == centre + 1) return binaryNextRow_[static_cast<std::size_t>(column)];
  // A row just beyond the window moves the window by one row, so a scan
  // that reads each row with its neighbours above and below keeps hitting
  // the window instead of re-centring it back and forth.
  if (row == centre + 2) {
    binaryBufferRows(centre + 1);
    return binaryNextRow_[static_cast<std::size_t>(column)];
  }
  if (row == centre - 2) {
    binaryBufferRows(centre - 1);
    return binaryPreviousRow_[static_cast<std::size_t>(column)];
  }
  binaryBufferRows(row);
  return binaryCurrentRow_[static_cast<std::size_t>(column)];
}

template <typename T, typename H>
void typed_grid<T, H>::binarySetValueDisk(int column, int row, T value) {
  if (binaryFile_ < 0 || !binaryMakeWritable()) return;
  // A grid still in its temporary is seen by no one else: cells written in
  // the window stay there until the window moves or the grid is flushed,
  // so filling a new grid writes each row once, not each cell.
  if (binaryPending_ && !binaryCurrentRow_.empty()) {
    const long centre = binaryCenterRow_;
    if (row >= centre - 1 && row <= centre + 1) {
      const int i = static_cast<int>(row - centre + 1);
      std::vector<T>& buffer = i == 0 ? binaryPreviousRow_ : i == 1 ? binaryCurrentRow_ : binaryNextRow_;
      buffer[static_cast<std::size_t>(column)] = value;
      binaryDirty_[i] = true;
      return;
    }
  }
  unsigned char bytes[sizeof(T)];
  detail::storeLittleEndian<T>(bytes, value);
  const std::int64_t offset =
      binaryDataOffset_ +
      (static_cast<std::int64_t>(row) * header_.getNumberCols() + column) * static_cast<std::int64_t>(sizeof(T));
  // A cell the file did not take is a lost write: recorded, buffers kept.
  if (!gv::platform::pwriteFull(binaryFile_, bytes, sizeof bytes, offset)) {
    recordError(gv::frame::kCouldntCreateFile);
    return;
  }
  if (binaryCurrentRow_.empty()) return;
  const long centre = binaryCenterRow_;
  if (row == centre) {
    binaryCurrentRow_[static_cast<std::size_t>(column)] = value;
  } else if (row == centre - 1) {
    binaryPreviousRow_[static_cast<std::size_t>(column)] = value;
  } else if (row == centre + 1) {
    binaryNextRow_[static_cast<std::size_t>(column)] = value;
  }
}

namespace detail {
// Writes count copies of value through put(bytes, size) in large blocks;
// false at the first failed write.
template <typename V, typename Put>
bool writeRepeated(V value, std::int64_t count, Put put) {
  const std::int64_t chunk = static_cast<std::int64_t>(kBinaryChunkBytes / sizeof(V));
  std::vector<unsigned char> block(static_cast<std::size_t>(std::min(chunk, std::max<std::int64_t>(count, 1))) * sizeof(V));
  for (std::size_t i = 0; i < block.size(); i += sizeof(V)) storeLittleEndian<V>(block.data() + i, value);
  for (std::int64_t done = 0; done < count;) {
    const std::int64_t k = std::min(chunk, count - done);
    if (!put(block.data(), static_cast<std::size_t>(k) * sizeof(V), done)) return false;
    done += k;
  }
  return true;
}
}  // namespace detail

template <typename T, typename H>
void typed_grid<T, H>::binaryClearDisk(T value) {
  if (binaryFile_ < 0 || !binaryMakeWritable()) return;
  binaryDirty_[0] = binaryDirty_[1] = binaryDirty_[2] = false;  // every cell is overwritten
  const std::int64_t total = static_cast<std::int64_t>(cellCount());
  const bool written =
      detail::writeRepeated(value, total, [&](const unsigned char* data, std::size_t size, std::int64_t done) {
        return gv::platform::pwriteFull(binaryFile_, data, size,
                                        binaryDataOffset_ + done * static_cast<std::int64_t>(sizeof(T)));
      });
  if (!written) {
    // Part of the cells may have changed: the window shows what the file holds.
    recordError(gv::frame::kCouldntCreateFile);
    if (binaryCenterRow_ >= 0) {
      const long centre = binaryCenterRow_;
      binaryCenterRow_ = -1;
      binaryBufferRows(centre);
    }
    return;
  }
  std::fill(binaryPreviousRow_.begin(), binaryPreviousRow_.end(), value);
  std::fill(binaryCurrentRow_.begin(), binaryCurrentRow_.end(), value);
  std::fill(binaryNextRow_.begin(), binaryNextRow_.end(), value);
}

template <typename T, typename H>
bool typed_grid<T, H>::binaryWriteDiskToDisk() {
  if (binaryFile_ < 0) return false;
  if (!binaryFlushRows()) return false;
  // An unchanged header is not rewritten: closing a grid that was only read
  // leaves its file as it was, bytes and time stamps.
  std::vector<unsigned char> bytes = binaryHeaderBytes();
  if (bytes != binaryHeaderOnDisk_) {
    if (!binaryMakeWritable() || !gv::platform::pwriteFull(binaryFile_, bytes.data(), bytes.size(), 0)) {
      recordError(gv::frame::kCouldntCreateFile);
      return false;
    }
    binaryHeaderOnDisk_ = std::move(bytes);
  }
  if (binaryPending_) {
    // The first flush of a grid created disk-based puts it in its place.
    if (!binaryPending_->commit(/*keepOpen=*/true)) {
      recordError(gv::frame::kCouldntCreateFile);
      return false;
    }
    binaryFile_ = binaryPending_->releaseDescriptor();
    binaryPending_.reset();
  }
  return true;
}

template <typename T, typename H>
bool typed_grid<T, H>::binaryMakeWritable() {
  if (binaryWritable_) return true;
  // The descriptor's own file, even when its name was renamed or replaced
  // since it was opened.
  int fd = ::open(("/proc/self/fd/" + std::to_string(binaryFile_)).c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    struct stat mine {}, named {};
    fd = ::open(filename_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0 && (::fstat(fd, &named) != 0 || ::fstat(binaryFile_, &mine) != 0 || named.st_dev != mine.st_dev ||
                    named.st_ino != mine.st_ino)) {
      ::close(fd);
      fd = -1;
    }
  }
  if (fd < 0) {
    recordError(gv::frame::kCouldntCreateFile);
    return false;
  }
  ::close(binaryFile_);
  binaryFile_ = fd;
  binaryWritable_ = true;
  return true;
}

template <typename T, typename H>
bool typed_grid<T, H>::binaryInitializeDisk(T initialValue) {
  const std::int64_t bytes = detail::cellBytes(header_.getNumberRows(), header_.getNumberCols(), sizeof(T));
  if (bytes < 0) {
    recordError(gv::frame::kCouldntAllocateMemory);
    return false;
  }
  auto out = std::make_unique<gv::platform::ReplacingFile>();
  if (!out->create(filename_)) {
    recordError(gv::frame::kCouldntCreateFile);
    return false;
  }
  std::vector<unsigned char> head = binaryHeaderBytes();
  out->write(head.data(), head.size());
  detail::writeRepeated(initialValue, bytes / static_cast<std::int64_t>(sizeof(T)),
                        [&](const unsigned char* data, std::size_t size, std::int64_t) {
                          out->write(data, size);
                          return out->good();
                        });
  const int fd = out->descriptor();
  if (!out->good() || fd < 0) {
    recordError(gv::frame::kCouldntCreateFile);
    return false;
  }
  // The grid works in the temporary until its first flush renames it.
  binaryPending_ = std::move(out);
  binaryFile_ = fd;
  binaryWritable_ = true;
  binaryHeaderOnDisk_ = std::move(head);
  binaryDataOffset_ = detail::binaryHeaderSize<T>();
  resetStatistics(initialValue);
  const std::size_t cols = static_cast<std::size_t>(header_.getNumberCols());
  binaryPreviousRow_.assign(cols, initialValue);
  binaryCurrentRow_.assign(cols, initialValue);
  binaryNextRow_.assign(cols, initialValue);
  binaryCenterRow_ = 0;
  return true;
}

template <typename T, typename H>
bool typed_grid<T, H>::binaryWriteFile(const std::string& filename, ProgressFn cb) {
  gv::platform::ReplacingFile out;
  if (!out.create(filename)) {
    recordError(gv::frame::kCouldntCreateFile);
    return false;
  }
  const std::vector<unsigned char> head = binaryHeaderBytes();
  out.write(head.data(), head.size());
  const long rows = header_.getNumberRows();
  const long cols = header_.getNumberCols();
  const std::int64_t total = static_cast<std::int64_t>(cellCount());
  detail::ProgressCounter progress(cb, "Binary Grid Write", total, &closeRequested_);
  if (inRam_ && cells_) {
    const std::int64_t chunk = static_cast<std::int64_t>(detail::kBinaryChunkBytes / sizeof(T));
    std::vector<T> swapped;
    for (std::int64_t done = 0; done < total && out.good();) {
      const std::int64_t k = std::min(chunk, total - done);
      const T* data = cells_.get() + done;
      if constexpr (std::endian::native == std::endian::big) {
        swapped.assign(data, data + k);
        detail::cellsToFromLittleEndian(swapped.data(), swapped.size());
        data = swapped.data();
      }
      out.write(data, static_cast<std::size_t>(k) * sizeof(T));
      done += k;
      if (!progress.reached(done)) return false;  // closed by a callback: the temporary goes
    }
  } else {
    std::vector<T> row(static_cast<std::size_t>(std::max<long>(cols, 0)));
    std::int64_t done = 0;
    for (long r = 0; r < rows && out.good(); ++r) {
      for (long c = 0; c < cols; ++c) row[static_cast<std::size_t>(c)] = getValue(static_cast<int>(c), static_cast<int>(r));
      detail::cellsToFromLittleEndian(row.data(), row.size());
      out.write(row.data(), row.size() * sizeof(T));
      done += cols;
      if (!progress.reached(done)) return false;
    }
  }
  if (!out.commit()) {
    recordError(gv::frame::kCouldntCreateFile);
    return false;
  }
  return true;
}

template <typename T, typename H>
bool typed_grid<T, H>::binaryWriteMemoryToDisk(ProgressFn cb) {
  return binaryWriteFile(filename_, cb);
}

template <typename T, typename H>
bool typed_grid<T, H>::binarySaveAs(const char* filename, ProgressFn cb) {
  if (!binaryWriteFile(filename, cb)) return false;
  closeNow();
  return openNow(filename, false, BINARY_GRID, cb);
}

template <typename T, typename H>
void typed_grid<T, H>::binaryCloseFile() {
  if (binaryPending_) {
    binaryPending_.reset();  // closes the descriptor and removes the temporary
  } else if (binaryFile_ >= 0) {
    ::close(binaryFile_);
  }
  binaryFile_ = -1;
  binaryWritable_ = false;
  binaryDirty_[0] = binaryDirty_[1] = binaryDirty_[2] = false;
  binaryHeaderOnDisk_.clear();
  binaryPreviousRow_ = std::vector<T>();
  binaryCurrentRow_ = std::vector<T>();
  binaryNextRow_ = std::vector<T>();
  binaryCenterRow_ = -1;
}

}  // namespace gv::raster
