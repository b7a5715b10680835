/*
 * Keeps the descriptors of a shapefile's main and index files and turns record numbers into record
 * bytes. open or adopt installs the descriptors; readIndex, which adopt runs itself and open
 * leaves to the caller, fills the offset table. Record reads then go through locate, which checks
 * the record header, and readMain, which fetches the bytes. viewShape adds the type and layout
 * checks, and readShape copies the checked view into plain data. The reads share one cached window
 * and the counters that decide when to fill it; close resets them, so nothing cached outlives its
 * file.
 */
#include "format/shape_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "gv/platform/file_io.h"

namespace gv::feature::format {
namespace {

using gv::platform::preadFull;

constexpr std::int64_t kHeaderBytes = 100;

// Opens a regular file for reading; O_NONBLOCK keeps a FIFO from hanging
// the open before it is refused.
int openRegular(const std::string& name) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st {};
  // Asking the descriptor rather than the name checks the very file that was opened, even if the
  // name is replaced meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

std::int64_t sizeOf(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
}

}  // namespace

long ShapeFiles::open(const std::string& shp, const std::string& shx) {
  close();
  // The members are set only once both files are open. The earlier pair is already closed by then,
  // even when this call fails.
  const int mainFd = openRegular(shp);
  if (mainFd < 0) return kCouldntOpenShp;
  const int indexFd = openRegular(shx);
  if (indexFd < 0) {
    ::close(mainFd);
    return kCouldntOpenShx;
  }
  main_ = mainFd;
  index_ = indexFd;
  mainSize_ = sizeOf(main_);
  return 0;
}

long ShapeFiles::adopt(int mainFd, int indexFd) {
  close();
  main_ = mainFd;
  index_ = indexFd;
  mainSize_ = sizeOf(main_);
  // The descriptors stay with this object even when readIndex fails, until the next close.
  return readIndex();
}

void ShapeFiles::close() {
  if (main_ >= 0) ::close(main_);
  if (index_ >= 0) ::close(index_);
  main_ = index_ = -1;
  mainSize_ = 0;
  window_.clear();
  windowStart_ = 0;
  lastEnd_ = 100;
  sequentialRun_ = 0;
  type_ = 0;
  bounds_ = Extents{};
  offsets_.clear();
}

long ShapeFiles::readIndex() {
  offsets_.clear();
  type_ = 0;
  bounds_ = Extents{};
  if (index_ < 0) return kInvalidShx;
  unsigned char h[kHeaderBytes];
  if (preadFull(index_, h, sizeof h, 0) != sizeof h) return kInvalidShx;
  if (loadBig32(h) != 9994) return kInvalidShx;
  for (int i = 1; i <= 5; ++i)
    if (loadBig32(h + 4 * i) != 0) return kInvalidShx;
  const std::uint32_t lengthWords = loadBigU32(h + 24);
  if (loadLittle32(h + 28) != 1000) return kInvalidShx;
  type_ = loadLittle32(h + 32);
  // The file keeps Xmin Ymin Xmax Ymax Zmin Zmax Mmin Mmax.
  bounds_.xMin = loadLittleDouble(h + 36);
  bounds_.yMin = loadLittleDouble(h + 44);
  bounds_.xMax = loadLittleDouble(h + 52);
  bounds_.yMax = loadLittleDouble(h + 60);
  bounds_.zMin = loadLittleDouble(h + 68);
  bounds_.zMax = loadLittleDouble(h + 76);
  bounds_.mMin = loadLittleDouble(h + 84);
  bounds_.mMax = loadLittleDouble(h + 92);

  // The header takes 50 words and each entry 4; subtracting 47 instead of 50 rounds a partial
  // entry up. 54 words give 7 / 4 = 1 record, 58 give 11 / 4 = 2, and 51 also give 1, which the
  // size check below refuses unless the file holds the whole entry.
  const std::uint64_t records = lengthWords > 50 ? (std::uint64_t{lengthWords} - 47) / 4 : 0;
  // The length field must not promise records the file does not hold.
  const std::uint64_t available = static_cast<std::uint64_t>(sizeOf(index_) - kHeaderBytes) / 8;
  if (records > available || records > 0x7fffffff) {
    type_ = 0;
    bounds_ = Extents{};
    return kInvalidShx;
  }
  std::vector<unsigned char> entries(static_cast<std::size_t>(records) * 8);
  if (preadFull(index_, entries.data(), entries.size(), kHeaderBytes) != entries.size()) {
    type_ = 0;
    bounds_ = Extents{};
    return kInvalidShx;
  }
  // Only the offset half of each 8-byte entry is kept; lengths come from the record headers in the
  // main file. Offsets count 16-bit words, so 50 becomes byte 100, and widening before doubling
  // keeps large ones from wrapping.
  offsets_.resize(static_cast<std::size_t>(records));
  for (std::size_t i = 0; i < offsets_.size(); ++i)
    offsets_[i] = std::int64_t{loadBigU32(entries.data() + 8 * i)} * 2;
  return 0;
}

// Finds where record i's content starts and how long it is, after checking the 8-byte record
// header against the file size. Callers must drop start and bytes when the code is not 0.
long ShapeFiles::locate(long i, std::int64_t& start, std::int64_t& bytes) const {
  start = bytes = 0;
  if (i < 0 || i >= count() || main_ < 0) return kInvalidShp;
  const std::int64_t offset = offsets_[static_cast<std::size_t>(i)];
  unsigned char h[8];
  if (offset + 8 > mainSize_ || !readMain(offset, h, sizeof h)) return kInvalidShp;
  const std::int32_t number = loadBig32(h);
  // Record numbers may count from 1 or from 0, so both are accepted for index i.
  if (number != i + 1 && number != i) return kInvalidShp;
  const std::int32_t words = loadBig32(h + 4);
  if (words <= 0) return 0;
  start = offset + 8;
  bytes = std::int64_t{words} * 2;
  if (start + bytes > mainSize_) return kInvalidShp;
  return 0;
}

bool ShapeFiles::readMain(std::int64_t offset, void* data, std::size_t size) const {
  // An empty read (a record of no content) touches nothing: its buffer may
  // be an empty vector's null data.
  if (size == 0) return true;
  constexpr std::size_t kWindow = std::size_t{1} << 20;
  const auto inWindow = [&] {
    return offset >= windowStart_ &&
           static_cast<std::uint64_t>(offset - windowStart_) + size <= window_.size();
  };
  // Reads that keep continuing each other (a save, a scan in record order)
  // fill the window; random reads (selection, a single Shape) take just
  // their own bytes.
  sequentialRun_ = offset == lastEnd_ ? sequentialRun_ + 1 : 0;
  lastEnd_ = offset + static_cast<std::int64_t>(size);
  if (!inWindow()) {
    // A scan reads a header and then its content, so the eighth continuing read, normally the
    // content of the fourth record, is the first to fill the window. Reads above 256 KiB bypass
    // it.
    if (sequentialRun_ < 8 || size > kWindow / 4) return preadFull(main_, data, size, offset) == size;
    window_.resize(kWindow);
    // Near the end of the file fewer bytes arrive; shrinking the window to them lets the second
    // inWindow test catch a read past the end.
    window_.resize(preadFull(main_, window_.data(), kWindow, offset));
    windowStart_ = offset;
    if (!inWindow()) return false;
  }
  std::memcpy(data, window_.data() + (offset - windowStart_), size);
  return true;
}

long ShapeFiles::readContent(long i, std::vector<unsigned char>& content) const {
  return readContentStart(i, static_cast<std::size_t>(-1), content);
}

long ShapeFiles::readContentStart(long i, std::size_t limit, std::vector<unsigned char>& content,
                                  std::int64_t* fullBytes) const {
  content.clear();
  std::int64_t start = 0, bytes = 0;
  if (fullBytes) *fullBytes = 0;
  if (const long code = locate(i, start, bytes)) return code;
  if (fullBytes) *fullBytes = bytes;
  // Only the read is capped: locate has already checked the full length against the file, and
  // fullBytes reports it uncapped.
  if (static_cast<std::uint64_t>(bytes) > limit) bytes = static_cast<std::int64_t>(limit);
  content.resize(static_cast<std::size_t>(bytes));
  if (!readMain(start, content.data(), content.size())) {
    content.clear();
    return kInvalidShp;
  }
  return 0;
}

// The view points into content, so it holds only while content is neither changed nor destroyed.
long viewShape(const ShapeFiles& files, long i, std::int32_t shapefileType, std::vector<unsigned char>& content,
               RecordView& view) {
  if (const long code = files.readContent(i, content)) return code;
  if (content.size() < 4) return kInvalidShp;
  const std::int32_t type = loadLittle32(content.data());
  if (type != 0 && type != shapefileType) return kInvalidShp;
  return viewRecord(content.data(), content.size(), view);
}

long readShape(const ShapeFiles& files, long i, std::int32_t shapefileType, ShapeRecord& shape,
               std::vector<unsigned char>& content) {
  RecordView view;
  if (const long code = viewShape(files, i, shapefileType, content, view)) return code;
  decodeRecord(view, shape);
  return 0;
}

}  // namespace gv::feature::format
