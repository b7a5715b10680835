// Binary grids (.bgd): the byte layout, in-memory reading and writing, and
// disk-based grids with their row window.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "engine_test_support.h"
#include "gv/raster/grid_files.h"
#include "gv/raster/typed_grid.h"
#include "test_support.h"

namespace gv::raster {
namespace {

template <typename V>
V at(const std::string& bytes, std::size_t offset) {
  V v{};
  std::memcpy(&v, bytes.data() + offset, sizeof(V));
  return v;
}

template <typename V>
void put(std::string& bytes, std::size_t offset, V v) {
  std::memcpy(bytes.data() + offset, &v, sizeof(V));
}

class EngineBinary : public ::testing::Test {
 protected:
  // A 3 x 2 grid with cells 1..6 row by row, saved in memory as name.
  template <typename Grid>
  std::string saveSample(const std::string& name) {
    Grid g;
    typename Grid::header_type h;
    h.setNumberCols(3);
    h.setNumberRows(2);
    h.setProjection("abc");
    h.setDx(2.5);
    h.setDy(3.5);
    h.setXllcenter(100.25);
    h.setYllcenter(-7.5);
    h.setNodataValue(-99);
    const std::string path = dir_.file(name);
    EXPECT_TRUE(g.initialize(path.c_str(), h, 0, true, USE_EXTENSION));
    for (int i = 0; i < 6; ++i) g.setValue(i % 3, i / 3, static_cast<typename Grid::cell_type>(i + 1));
    EXPECT_TRUE(g.save("", USE_EXTENSION, nullptr));
    return path;
  }
  gv::test::TempDir dir_;
};

TEST_F(EngineBinary, ByteLayoutOfDoubleAndShortGrids) {
  const std::string d = gv::test::readFile(saveSample<dGrid>("d.bgd"));
  ASSERT_EQ(d.size(), 562u + 48u);
  EXPECT_EQ(at<std::int32_t>(d, 0), 3);
  EXPECT_EQ(at<std::int32_t>(d, 4), 2);
  EXPECT_EQ(at<double>(d, 8), 2.5);
  EXPECT_EQ(at<double>(d, 16), 3.5);
  EXPECT_EQ(at<double>(d, 24), 100.25);
  EXPECT_EQ(at<double>(d, 32), -7.5);
  EXPECT_EQ(at<std::int32_t>(d, 40), 3);
  EXPECT_EQ(at<double>(d, 44), -99.0);
  EXPECT_EQ(d.substr(52, 4), std::string("abc\0", 4));
  EXPECT_EQ(d.substr(307, 255), std::string(255, '\0'));
  EXPECT_EQ(at<double>(d, 562), 1.0);
  EXPECT_EQ(at<double>(d, 562 + 5 * 8), 6.0);

  const std::string s = gv::test::readFile(saveSample<sGrid>("s.bgd"));
  ASSERT_EQ(s.size(), 556u + 12u);
  EXPECT_EQ(at<std::int32_t>(s, 40), 0);
  EXPECT_EQ(at<std::int16_t>(s, 44), -99);
  EXPECT_EQ(at<std::int16_t>(s, 556 + 2), 2);
  EXPECT_EQ(gv::test::readFile(saveSample<lGrid>("l.bgd")).size(), 558u + 24u);
  EXPECT_EQ(gv::test::readFile(saveSample<fGrid>("f.bgd")).size(), 558u + 24u);
  EXPECT_EQ(binaryGridDataType(dir_.file("f.bgd").c_str()), FLOAT_TYPE);
  EXPECT_EQ(binaryGridDataType(dir_.file("none.bgd").c_str()), INVALID_DATA_TYPE);
}

TEST_F(EngineBinary, ReadsBackInMemoryWithStatisticsAndProgress) {
  const std::string path = saveSample<fGrid>("r.bgd");
  fGrid g;
  gv::test::progressReports().clear();
  ASSERT_TRUE(g.open(path.c_str(), true, USE_EXTENSION, gv::test::recordProgress));
  EXPECT_EQ(gv::test::progressReports().back(), (std::pair<int, std::string>{100, "Reading Binary Grid"}));
  EXPECT_EQ(gv::test::progressReports().size(), 6u);
  EXPECT_EQ(g.getValue(2, 1), 6.0f);
  EXPECT_EQ(g.getHeader().getProjection(), "abc");
  EXPECT_EQ(g.getHeader().getDy(), 3.5);
  EXPECT_EQ(g.minimum(), 1.0f);
  EXPECT_EQ(g.maximum(), 6.0f);
}

TEST_F(EngineBinary, TypeCodeMustMatchTheGridClass) {
  const std::string path = saveSample<fGrid>("t.bgd");
  dGrid d;
  EXPECT_FALSE(d.open(path.c_str(), true, USE_EXTENSION, nullptr));
  EXPECT_EQ(d.LastErrorCode(), 405);
  EXPECT_FALSE(d.open(path.c_str(), false, USE_EXTENSION, nullptr));
  EXPECT_EQ(d.LastErrorCode(), 405);
  fGrid f;
  EXPECT_TRUE(f.open(path.c_str(), true, USE_EXTENSION, nullptr));
}

TEST_F(EngineBinary, FullLengthProjectionHasNoTerminator) {
  dGrid g;
  dHeader h;
  h.setNumberCols(1);
  h.setNumberRows(1);
  h.setProjection(std::string(255, 'p').c_str());
  h.setNotes("n");
  const std::string path = dir_.file("p.bgd");
  ASSERT_TRUE(g.initialize(path.c_str(), h, 1.0, true, USE_EXTENSION));
  ASSERT_TRUE(g.save("", USE_EXTENSION, nullptr));
  const std::string bytes = gv::test::readFile(path);
  EXPECT_EQ(bytes.substr(52, 256), std::string(255, 'p') + "n");
  dGrid back;
  ASSERT_TRUE(back.open(path.c_str(), false, USE_EXTENSION, nullptr));
  EXPECT_EQ(back.getHeader().getProjection(), std::string(255, 'p'));
  EXPECT_EQ(back.getHeader().getNotes(), "n");
}

// Files whose header is bad or lies: each fails with its code and leaves
// the grid empty, in memory and disk-based.
TEST_F(EngineBinary, BadFilesFail) {
  const std::string good = gv::test::readFile(saveSample<dGrid>("good.bgd"));
  struct Case {
    const char* what;
    std::string bytes;
    long memoryCode, diskCode;
  } cases[] = {
      {"truncated cells", good.substr(0, good.size() - 1), 0, 15},
      {"truncated header", good.substr(0, 100), 0, 15},
      {"shorter than the type code", good.substr(0, 20), 0, 15},
      {"empty file", "", 0, 15},
      {"huge dimensions", good, 0, 15},
      {"negative columns", good, 405, 405},
      {"type code outside 0..3", good, 405, 405},
      {"zero cell size", good, 405, 405},
      {"negative cell size", good, 405, 405},
  };
  put<std::int32_t>(cases[4].bytes, 0, 2000000000);
  put<std::int32_t>(cases[4].bytes, 4, 2000000000);
  put<std::int32_t>(cases[5].bytes, 0, -3);
  put<std::int32_t>(cases[6].bytes, 40, 7);
  put<double>(cases[7].bytes, 8, 0.0);
  put<double>(cases[8].bytes, 16, -1.0);
  const std::string path = dir_.file("bad.bgd");
  for (const Case& c : cases) {
    gv::test::writeFile(path, c.bytes);
    for (bool inRam : {true, false}) {
      dGrid g;
      EXPECT_FALSE(g.open(path.c_str(), inRam, USE_EXTENSION, nullptr)) << c.what << inRam;
      EXPECT_EQ(g.LastErrorCode(), inRam ? c.memoryCode : c.diskCode) << c.what << inRam;
      EXPECT_EQ(g.getHeader().getNumberRows(), 0) << c.what;
      EXPECT_EQ(g.getValue(0, 0), g.getHeader().getNodataValue()) << c.what;
      EXPECT_TRUE(g.close());
    }
  }
  dGrid g;
  EXPECT_FALSE(g.open(dir_.file("missing.bgd").c_str(), true, USE_EXTENSION, nullptr));
  EXPECT_EQ(g.LastErrorCode(), 12);
  EXPECT_FALSE(g.open(dir_.file("missing.bgd").c_str(), false, USE_EXTENSION, nullptr));
  EXPECT_EQ(g.LastErrorCode(), 14);
}

// Closing a disk-based grid keeps its header; an open that then fails on
// its name must still leave no cells claimed.
TEST_F(EngineBinary, AnOpenWithoutANameAfterADiskGridLeavesItEmpty) {
  const std::string path = saveSample<dGrid>("was.bgd");
  for (const char* name : {"", static_cast<const char*>(nullptr)}) {
    for (bool inRam : {true, false}) {
      dGrid g;
      ASSERT_TRUE(g.open(path.c_str(), false, USE_EXTENSION, nullptr));
      EXPECT_FALSE(g.open(name, inRam, USE_EXTENSION, nullptr));
      EXPECT_EQ(g.LastErrorCode(), 4);
      EXPECT_EQ(g.getHeader().getNumberRows(), 0) << inRam;
      EXPECT_EQ(g.getValue(0, 0), -99.0) << inRam;
      EXPECT_EQ(g.LastErrorCode(), 1);
    }
  }
}

TEST_F(EngineBinary, DiskBasedCellsWriteThroughInsideAndOutsideTheWindow) {
  lGrid g;
  lHeader h;
  h.setNumberCols(4);
  h.setNumberRows(10);
  const std::string path = dir_.file("disk.bgd");
  ASSERT_TRUE(g.initialize(path.c_str(), h, 3, false, USE_EXTENSION));
  EXPECT_FALSE(g.inRam());
  EXPECT_EQ(g.getArrayPtr(), nullptr);
  g.setValue(1, 1, 11);  // inside the window
  g.setValue(2, 8, 88);  // outside it
  EXPECT_EQ(g.getValue(1, 1), 11);
  EXPECT_EQ(g.getValue(2, 8), 88);
  EXPECT_EQ(g.getValue(1, 1), 11);
  EXPECT_EQ(g.maximum(), 88);
  // A new grid is built in a temporary: the target appears, complete, at
  // the first flush.
  EXPECT_EQ(gv::test::readFile(path), "");
  ASSERT_TRUE(g.save("", USE_EXTENSION, nullptr));
  std::string bytes = gv::test::readFile(path);
  EXPECT_EQ(at<std::int32_t>(bytes, 558 + (1 * 4 + 1) * 4), 11);
  EXPECT_EQ(at<std::int32_t>(bytes, 558 + (8 * 4 + 2) * 4), 88);
  // From then on the file takes each cell at once (write-through).
  g.setValue(3, 0, 30);
  bytes = gv::test::readFile(path);
  EXPECT_EQ(at<std::int32_t>(bytes, 558 + 3 * 4), 30);

  g.clear(-5);
  for (int r = 0; r < 10; ++r) {
    for (int c = 0; c < 4; ++c) ASSERT_EQ(g.getValue(c, r), -5);
  }
  EXPECT_EQ(g.maximum(), -5);
  EXPECT_TRUE(g.close());
  lGrid back;
  ASSERT_TRUE(back.open(path.c_str(), true, USE_EXTENSION, nullptr));
  EXPECT_EQ(back.getValue(3, 9), -5);
}

TEST_F(EngineBinary, WindowFollowsTheFileAndScansFindTheStatistics) {
  // A file written by someone else: the window is filled from the file, not
  // from anything cached by the grid.
  const std::string path = saveSample<dGrid>("w.bgd");
  std::string bytes = gv::test::readFile(path);
  put<double>(bytes, 562 + 4 * 8, 40.0);
  gv::test::writeFile(path, bytes);
  dGrid g;
  ASSERT_TRUE(g.open(path.c_str(), false, USE_EXTENSION, nullptr));
  EXPECT_EQ(g.maximum(), 40.0);
  EXPECT_EQ(g.minimum(), 1.0);
  EXPECT_EQ(g.getValue(1, 1), 40.0);
  EXPECT_EQ(g.getValue(2, 0), 3.0);
  EXPECT_EQ(g.getValue(0, 7), -99.0);  // outside the grid: no-data ...
  EXPECT_EQ(g.LastErrorCode(), 1);     // ... and code 1
}

TEST_F(EngineBinary, HeaderChangesOfADiskGridPersistOnSaveAndClose) {
  const std::string path = saveSample<sGrid>("hdr.bgd");
  sGrid g;
  ASSERT_TRUE(g.open(path.c_str(), false, USE_EXTENSION, nullptr));
  sHeader h = g.getHeader();
  h.setNotes("edited");
  h.setXllcenter(1e6);
  g.setHeader(h);
  EXPECT_TRUE(g.save("", USE_EXTENSION, nullptr));
  EXPECT_EQ(at<double>(gv::test::readFile(path), 24), 1e6);
  h.setNotes("closed");
  g.setHeader(h);
  EXPECT_TRUE(g.close());
  sGrid back;
  ASSERT_TRUE(back.open(path.c_str(), true, USE_EXTENSION, nullptr));
  EXPECT_EQ(back.getHeader().getNotes(), "closed");
  EXPECT_EQ(back.getValue(2, 1), 6);
}

TEST_F(EngineBinary, SaveAsMovesADiskGridToTheNewFile) {
  const std::string path = saveSample<fGrid>("src.bgd");
  fGrid g;
  ASSERT_TRUE(g.open(path.c_str(), false, USE_EXTENSION, nullptr));
  g.setValue(0, 0, 9.5f);
  const std::string copy = dir_.file("copy.bgd");
  ASSERT_TRUE(g.save(copy.c_str(), USE_EXTENSION, nullptr));
  EXPECT_FALSE(g.inRam());
  EXPECT_EQ(g.getFilename(), copy);
  g.setValue(1, 0, 7.5f);  // lands in the new file only
  EXPECT_EQ(at<float>(gv::test::readFile(copy), 558 + 4), 7.5f);
  EXPECT_EQ(at<float>(gv::test::readFile(path), 558 + 4), 2.0f);
  EXPECT_EQ(at<float>(gv::test::readFile(path), 558), 9.5f);

  // Save-as to ASCII re-opens in memory; then a save to its own name again.
  const std::string text = dir_.file("copy.asc");
  ASSERT_TRUE(g.save(text.c_str(), USE_EXTENSION, nullptr));
  EXPECT_TRUE(g.inRam());
  EXPECT_EQ(g.getValue(1, 0), 7.5f);
  // Unknown target format.
  EXPECT_FALSE(g.save(dir_.file("x.txt").c_str(), USE_EXTENSION, nullptr));
  EXPECT_EQ(g.LastErrorCode(), 403);
}

TEST_F(EngineBinary, SaveAsOntoItsOwnFileKeepsEveryCell) {
  const std::string path = saveSample<dGrid>("self.bgd");
  dGrid g;
  ASSERT_TRUE(g.open(path.c_str(), false, USE_EXTENSION, nullptr));
  ASSERT_TRUE(g.save(path.c_str(), BINARY_GRID, nullptr));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(g.getValue(i % 3, i / 3), i + 1.0);
}

TEST_F(EngineBinary, GridsWithoutCellsAreRefused) {
  std::string bytes = gv::test::readFile(saveSample<dGrid>("one.bgd"));
  put<std::int32_t>(bytes, 0, 0);
  const std::string path = dir_.file("zero.bgd");
  gv::test::writeFile(path, bytes.substr(0, 562));
  // No cells is no grid; a row buffer as wide as a lying column count
  // is never allocated.
  for (bool inRam : {true, false}) {
    dGrid g;
    EXPECT_FALSE(g.open(path.c_str(), inRam, USE_EXTENSION, nullptr));
    EXPECT_EQ(g.LastErrorCode(), 404);
  }
  put<std::int32_t>(bytes, 0, 2000000000);
  put<std::int32_t>(bytes, 4, 0);
  gv::test::writeFile(path, bytes.substr(0, 562));
  dGrid wide;
  EXPECT_FALSE(wide.open(path.c_str(), false, USE_EXTENSION, nullptr));
  EXPECT_EQ(wide.LastErrorCode(), 404);
}

}  // namespace
}  // namespace gv::raster

