// gv info on grids written by GDAL agrees with gdalinfo on the size, the
// georeference, the no-data value and the extremes; and GDAL reads what gv convert writes
// with the georeference gv reported. Skipped where GDAL's tools are absent.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "tool_fixture.h"

namespace gv::test {
namespace {

// The value after "key": in a JSON text (whitespace allowed around the
// colon): a number, or NaN / Infinity written as strings.
double jsonNumber(const std::string& json, const std::string& key, size_t from = 0) {
  const size_t at = json.find("\"" + key + "\"", from);
  if (at == std::string::npos) return std::nan("");
  size_t p = json.find(':', at) + 1;
  while (p < json.size() && (json[p] == ' ' || json[p] == '\n' || json[p] == '"')) ++p;
  return std::strtod(json.c_str() + p, nullptr);  // strtod reads NaN and Infinity too
}

// The numbers of the array after "key".
std::vector<double> jsonArray(const std::string& json, const std::string& key) {
  std::vector<double> values;
  const size_t at = json.find("\"" + key + "\"");
  if (at == std::string::npos) return values;
  size_t p = json.find('[', at) + 1;
  const size_t end = json.find(']', p);
  while (p < end) {
    char* next = nullptr;
    values.push_back(std::strtod(json.c_str() + p, &next));
    p = static_cast<size_t>(next - json.c_str());
    while (p < end && (json[p] == ',' || std::isspace(static_cast<unsigned char>(json[p])))) ++p;
  }
  return values;
}

bool sameNumber(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b));
}

class GdalInteropTest : public ToolTest {
 protected:
  void SetUp() override {
    if (!haveTool("gdalinfo") || !haveTool("gdal_translate")) GTEST_SKIP() << "GDAL's tools are not installed";
  }

  // gv's description of path checked against gdalinfo's.
  void expectAgreement(const std::string& path) {
    SCOPED_TRACE(path);
    const GvRun gv = runGv({"info", "--json", path});
    ASSERT_EQ(gv.status, 0) << gv.err;
    std::string gdal;
    ASSERT_EQ(runCommand("gdalinfo -json -stats '" + path + "' 2>/dev/null", &gdal), 0);

    const std::vector<double> size = jsonArray(gdal, "size");
    const std::vector<double> transform = jsonArray(gdal, "geoTransform");
    ASSERT_EQ(size.size(), 2u);
    ASSERT_EQ(transform.size(), 6u);
    const double cols = jsonNumber(gv.out, "cols"), rows = jsonNumber(gv.out, "rows");
    const double dX = jsonNumber(gv.out, "dX"), dY = jsonNumber(gv.out, "dY");
    EXPECT_EQ(cols, size[0]);
    EXPECT_EQ(rows, size[1]);
    EXPECT_TRUE(sameNumber(dX, transform[1])) << dX << " vs " << transform[1];
    EXPECT_TRUE(sameNumber(-dY, transform[5])) << dY << " vs " << transform[5];
    // GDAL's origin is the outer corner of the top-left cell; ours the
    // centre of the lower-left cell.
    const double west = jsonNumber(gv.out, "xllCenter") - dX / 2;
    const double north = jsonNumber(gv.out, "yllCenter") + (rows - 0.5) * dY;
    EXPECT_TRUE(sameNumber(west, transform[0])) << west << " vs " << transform[0];
    EXPECT_TRUE(sameNumber(north, transform[3])) << north << " vs " << transform[3];
    EXPECT_TRUE(sameNumber(jsonNumber(gv.out, "nodata"), jsonNumber(gdal, "noDataValue")));
    // gdalinfo prints statistics with three decimals, of the cells as it
    // types them (often float where gv reads double).
    for (const auto& [ours, theirs] : {std::pair{"min", "minimum"}, std::pair{"max", "maximum"}}) {
      const double a = jsonNumber(gv.out, ours), b = jsonNumber(gdal, theirs);
      EXPECT_NEAR(a, b, 5e-4 + 1e-6 * std::fabs(b)) << ours;
    }
  }

  std::string gdalAscii(const std::string& source, const std::string& name, const std::string& options = "") {
    const std::string out = dir_.file(name);
    EXPECT_EQ(runCommand("gdal_translate -q -of AAIGrid " + options + " '" + source + "' '" + out + "' 2>/dev/null"),
              0);
    return out;
  }
};

TEST_F(GdalInteropTest, GridsWrittenByGdalDescribeAlike) {
  const std::string fixtures = GV_TEST_DATA_DIR "/raster/";
  std::filesystem::copy_file(fixtures + "jacksboro_dem.asc", dir_.file("jacksboro.asc"));
  expectAgreement(dir_.file("jacksboro.asc"));                                          // corner keywords
  expectAgreement(gdalAscii(fixtures + "terra_elev.tif", "terra.asc"));                   // integer cells
  expectAgreement(gdalAscii(fixtures + "spdata_elev.tif", "spdata.asc"));                 // NaN no-data
  expectAgreement(gdalAscii(fixtures + "terra_elev.tif", "wide.asc", "-tr 0.01 0.005"));  // DX and DY
  expectAgreement(gdalAscii(fixtures + "terra_elev.tif", "scaled.asc", "-ot Float32 -scale 0 2000 -1 1"));
}

TEST_F(GdalInteropTest, GdalReadsWhatConvertWrites) {
  const std::string source = gdalAscii(GV_TEST_DATA_DIR "/raster/terra_elev.tif", "terra.asc");
  const std::string ours = dir_.file("ours.asc");
  ASSERT_EQ(runGv({"convert", source, dir_.file("ours.bgd"), "--type", "short"}).status, 0);
  ASSERT_EQ(runGv({"convert", dir_.file("ours.bgd"), ours}).status, 0);
  expectAgreement(ours);
  std::string stats;
  ASSERT_EQ(runCommand("gdalinfo -stats -json '" + ours + "' 2>/dev/null", &stats), 0);
  const GvRun gv = runGv({"info", "--json", ours});
  EXPECT_EQ(jsonNumber(stats, "minimum"), jsonNumber(gv.out, "min"));
  EXPECT_EQ(jsonNumber(stats, "maximum"), jsonNumber(gv.out, "max"));
}

}  // namespace
}  // namespace gv::test
