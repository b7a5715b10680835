/*
 * Writes the main file record by record while noting each offset and length, then builds the index
 * file from those notes. The main header is written twice, since its length is known only after
 * the last record. Both files are then prepared and committed as a pair, and their descriptors go
 * to the caller, in the form ShapeFiles::adopt takes.
 */
#include "format/shapefile_writer.h"

#include <unistd.h>

#include "gv/platform/file_io.h"
#include "gv/platform/replacing_files.h"

namespace gv::feature::format {
namespace {

using gv::platform::ReplacingFile;

// Lengths and offsets are stored as unsigned 32-bit counts of 16-bit words, which limits the main
// file to twice this many bytes.
constexpr std::int64_t kMaxWords = 0xffffffffLL;

// Clearing first matters: the words between the file code and the length must be zero, or
// readIndex refuses the file.
void header(unsigned char* h, std::int32_t type, const Extents& b, std::int64_t lengthWords) {
  for (int i = 0; i < 100; ++i) h[i] = 0;
  storeBig32(h, 9994);
  storeBig32(h + 24, static_cast<std::uint32_t>(lengthWords));
  storeLittle32(h + 28, 1000);
  storeLittle32(h + 32, static_cast<std::uint32_t>(type));
  storeLittleDouble(h + 36, b.xMin);
  storeLittleDouble(h + 44, b.yMin);
  storeLittleDouble(h + 52, b.xMax);
  storeLittleDouble(h + 60, b.yMax);
  storeLittleDouble(h + 68, b.zMin);
  storeLittleDouble(h + 76, b.zMax);
  storeLittleDouble(h + 84, b.mMin);
  storeLittleDouble(h + 92, b.mMax);
}

}  // namespace

long writeShapefile(const std::string& shp, const std::string& shx, std::int32_t type, const Extents& bounds,
                    ShapeSource& source, const WriteProgress& progress, WrittenFiles& written) {
  ReplacingFile main, index;
  if (!main.create(shp)) return kCouldntCreateShp;
  if (!index.create(shx)) return kCouldntCreateShx;

  const long count = source.count();
  unsigned char h[100];
  // The main header's length is known only after the records: written
  // again at the end.
  header(h, type, bounds, 50);
  main.write(h, sizeof h);

  std::vector<std::uint32_t> entries;  // offset and content length in words, per record
  entries.reserve(static_cast<std::size_t>(count) * 2);
  std::vector<unsigned char> record;
  ShapeRecord shape;
  std::int64_t offset = 100;
  for (long i = 0; i < count; ++i) {
    Extents extents;
    if (const long code = source.shape(i, shape, extents)) return code;
    // Leaves 8 bytes for the record header, which is filled in once encodeRecord has returned the
    // content length.
    record.assign(8, 0);
    const std::int64_t bytes = encodeRecord(shape, extents, record);
    // Tests where this record would end, before any of it is written.
    if (bytes < 0 || offset + 8 + bytes > kMaxWords * 2) return kCouldntCreateShp;
    storeBig32(record.data(), static_cast<std::uint32_t>(i + 1));
    storeBig32(record.data() + 4, static_cast<std::uint32_t>(bytes / 2));
    main.write(record.data(), record.size());
    if (!main.good()) return kCouldntCreateShp;
    entries.push_back(static_cast<std::uint32_t>(offset / 2));
    entries.push_back(static_cast<std::uint32_t>(bytes / 2));
    offset += 8 + bytes;
    if (progress) progress(0, i, count);
  }
  header(h, type, bounds, offset / 2);
  const int mainFd = main.descriptor();
  if (mainFd < 0 || !main.good() || !gv::platform::pwriteFull(mainFd, h, sizeof h, 0)) return kCouldntCreateShp;

  // 3 records give 50 + 12 = 62 words, from which readIndex gets (62 - 47) / 4 = 3 back. The sum
  // fits whenever the main file does, as a record there takes at least 12 bytes against 8 here.
  header(h, type, bounds, 50 + 4 * std::int64_t{count});
  index.write(h, sizeof h);
  for (long i = 0; i < count; ++i) {
    unsigned char e[8];
    storeBig32(e, entries[2 * static_cast<std::size_t>(i)]);
    storeBig32(e + 4, entries[2 * static_cast<std::size_t>(i) + 1]);
    index.write(e, sizeof e);
    if (progress) progress(1, i, count);
  }
  if (!index.good()) return kCouldntCreateShx;

  // Both files are prepared before either is committed, so a failure here still leaves both
  // targets alone.
  if (!main.prepare()) return kCouldntCreateShp;
  if (!index.prepare()) return kCouldntCreateShx;
  if (!gv::platform::commitTogether(main, index, true)) return kCouldntCreateShp;
  // From here the caller owns the descriptors and must close them or hand them on.
  written.mainFd = main.releaseDescriptor();
  written.indexFd = index.releaseDescriptor();
  return 0;
}

}  // namespace gv::feature::format