namespace gv::raster {
namespace {

// The disk window answers every access pattern exactly as the cells in
// memory: row scans with neighbours above and below, backwards steps, jumps,
// and writes between them.
TEST_F(EngineBinary, DiskWindowAgreesWithMemoryUnderNeighbourhoodAccess) {
  const std::string path = dir_.file("n.bgd");
  dGrid memory;
  dHeader h;
  h.setNumberCols(7);
  h.setNumberRows(9);
  ASSERT_TRUE(memory.initialize(path.c_str(), h, 0.0, true, USE_EXTENSION));
  for (int r = 0; r < 9; ++r) {
    for (int c = 0; c < 7; ++c) memory.setValue(c, r, r * 100 + c);
  }
  ASSERT_TRUE(memory.save("", USE_EXTENSION, nullptr));
  dGrid disk;
  ASSERT_TRUE(disk.open(path.c_str(), false, USE_EXTENSION, nullptr));
  unsigned state = 12345;
  for (int step = 0; step < 2000; ++step) {
    state = state * 1103515245u + 12345u;
    const int r = static_cast<int>((state >> 8) % 9);
    const int c = static_cast<int>((state >> 16) % 7);
    const int dr = static_cast<int>((state >> 4) % 3) - 1;
    if (step % 7 == 0) {
      disk.setValue(c, r, step);
      memory.setValue(c, r, step);
    }
    for (int k = -1; k <= 1; ++k) {
      const int rr = r + dr + k;
      ASSERT_EQ(disk(c, rr), memory(c, rr)) << step << " " << c << "," << rr;
    }
  }
  for (int r = 0; r < 9; ++r) {
    for (int c = 0; c < 7; ++c) ASSERT_EQ(disk.getValue(c, r), memory.getValue(c, r));
  }
  EXPECT_EQ(disk.maximum(), memory.maximum());
  EXPECT_EQ(disk.minimum(), memory.minimum());
}

}  // namespace
}  // namespace gv::raster

