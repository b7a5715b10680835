// Shapefiles whose lengths, offsets and records lie, opened through
// gvShapefile and read in every way a client reads them: Shape, QuickPoints,
// SelectShapes and StartEditingShapes. Each fixture holds points (1 2),
// (3 4), (5 6) unless its name says otherwise, with a table of as many rows.
#include <unistd.h>

#include <vector>

#include "bad_input_test.h"
#include "gv/platform/variant.h"
#include "gv/typelib/gvfeature.h"

namespace gv::test {
namespace {

using gv::platform::Bstr;
using gv::platform::ComPtr;

struct ShapefileCase {
  const char* base;
  long openCode;  // 0: it opens
  LONG shapes = 0;
  // Per shape: 0 when it reads, else the code reading it records.
  std::vector<long> shapeCodes = {};
  // X of the first point of each shape that reads (null shapes: none).
  std::vector<double> firstX = {};
};
void PrintTo(const ShapefileCase& c, std::ostream* out) { *out << c.base; }

const ShapefileCase kShapefileCases[] = {
    {"good", 0, 3, {0, 0, 0}, {1, 3, 5}},
    // The main file's length field is not what readers go by: the index is.
    {"shp-length-short", 0, 3, {0, 0, 0}, {1, 3, 5}},
    {"shp-length-long", 0, 3, {0, 0, 0}, {1, 3, 5}},
    // An index promising more records than it holds.
    {"shx-length-long", 206},
    // An index claiming fewer: the records it names are the shapefile.
    {"shx-length-short", 0, 1, {0}, {1}},
    // Content lengths of -1 and 2^31 - 1 words in the index and the record.
    {"record-length-negative", 0, 3, {0, 205, 0}, {1, 5}},
    {"record-length-huge", 0, 3, {0, 205, 0}, {1, 5}},
    // Bytes between records are skipped: the index gives every offset.
    {"junk-between-records", 0, 3, {0, 0, 0}, {1, 3, 5}},
    {"missing-shx", 204},
    // A null record with more content than its type: the rest is ignored.
    {"null-shape-bogus-length", 0, 3, {0, 0, 0}, {1, 5}},
    // A null record whose length runs past the file.
    {"null-shape-length-beyond-file", 0, 2, {0, 205}, {1}},
    {"zero-records", 0, 0},
    {"truncated-record", 0, 3, {0, 0, 205}, {1, 3}},
    // A polygon record in a point file.
    {"record-of-other-type", 0, 3, {0, 205, 0}, {1, 5}},
    {"part-beyond-points", 0, 1, {205}},
    {"point-count-huge", 0, 1, {205}},
};

class ShapefileCases : public BadInputTest<ShapefileCase> {};

TEST_P(ShapefileCases, EveryReadGivesItsCodeOrItsShape) {
  const ShapefileCase& c = GetParam();
  const std::string base = std::string(c.base);
  for (const char* ext : {".shp", ".shx", ".dbf"})
    if (!readFile(bad("shp/" + base + ext)).empty()) copy("shp/" + base + ext, base + ext);
  auto sf = make<IgvShapefile>("Gvfeature.gvShapefile");
  VARIANT_BOOL ok = -7;
  ASSERT_EQ(sf->Open(Bstr(dir_.file(base + ".shp")).get(), nullptr, &ok), S_OK);
  const bool opened = succeeded(ok);
  EXPECT_EQ(lastError(sf.get()), c.openCode);
  LONG count = -1;
  sf->get_NumShapes(&count);
  if (c.openCode != 0) {
    EXPECT_FALSE(opened);
    EXPECT_EQ(count, 0) << "a failed open is no empty shapefile";
    ok = -7;
    sf->StartEditingShapes(nullptr, &ok);
    EXPECT_FALSE(succeeded(ok)) << "nothing to edit or save";
    return;
  }
  ASSERT_TRUE(opened);
  ASSERT_EQ(count, c.shapes);
  std::vector<double> firstX;
  bool allRead = true;
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IgvShape> shape;
    sf->get_Shape(i, shape.put());
    EXPECT_EQ(lastError(sf.get()), c.shapeCodes[i]) << "Shape " << i;
    EXPECT_EQ(static_cast<bool>(shape), c.shapeCodes[i] == 0) << "Shape " << i;
    allRead = allRead && c.shapeCodes[i] == 0;
    LONG points = -1;
    SAFEARRAY* xy = nullptr;
    sf->QuickPoints(i, &points, &xy);
    EXPECT_EQ(lastError(sf.get()), c.shapeCodes[i]) << "QuickPoints " << i;
    if (xy) {
      double* data = nullptr;
      SafeArrayAccessData(xy, reinterpret_cast<void**>(&data));
      if (xy->rgsabound[0].cElements >= 2) firstX.push_back(data[0]);
      SafeArrayUnaccessData(xy);
      SafeArrayDestroy(xy);
    }
  }
  EXPECT_EQ(firstX, c.firstX);

  // Selection goes by the records' bounds: every readable shape with a
  // point lies in this box, and nothing outside the file is selected.
  auto box = make<IgvBoundBox>("Gvfeature.gvBoundBox");
  box->SetBounds(-1e9, -1e9, 0, 1e9, 1e9, 0);
  gv::platform::Variant selected;
  ok = -7;
  sf->SelectShapes(box.get(), 0, gvINTERSECTION, selected.get(), &ok);
  succeeded(ok);
  lastError(sf.get());  // the unreadable records' codes, checked above
  ASSERT_EQ(selected.type(), VT_ARRAY | VT_I4);
  SAFEARRAY* indices = selected.get()->parray;
  std::vector<LONG> chosen(static_cast<const LONG*>(indices->pvData),
                           static_cast<const LONG*>(indices->pvData) + indices->rgsabound[0].cElements);
  for (LONG i : chosen) EXPECT_TRUE(i >= 0 && i < count) << i;
  EXPECT_GE(chosen.size(), c.firstX.size());

  // A copy needs every record; one that fails leaves no file behind.
  const std::string copyName = dir_.file("copy.shp");
  ok = -7;
  sf->SaveAs(Bstr(copyName).get(), nullptr, &ok);
  EXPECT_EQ(succeeded(ok), allRead) << "SaveAs";
  if (!allRead) {
    EXPECT_EQ(lastError(sf.get()), 205);
    for (const char* name : {"copy.shp", "copy.shx", "copy.dbf"})
      EXPECT_NE(::access(dir_.file(name).c_str(), F_OK), 0) << name << " was left";
  }

  ok = -7;
  sf->StartEditingShapes(nullptr, &ok);
  EXPECT_EQ(succeeded(ok), allRead) << "editing needs every record";
  if (ok) {
    sf->StopEditingShapes(0, nullptr, &ok);
    EXPECT_TRUE(succeeded(ok));
  } else {
    EXPECT_EQ(lastError(sf.get()), 205);
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ShapefileCases, ::testing::ValuesIn(kShapefileCases),
                         [](const auto& info) { return caseName(info.param.base); });

}  // namespace
}  // namespace gv::test
