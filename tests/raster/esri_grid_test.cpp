// Grids read from and written to ESRI layers through the stand-in grid i/o
// library: cell types, georeference, no-data, the disk-based row window,
// save-as, and the grid manager's detection and deletion.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "esri_test_fixture.h"
#include "gv/raster/grid_manager.h"
#include "gv/raster/typed_grid.h"

namespace gv::test {
namespace {

namespace fs = std::filesystem;
using namespace gv::raster;

// The stand-in's missing value for floating-point layers.
constexpr float kMissingFloat = -FLT_MAX;

// The lower-left cell is centred on (105, 205) and cells are 10 wide, so the grid's outer corner
// lies at (100, 200), half a cell further out. The no-data parameter takes its type from the
// header class, so one template serves the short, long, float and double grids.
template <typename H>
H makeHeader(long cols, long rows, typename H::nodata_type nodata) {
  H header;
  header.setNumberCols(cols);
  header.setNumberRows(rows);
  header.setNodataValue(nodata);
  header.setDx(10);
  header.setDy(10);
  header.setXllcenter(105);
  header.setYllcenter(205);
  return header;
}

// Kept at namespace scope because the progress callback is a plain function with no context
// argument. The vectors outlive a call, so a test has to clear both before each operation it
// measures.
std::vector<std::string> progressMessages;
std::vector<int> progressPercents;
void recordProgress(int percent, const char* message) {
  progressPercents.push_back(percent);
  progressMessages.push_back(message);
}

class EsriGridTest : public EsriTest {
 protected:
  // An integer layer of 3 x 2 cells: 70000, -5, no-data / 1, 2, 3.
  std::string writeIntegerLayer() {
    // The grid is built in memory, so the layer's cells reach the disk only through save. Tests
    // then reopen the returned name with a grid of their own.
    const std::string name = layer("ints");
    lGrid grid;
    EXPECT_TRUE(grid.initialize(name.c_str(), makeHeader<lHeader>(3, 2, -9999), 0, true, ESRI_GRID));
    // 70000 does not fit in 16 bits, which lets a test see how a short grid narrows it. The cell
    // holding the header's -9999 must come back as the library's missing value.
    const int32_t cells[2][3] = {{70000, -5, -9999}, {1, 2, 3}};
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 3; ++c) grid.setValue(c, r, cells[r][c]);
    // An empty name saves to the name that initialize was given.
    EXPECT_TRUE(grid.save("", ESRI_GRID));
    EXPECT_EQ(grid.LastErrorCode(), 0);
    return name;
  }
  // A floating-point layer of 3 x 2 cells: 1234.5678, no-data, -0.25 / 7 ...
  std::string writeFloatLayer() {
    const std::string name = layer("floats");
    dGrid grid;
    // The fill value 7 stays in all of row 1, as only the top row is set below.
    EXPECT_TRUE(grid.initialize(name.c_str(), makeHeader<dHeader>(3, 2, -9999), 7, true, ESRI_GRID));
    grid.setValue(0, 0, 1234.5678);
    grid.setValue(1, 0, -9999);
    grid.setValue(2, 0, -0.25);
    EXPECT_TRUE(grid.save("", ESRI_GRID));
    return name;
  }
};

TEST_F(EsriGridTest, AWrittenGridHasTheBoxOfItsCellEdgesAndReadsBackItsGeoreference) {
  const std::string name = writeFloatLayer();
  StandinLayer stored;
  // This reads the header file directly, so the stored box is checked without going through the
  // grid's own reading code.
  ASSERT_TRUE(readStandinLayer(name, stored));
  EXPECT_EQ(stored.cellType, 2);
  EXPECT_EQ(stored.cellSize, 10);
  // The order is left, bottom, right, top. From the cell centre, 105 - 5 = 100 and 205 - 5 = 200;
  // then 3 columns and 2 rows of 10 give 100 + 30 = 130 and 200 + 20 = 220.
  EXPECT_EQ(std::vector<double>(stored.box, stored.box + 4), (std::vector<double>{100, 200, 130, 220}));

  dGrid grid;
  ASSERT_TRUE(grid.open(name.c_str(), true, USE_EXTENSION));
  const dHeader header = grid.getHeader();
  EXPECT_EQ(header.getNumberCols(), 3);
  EXPECT_EQ(header.getNumberRows(), 2);
  EXPECT_EQ(header.getDx(), 10);
  EXPECT_EQ(header.getDy(), 10);
  // Reading goes the other way: half a cell is added to the box edge, so 100 + 5 gives back the
  // centre.
  EXPECT_EQ(header.getXllcenter(), 105);
  EXPECT_EQ(header.getYllcenter(), 205);
}

TEST_F(EsriGridTest, IntegerLayersReadAsLongAndShortGridsOnly) {
  const std::string name = writeIntegerLayer();

  lGrid asLong;
  ASSERT_TRUE(asLong.open(name.c_str(), true, ESRI_GRID));
  // The no-data value is the one the layer uses for missing integers, not the -9999 the grid was
  // written with.
  EXPECT_EQ(asLong.getHeader().getNodataValue(), -2147483647);
  EXPECT_EQ(asLong.getValue(0, 0), 70000);
  EXPECT_EQ(asLong.getValue(1, 0), -5);
  EXPECT_EQ(asLong.getValue(2, 0), -2147483647);
  EXPECT_EQ(asLong.getValue(2, 1), 3);
  // The extremes skip no-data. If they did not, the minimum would be -2147483647 instead of -5.
  EXPECT_EQ(asLong.maximum(), 70000);
  EXPECT_EQ(asLong.minimum(), -5);

  sGrid asShort;
  ASSERT_TRUE(asShort.open(name.c_str(), true, ESRI_GRID));
  EXPECT_EQ(asShort.getHeader().getNodataValue(), -32767);
  EXPECT_EQ(asShort.getValue(0, 0), 4464);  // the low 16 bits of 70000
  // No-data has to be translated before the value is narrowed. The low 16 bits of -2147483647 are
  // 1, which would pass for an ordinary cell.
  EXPECT_EQ(asShort.getValue(2, 0), -32767);
  EXPECT_EQ(asShort.getValue(1, 1), 2);

  // An integer layer is refused by both floating-point grid classes with 403, and the failed open
  // leaves no cell array behind.
  dGrid asDouble;
  EXPECT_FALSE(asDouble.open(name.c_str(), true, ESRI_GRID));
  EXPECT_EQ(asDouble.LastErrorCode(), 403);
  EXPECT_EQ(asDouble.getArrayPtr(), nullptr);
  fGrid asFloat;
  EXPECT_FALSE(asFloat.open(name.c_str(), false, ESRI_GRID));
  EXPECT_EQ(asFloat.LastErrorCode(), 403);

  // The manager reports the type of the layer itself, so the answer is long even though a short
  // grid can read it too.
  EXPECT_EQ(GridManager().getGridDataType(name.c_str(), USE_EXTENSION), LONG_TYPE);
}

TEST_F(EsriGridTest, FloatLayersReadWithTheMissingFloatAsNoData) {
  const std::string name = writeFloatLayer();
  // The in-memory and the disk-based paths must give the same values for the same layer.
  for (bool inRam : {true, false}) {
    SCOPED_TRACE(inRam ? "in memory" : "disk-based");
    dGrid asDouble;
    ASSERT_TRUE(asDouble.open(name.c_str(), inRam, ESRI_GRID));
    EXPECT_EQ(asDouble.getHeader().getNodataValue(), static_cast<double>(kMissingFloat));
    // Cells are stored as four-byte floats, so a double comes back rounded to float precision.
    // Comparing with the double 1234.5678 would fail, while -0.25 and 7 are exact in both types.
    EXPECT_EQ(asDouble.getValue(0, 0), static_cast<double>(1234.5678f));
    EXPECT_EQ(asDouble.getValue(1, 0), static_cast<double>(kMissingFloat));
    EXPECT_EQ(asDouble.getValue(1, 1), 7);
    EXPECT_EQ(asDouble.maximum(), static_cast<double>(1234.5678f));
    EXPECT_EQ(asDouble.minimum(), -0.25);

    fGrid asFloat;
    ASSERT_TRUE(asFloat.open(name.c_str(), inRam, ESRI_GRID));
    EXPECT_EQ(asFloat.getValue(1, 0), kMissingFloat);
    EXPECT_EQ(asFloat.getValue(0, 0), 1234.5678f);
  }
  lGrid asLong;
  EXPECT_FALSE(asLong.open(name.c_str(), true, ESRI_GRID));
  EXPECT_EQ(asLong.LastErrorCode(), 403);
  EXPECT_EQ(GridManager().getGridDataType(name.c_str(), ESRI_GRID), FLOAT_TYPE);
}

TEST_F(EsriGridTest, MissingCellsStayNoDataThroughARewrite) {
  const std::string name = writeFloatLayer();
  fGrid grid;
  ASSERT_TRUE(grid.open(name.c_str(), true, ESRI_GRID));
  grid.setValue(2, 1, kMissingFloat);  // the grid's no-data value now
  ASSERT_TRUE(grid.save(layer("copy").c_str(), ESRI_GRID));

  fGrid copy;
  ASSERT_TRUE(copy.open(layer("copy").c_str(), true, ESRI_GRID));
  EXPECT_EQ(copy.getValue(1, 0), kMissingFloat);
  EXPECT_EQ(copy.getValue(2, 1), kMissingFloat);
  // Both missing cells must stay out of the minimum. Either one counted as data would make it
  // -FLT_MAX.
  EXPECT_EQ(copy.minimum(), -0.25f);
}

TEST_F(EsriGridTest, ReadingAndWritingReportProgressByRowsFinishedBefore) {
  const std::string name = layer("four");
  sGrid grid;
  // Four rows make each finished row worth 25 percent.
  ASSERT_TRUE(grid.initialize(name.c_str(), makeHeader<sHeader>(2, 4, -1), 5, true, ESRI_GRID));
  progressPercents.clear();
  progressMessages.clear();
  ASSERT_TRUE(grid.save("", ESRI_GRID, recordProgress));
  // Before rows 1, 2 and 3 the finished share is 1/4, 2/4 and 3/4. Neither 0 nor 100 is reported,
  // so a caller cannot take a final 100 as the sign of completion.
  EXPECT_EQ(progressPercents, (std::vector<int>{25, 50, 75}));
  EXPECT_EQ(progressMessages.front(), "Writing Esri Grid");

  progressPercents.clear();
  progressMessages.clear();
  ASSERT_TRUE(grid.open(name.c_str(), true, ESRI_GRID, recordProgress));
  EXPECT_EQ(progressPercents, (std::vector<int>{25, 50, 75}));
  EXPECT_EQ(progressMessages.back(), "Reading Esri Grid");
}

TEST_F(EsriGridTest, DiskBasedGridsReadAndWriteThroughTheRowWindow) {
  const std::string name = layer("disk");
  fGrid grid;
  // With the in-memory flag false, the layer is created at once and the cells live there, filled
  // with 2.
  ASSERT_TRUE(grid.initialize(name.c_str(), makeHeader<fHeader>(4, 5, -1), 2, false, ESRI_GRID));
  EXPECT_FALSE(grid.inRam());
  const char last = grid.getFilename().back();  // an ESRI grid's own name ends in a separator
  EXPECT_TRUE(last == '/' || last == '\\');
  // The header asked for -1, but a disk-based grid takes over the layer's own missing value from
  // the start.
  EXPECT_EQ(grid.getHeader().getNodataValue(), kMissingFloat);

  // Rows far apart and back again, so the window re-centres in between.
  grid.setValue(3, 4, 9.5f);
  grid.setValue(0, 0, -3);
  grid.setValue(1, 2, kMissingFloat);
  grid.setValue(2, 3, 4);
  EXPECT_EQ(grid.getValue(3, 4), 9.5f);
  EXPECT_EQ(grid.getValue(0, 0), -3);
  EXPECT_EQ(grid.getValue(1, 2), kMissingFloat);
  EXPECT_EQ(grid.getValue(2, 3), 4);
  EXPECT_EQ(grid.getValue(2, 2), 2);
  EXPECT_EQ(grid.maximum(), 9.5f);
  EXPECT_EQ(grid.minimum(), -3);
  EXPECT_TRUE(grid.close());

  // Every write went straight into the layer.
  fGrid reread;
  // A second grid reads the layer, so these values come from the disk and not from the first
  // grid's window.
  ASSERT_TRUE(reread.open(name.c_str(), true, ESRI_GRID));
  EXPECT_EQ(reread.getValue(3, 4), 9.5f);
  EXPECT_EQ(reread.getValue(0, 0), -3);
  EXPECT_EQ(reread.getValue(1, 2), kMissingFloat);
  EXPECT_EQ(reread.getValue(2, 3), 4);
  EXPECT_EQ(reread.getValue(3, 0), 2);
}

TEST_F(EsriGridTest, ClearingADiskBasedGridRewritesEveryRow) {
  const std::string name = writeIntegerLayer();
  lGrid grid;
  ASSERT_TRUE(grid.open(name.c_str(), false, ESRI_GRID));
  // This read brings the old cells into the window, so the check after clear also shows that the
  // window does not keep stale rows.
  EXPECT_EQ(grid.getValue(0, 0), 70000);
  grid.clear(6);
  EXPECT_EQ(grid.getValue(0, 0), 6);
  EXPECT_TRUE(grid.close());

  lGrid reread;
  ASSERT_TRUE(reread.open(name.c_str(), true, ESRI_GRID));
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(reread.getValue(c, r), 6) << c << "," << r;
}

TEST_F(EsriGridTest, SaveAsMovesADiskBasedGridToTheNewLayer) {
  const std::string name = writeIntegerLayer();
  lGrid grid;
  ASSERT_TRUE(grid.open(name.c_str(), false, ESRI_GRID));
  // After this call the grid works on the new layer, and the old one is no longer changed through
  // it.
  ASSERT_TRUE(grid.save(layer("moved").c_str(), ESRI_GRID));
  EXPECT_FALSE(grid.inRam());
  EXPECT_EQ(grid.getFilename(), layer("moved"));
  EXPECT_EQ(grid.getValue(0, 0), 70000);
  EXPECT_EQ(grid.getValue(2, 0), -2147483647);

  grid.setValue(1, 1, 42);
  EXPECT_TRUE(grid.close());

  lGrid original;
  ASSERT_TRUE(original.open(name.c_str(), true, ESRI_GRID));
  // The write of 42 came after the save, so it belongs to the new layer alone and the source keeps
  // its 2.
  EXPECT_EQ(original.getValue(1, 1), 2);
  lGrid moved;
  ASSERT_TRUE(moved.open(layer("moved").c_str(), true, ESRI_GRID));
  EXPECT_EQ(moved.getValue(1, 1), 42);
  EXPECT_EQ(moved.getValue(0, 0), 70000);
}

TEST_F(EsriGridTest, SavingADiskBasedGridOntoItsOwnLayerKeepsEveryCell) {
  const std::string name = layer("tall");
  sGrid grid;
  ASSERT_TRUE(grid.initialize(name.c_str(), makeHeader<sHeader>(2, 6, -1), 1, false, ESRI_GRID));
  grid.setValue(1, 5, 8);
  EXPECT_EQ(grid.getValue(0, 0), 1);  // rows 3 to 5 are outside the window now
  // The added slash spells the same layer differently. Only part of the grid is in the window, so
  // re-creating the layer before its rows had been read would lose the others.
  EXPECT_TRUE(grid.save((name + "/").c_str(), ESRI_GRID));
  EXPECT_FALSE(grid.inRam());
  for (int r = 0; r < 6; ++r) EXPECT_EQ(grid.getValue(0, r), 1) << r;
  EXPECT_EQ(grid.getValue(1, 5), 8);
}

TEST_F(EsriGridTest, CreatingOverALayerThatCannotBeDeletedRecords412) {
  const std::string name = writeIntegerLayer();
  lGrid holder;  // the stand-in refuses to delete a layer that is open
  ASSERT_TRUE(holder.open(name.c_str(), false, ESRI_GRID));
  // The new grid has another shape, 2 x 2, so a creation that went through would visibly replace
  // the 3 x 2 layer that holder is reading.
  lGrid other;
  EXPECT_FALSE(other.initialize(name.c_str(), makeHeader<lHeader>(2, 2, -1), 0, false, ESRI_GRID));
  EXPECT_EQ(other.LastErrorCode(), 412);
  EXPECT_EQ(holder.getValue(0, 0), 70000);
}

TEST_F(EsriGridTest, OpeningWhatIsNoLayerRecords410AndLeavesTheGridEmpty) {
  // The directory exists but holds no layer files, so the path alone is not enough to make a grid
  // of it.
  fs::create_directories(layer("empty"));
  for (bool inRam : {true, false}) {
    dGrid grid;
    EXPECT_FALSE(grid.open(layer("empty").c_str(), inRam, USE_EXTENSION));
    EXPECT_EQ(grid.LastErrorCode(), 410);
    // A failed open leaves a header with no columns, not one half filled in.
    EXPECT_EQ(grid.getHeader().getNumberCols(), 0);
  }
  EXPECT_EQ(GridManager().getGridDataType(layer("empty").c_str(), ESRI_GRID), INVALID_DATA_TYPE);
}

TEST_F(EsriGridTest, GridManagerDetectsAndDeletesGrids) {
  const std::string name = writeIntegerLayer();
  GridManager manager;
  EXPECT_TRUE(manager.canUseEsriGrids());
  EXPECT_EQ(manager.getGridType(name.c_str()), ESRI_GRID);
  // A path without an extension counts as an ESRI grid even when nothing exists there, so this
  // answer does not prove that a layer can be opened.
  EXPECT_EQ(manager.getGridType(layer("absent").c_str()), ESRI_GRID);
  EXPECT_EQ(manager.getGridType(layer("absent.asc").c_str()), ASCII_GRID);
  // For ASCII and SDTS grids the answer is double even though the file is absent. The .bgd name
  // below gets no type in the same situation.
  EXPECT_EQ(manager.getGridDataType(layer("absent.asc").c_str(), USE_EXTENSION), DOUBLE_TYPE);
  EXPECT_EQ(manager.getGridDataType(layer("x.ddf").c_str(), SDTS_GRID), DOUBLE_TYPE);
  EXPECT_EQ(manager.getGridDataType(layer("absent.bgd").c_str(), USE_EXTENSION), INVALID_DATA_TYPE);
  EXPECT_EQ(manager.getGridDataType(name.c_str(), INVALID_GRID_TYPE), INVALID_DATA_TYPE);

  EXPECT_TRUE(manager.deleteGrid(name.c_str(), USE_EXTENSION));
  EXPECT_FALSE(fs::exists(name));
  EXPECT_EQ(manager.getGridDataType(name.c_str(), ESRI_GRID), INVALID_DATA_TYPE);

  // Deleting a file that is not there counts as success, while an invalid grid type is a failure.
  EXPECT_TRUE(manager.deleteGrid(layer("absent.asc").c_str(), USE_EXTENSION));
  EXPECT_FALSE(manager.deleteGrid(name.c_str(), INVALID_GRID_TYPE));

  // An SDTS transfer is deleted through its .DDF cell module, named by path.
  writeFile(layer("1234CEL0.DDF"), "x");
  writeFile(layer("1234CEL0.TXT"), "x");
  EXPECT_TRUE(manager.deleteGrid(layer("1234CEL0.DDF").c_str(), SDTS_GRID));
  EXPECT_FALSE(fs::exists(layer("1234CEL0.DDF")));
  // The result is true here although the file stays, so success does not mean that something was
  // removed.
  EXPECT_TRUE(manager.deleteGrid(layer("1234CEL0.TXT").c_str(), SDTS_GRID));
  EXPECT_TRUE(fs::exists(layer("1234CEL0.TXT")));
  EXPECT_FALSE(manager.deleteGrid("a.d", SDTS_GRID));
}

}  // namespace
}  // namespace gv::test