namespace gv::raster {
namespace {

// The statistics pass over binary cells runs in vector lanes; it must agree
// with the per-cell rule wherever the extremes and the no-data cells fall.
template <typename Grid>
void checkStatisticsOfRead(const std::string& path, typename Grid::cell_type nd,
                           const std::vector<typename Grid::cell_type>& cells, typename Grid::cell_type lo,
                           typename Grid::cell_type hi) {
  {
    Grid g;
    typename Grid::header_type h;
    h.setNumberCols(static_cast<long>(cells.size()));
    h.setNumberRows(1);
    h.setNodataValue(nd);
    ASSERT_TRUE(g.initialize(path.c_str(), h, nd, true, USE_EXTENSION));
    for (size_t c = 0; c < cells.size(); ++c) g.setValue(static_cast<int>(c), 0, cells[c]);
    ASSERT_TRUE(g.save("", USE_EXTENSION, nullptr));
  }
  for (bool inRam : {true, false}) {
    Grid g;
    ASSERT_TRUE(g.open(path.c_str(), inRam, USE_EXTENSION, nullptr));
    EXPECT_EQ(g.minimum(), lo) << "in memory: " << inRam;
    EXPECT_EQ(g.maximum(), hi) << "in memory: " << inRam;
  }
}

TEST_F(EngineBinary, StatisticsOfReadCellsAgreeWithThePerCellRule) {
  const float nan = std::nanf("");
  std::vector<float> floats(53, -9999.0f);  // lanes of 16, plus a tail
  floats[3] = 7.5f;
  floats[20] = -3.0f;
  floats[52] = 11.0f;  // the maximum in the tail
  checkStatisticsOfRead<fGrid>(dir_.file("f.bgd"), -9999.0f, floats, -3.0f, 11.0f);
  std::vector<float> nanNodata(40, nan);
  nanNodata[17] = 2.0f;
  nanNodata[39] = -1.0f;
  checkStatisticsOfRead<fGrid>(dir_.file("n.bgd"), nan, nanNodata, -1.0f, 2.0f);
  std::vector<std::int16_t> shorts(35, -1);
  shorts[0] = 5;  // the seed is the first cell
  shorts[16] = -30000;
  shorts[34] = 30000;
  checkStatisticsOfRead<sGrid>(dir_.file("s.bgd"), -1, shorts, -30000, 30000);
}

}  // namespace
}  // namespace gv::raster

