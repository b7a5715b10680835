// Every way of reading a member of a set of files (a shapefile's .shp,
// .shx and .dbf; an image and its world file) first completes a save of the
// set that a kill cut off between its renames: the reader sees the complete
// new set, never the new .shp beside the old .dbf, and the set on disk is
// the new one afterwards.
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gv/platform/bstr.h"
#include "gv/platform/com.h"
#include "gv/typelib/gvfeature.h"
#include "gv/typelib/gvpicture.h"
#include "gv/typelib/gvtable.h"
#include "gv_runner.h"
#include "interrupted_set.h"
#include "test_support.h"

namespace gv::test {
namespace {

using gv::platform::Bstr;
using gv::platform::ComPtr;

std::string fixture(const std::string& name) { return readFile(std::string(GV_TEST_DATA_DIR) + "/" + name); }

// The old set has 4 polygons with their own fields, the new one 100.
std::vector<SetMember> shapefileSet() {
  return {{"s.shp", fixture("feature/polygon.shp"), fixture("feature/nc.shp")},
          {"s.shx", fixture("feature/polygon.shx"), fixture("feature/nc.shx")},
          {"s.dbf", fixture("feature/polygon.dbf"), fixture("feature/nc.dbf")}};
}

// Images of other sizes, each with its own georeference.
std::vector<SetMember> imageSet() {
  return {{"i.bmp", fixture("picture/pal1.bmp"), fixture("picture/pal8w126.bmp")},
          {"i.bpw", "1\n0\n0\n-1\n100\n200\n", "30\n0\n0\n-30\n5000\n9000\n"}};
}

// What a reader saw, in words; the same reading of the new set in a
// directory of its own is what it must see.
using Reader = std::function<std::string(const std::string& dir)>;

std::string gvOutput(const std::vector<std::string>& args, const std::string& dir) {
  std::vector<std::string> withPaths;
  for (const std::string& a : args) withPaths.push_back(a.find('.') != std::string::npos ? dir + "/" + a : a);
  const GvRun run = runGv(withPaths);
  return std::to_string(run.status) + "\n" + run.out + run.err;
}

// A table or shapefile opened: whether it opened, its records and fields.
template <class Object>
std::string openedCounts(const char* progId, const std::string& path, HRESULT (STDMETHODCALLTYPE Object::*records)(LONG*)) {
  ComPtr<Object> object;
  if (FAILED(gv::platform::createInstance(progId, object)) || !object) return std::string("no ") + progId;
  VARIANT_BOOL ok = 0;
  object->Open(Bstr(path).get(), nullptr, &ok);
  LONG count = -1, fields = -1;
  (object.get()->*records)(&count);
  object->get_NumFields(&fields);
  VARIANT_BOOL closed = 0;
  object->Close(&closed);
  return std::to_string(ok) + ": " + std::to_string(count) + " records, " + std::to_string(fields) + " fields";
}

std::string tableRows(const std::string& dir) {
  return openedCounts<IgvTable>("Gvtable.gvTable", dir + "/s.dbf", &IgvTable::get_NumRows);
}

std::string shapefileCounts(const std::string& dir) {
  return openedCounts<IgvShapefile>("Gvfeature.gvShapefile", dir + "/s.shp", &IgvShapefile::get_NumShapes);
}

std::string imageGeometry(const std::string& dir) {
  ComPtr<IgvImage> image;
  if (FAILED(gv::platform::createInstance("Gvpicture.gvImage", image)) || !image) return "no image object";
  VARIANT_BOOL ok = 0;
  image->Open(Bstr(dir + "/i.bmp").get(), gvUSE_FILE_EXTENSION, -1, nullptr, &ok);
  LONG width = -1;
  double dX = 0, xll = 0;
  image->get_Width(&width);
  image->get_dX(&dX);
  image->get_XllCenter(&xll);
  image->Close(&ok);
  return std::to_string(width) + " wide, dX " + std::to_string(dX) + ", x " + std::to_string(xll);
}

struct Case {
  const char* opener;
  std::vector<SetMember> (*set)();
  std::size_t renamed;  // renames done before the kill
  Reader read;
};

class InterruptedSetOpenTest : public ::testing::Test {
 protected:
  ScopedRegistry registry_{{GV_RASTER_LIBRARY, GV_FEATURE_LIBRARY, GV_TABLE_LIBRARY, GV_PICTURE_LIBRARY,
                            GV_ANALYSIS_LIBRARY}};
};

TEST_F(InterruptedSetOpenTest, EveryReaderSeesTheCompleteNewSet) {
  const Case cases[] = {
      {"gvTable Open of the .dbf", &shapefileSet, 1, &tableRows},
      {"gvTable Open, .shp and .shx renamed", &shapefileSet, 2, &tableRows},
      {"gvShapefile Open", &shapefileSet, 1, &shapefileCounts},
      {"gvImage Open", &imageSet, 1, &imageGeometry},
      {"gvImage Open, killed before the first rename", &imageSet, 0, &imageGeometry},
      {"gv info of the .dbf", &shapefileSet, 1, [](const std::string& d) { return gvOutput({"info", "s.dbf", "--json"}, d); }},
      {"gv info of the .shp", &shapefileSet, 2, [](const std::string& d) { return gvOutput({"info", "s.shp", "--json"}, d); }},
      {"gv info of the image", &imageSet, 1, [](const std::string& d) { return gvOutput({"info", "i.bmp", "--json"}, d); }},
      {"gv select", &shapefileSet, 1,
       [](const std::string& d) { return gvOutput({"select", "s.shp", "-80", "35", "-79", "36"}, d); }},
      {"gv measure", &shapefileSet, 1, [](const std::string& d) { return gvOutput({"measure", "s.shp"}, d); }},
      {"gv convert of the image", &imageSet, 1,
       [](const std::string& d) {
         const std::string ran = gvOutput({"convert", "i.bmp", "out.ppm"}, d);
         // The georeference, without the section that names the image's path.
         const std::string world = readFile(d + "/out.ppw");
         return ran + readFile(d + "/out.ppm") + world.substr(0, world.find('['));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opener);
    const std::vector<SetMember> set = c.set();
    TempDir clean, killed;
    for (const SetMember& m : set) writeFile(clean.file(m.name), m.newContent);
    const std::string expected = c.read(clean.path());
    const std::string journal = leaveInterruptedSet(killed.path(), set, c.renamed);

    EXPECT_EQ(c.read(killed.path()), expected);
    for (const SetMember& m : set) EXPECT_TRUE(readFile(killed.file(m.name)) == m.newContent) << m.name << " is not new";
    EXPECT_NE(::access(journal.c_str(), F_OK), 0) << "the journal stays";
  }
}

}  // namespace
}  // namespace gv::test