namespace gv::test {
namespace {

// Rows the library refuses (a negative PutWindowRow) are failures recorded
// with 14, never lost silently; a layer written whole that meets one is
// deleted again.
TEST_F(EsriGridTest, RowsTheLibraryRefusesAreRecorded) {
  const std::string name = writeIntegerLayer();
  lGrid grid;
  // The layer is written and opened before the variable is set, so only the row writes that follow
  // can fail.
  ASSERT_TRUE(grid.open(name.c_str(), false, ESRI_GRID));
  ::setenv("GV_ESRI_STANDIN_FAIL_ROWS", "1", 1);
  grid.setValue(1, 1, 42);
  EXPECT_EQ(grid.LastErrorCode(), 14);
  // A refused write must not survive in the window either, or the grid would show a value the
  // layer never received.
  EXPECT_NE(grid.getValue(1, 1), 42);
  grid.clear(6);
  EXPECT_EQ(grid.LastErrorCode(), 14);

  lGrid memory;
  // This grid has no name and lives in memory, so it touches the library only when it is saved as
  // an ESRI layer below.
  ASSERT_TRUE(memory.initialize("", makeHeader<lHeader>(3, 2, -1), 5, true, ASCII_GRID));
  const std::string copy = layer("copy");
  EXPECT_FALSE(memory.save(copy.c_str(), ESRI_GRID, nullptr));
  EXPECT_EQ(memory.LastErrorCode(), 14);
  ::unsetenv("GV_ESRI_STANDIN_FAIL_ROWS");
  lGrid absent;
  // Creating a layer fills it with missing cells, so one left behind after the refused rows would
  // still open. The failure here shows that it was deleted.
  EXPECT_FALSE(absent.open(copy.c_str(), true, ESRI_GRID));
}

}  // namespace
}  // namespace gv::test