namespace gv::raster {
namespace {

// A disk-based grid that was only read leaves its file as it was, bytes and
// time stamp (here with bytes after the projection's terminator, which a
// rewritten header would zero); a read-only file reads disk-based and
// refuses the first change with 14.
TEST_F(EngineBinary, ReadingDiskBasedWritesNothing) {
  const std::string path = saveSample<fGrid>("in.bgd");
  std::string bytes = gv::test::readFile(path);
  bytes[44 + 4 + 10] = 'x';  // after "abc" and its terminator
  gv::test::writeFile(path, bytes);
  struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
  ::chmod(path.c_str(), 0444);
  {
    fGrid g;
    ASSERT_TRUE(g.open(path.c_str(), false, USE_EXTENSION, nullptr));
    EXPECT_EQ(g.getValue(2, 1), 6.0f);
    EXPECT_EQ(g.maximum(), 6.0f);
    EXPECT_TRUE(g.close());
    ASSERT_TRUE(g.open(path.c_str(), false, USE_EXTENSION, nullptr));
    if (::geteuid() != 0) {
      g.setValue(0, 0, 5.0f);
      EXPECT_EQ(g.LastErrorCode(), 14);
      EXPECT_EQ(g.getValue(0, 0), 1.0f);
    }
  }
  EXPECT_EQ(gv::test::readFile(path), bytes);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
  // A writable file opened disk-based takes changes and a changed header.
  ::chmod(path.c_str(), 0644);
  fGrid g;
  ASSERT_TRUE(g.open(path.c_str(), false, USE_EXTENSION, nullptr));
  g.setValue(1, 0, 7.5f);
  fHeader h = g.getHeader();
  h.setNotes("edited");
  g.setHeader(h);
  EXPECT_TRUE(g.close());
  fGrid back;
  ASSERT_TRUE(back.open(path.c_str(), true, USE_EXTENSION, nullptr));
  EXPECT_EQ(back.getValue(1, 0), 7.5f);
  EXPECT_EQ(back.getHeader().getNotes(), "edited");
}

int namesIn(const std::string& dir) {
  int n = 0;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d)) n += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
    ::closedir(d);
  }
  return n;
}

