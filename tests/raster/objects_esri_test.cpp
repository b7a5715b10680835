// gvESRIGridManager, and the grid object's ESRI paths, with and without an
// ESRI installation (the stand-in grid i/o library of the ESRI tests).
#include <filesystem>

#include "esri_test_fixture.h"
#include "objects_test_support.h"

namespace gv::test {
namespace {

class EsriManagerTest : public GridObjectTest {
 protected:
  static bool ask(IgvESRIGridManager* m, HRESULT (STDMETHODCALLTYPE IgvESRIGridManager::*member)(BSTR, VARIANT_BOOL*),
                  const std::string& name) {
    Bstr text(name);
    VARIANT_BOOL answer = -7;
    EXPECT_EQ((m->*member)(text.get(), &answer), S_OK);
    EXPECT_TRUE(answer == 0 || answer == 1);
    return answer == 1;
  }
  void installStandin() { setRegistryValue("software\\esri\\GridIO", "Path", GV_ESRI_STANDIN_DIR); }
};

TEST_F(EsriManagerTest, IsEsriGridByName) {
  auto m = make<IgvESRIGridManager>("Gvraster.gvESRIGridManager");
  std::filesystem::create_directory(dir_.file("layer.asc"));  // a directory, whatever its name
  writeFile(dir_.file("notes.txt"), "x");
  writeFile(dir_.file("dem.asc"), "x");
  struct Case {
    std::string name;
    bool esri;
  };
  const Case cases[] = {
      {dir_.file("dem"), true},          // missing, no extension: a new ESRI grid
      {dir_.file("new/"), true},         // missing, ends in a separator
      {dir_.file("missing.asc"), false},
      {dir_.file("layer.asc"), true},
      {dir_.file("notes.txt"), false},
      {dir_.file("dem.asc"), false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ask(m.get(), &IgvESRIGridManager::IsESRIGrid, c.name), c.esri) << c.name;
  EXPECT_EQ(lastError(m.get()), 0);
}

TEST_F(EsriManagerTest, WithoutAnInstallationNothingEsriWorks) {
  auto m = make<IgvESRIGridManager>("Gvraster.gvESRIGridManager");
  VARIANT_BOOL can = -7;
  m->CanUseESRIGrids(&can);
  EXPECT_EQ(can, 0);
  // Deleting an ESRI grid answers 1 in any case.
  EXPECT_TRUE(ask(m.get(), &IgvESRIGridManager::DeleteESRIGrids, dir_.file("dem")));

  auto g = newGrid();
  auto h = newHeader(3, 2);
  EXPECT_FALSE(create(g.get(), dir_.file("dem"), h.get(), gvFloat, r8(0), false));
  EXPECT_EQ(lastError(g.get()), 406);
  EXPECT_EQ(lastError(m.get()), 0);
}

TEST_F(EsriManagerTest, WithTheLibraryGridsRoundTripAndTheFilterListsThem) {
  installStandin();
  auto m = make<IgvESRIGridManager>("Gvraster.gvESRIGridManager");
  VARIANT_BOOL can = 0;
  m->CanUseESRIGrids(&can);
  EXPECT_EQ(can, 1);

  auto g = newGrid();
  Bstr filter;
  g->get_CdlgFilter(filter.out());
  EXPECT_EQ(filter.utf8(),
            "All Supported Grid Formats|sta.adf;*.bgd;*.asc;????cel0.ddf|Vexa Binary (*.bgd)|*.bgd|ASCII Text "
            "(*.asc)|*.asc|ESRI Grid|sta.adf|USGS SDTS 30m|????cel0.ddf");

  const std::string layer = dir_.file("ints");
  auto h = newHeader(3, 2);
  ASSERT_TRUE(create(g.get(), layer, h.get(), gvLong, i4(5)));
  put(g.get(), 1, 1, i4(-42));
  ASSERT_TRUE(save(g.get()));
  VARIANT_BOOL closed = 0;
  g->Close(&closed);
  EXPECT_TRUE(ask(m.get(), &IgvESRIGridManager::IsESRIGrid, layer));

  // An integer layer opens as long when the type is left to detection, and
  // not as a floating type.
  ASSERT_TRUE(open(g.get(), layer));
  gvDataType type = gvUnknown;
  g->get_DataType(&type);
  EXPECT_EQ(type, gvLong);
  EXPECT_EQ(number(*value(g.get(), 1, 1).get()), -42.0);
  EXPECT_FALSE(open(g.get(), layer, gvDouble));
  EXPECT_EQ(lastError(g.get()), 403);

  EXPECT_TRUE(ask(m.get(), &IgvESRIGridManager::DeleteESRIGrids, layer));
  EXPECT_FALSE(std::filesystem::exists(layer));
}

}  // namespace
}  // namespace gv::test