// A grid created disk-based that fails or is abandoned before its first
// flush leaves the old target; a committed one replaces it whole.
TEST_F(EngineBinary, CreatedDiskGridReplacesItsTargetOnlyWhenFlushed) {
  const std::string path = dir_.file("out.bgd");
  gv::test::writeFile(path, "old bytes");
  sHeader h;
  h.setNumberCols(5);
  h.setNumberRows(4);
  // Creation that fails midway (the file system full) leaves no trace.
  gv::test::withFileSizeLimit(300, [&] {
    sGrid g;
    EXPECT_FALSE(g.initialize(path.c_str(), h, 9, false, USE_EXTENSION));
    EXPECT_EQ(g.LastErrorCode(), 14);
  });
  EXPECT_EQ(gv::test::readFile(path), "old bytes");
  EXPECT_EQ(namesIn(dir_.path()), 1);
  {
    sGrid g;
    ASSERT_TRUE(g.initialize(path.c_str(), h, 9, false, USE_EXTENSION));
    g.setValue(4, 3, 44);
    EXPECT_EQ(gv::test::readFile(path), "old bytes");
    EXPECT_EQ(namesIn(dir_.path()), 2);  // the target and the grid's temporary
  }  // destruction closes, which flushes
  sGrid back;
  ASSERT_TRUE(back.open(path.c_str(), true, USE_EXTENSION, nullptr));
  EXPECT_EQ(back.getValue(4, 3), 44);
  EXPECT_EQ(back.getValue(0, 0), 9);
}

}  // namespace
}  // namespace gv::raster
