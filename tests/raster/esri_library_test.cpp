// Finding, loading and sharing ESRI's grid i/o library: the registry walk,
// the three-file check, the working directory during setup and the use count.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "esri_test_fixture.h"
#include "gv/raster/grid_manager.h"
#include "gv/raster/typed_grid.h"

namespace gv::test {
namespace {

namespace fs = std::filesystem;
using namespace gv::raster;

// Whether the dynamic loader holds avgridio.dll of dir now.
bool gridLibraryLoadedFrom(const std::string& dir) {
  void* handle = dlopen((dir + "/avgridio.dll").c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!handle) return false;
  dlclose(handle);
  return true;
}

class EsriLibraryTest : public EsriTest {
 protected:
  EsriLibraryTest() { withStandin_ = false; }

  // A copy of the stand-in's files in a directory of its own.
  std::string copyOfStandin(const std::string& name, std::initializer_list<const char*> files) {
    const std::string dir = dir_.file(name);
    fs::create_directories(dir);
    for (const char* file : files) fs::copy_file(std::string(GV_ESRI_STANDIN_DIR) + "/" + file, dir + "/" + file);
    return dir;
  }
};

TEST_F(EsriLibraryTest, NoUsableInstallationMeansNotReady) {
  EXPECT_FALSE(GridManager().canUseEsriGrids());  // nothing under software\esri

  setRegistryValue("software\\esri\\Nowhere", "PATH", dir_.file("missing"));
  EXPECT_FALSE(GridManager().canUseEsriGrids());

  // The three names present, but no loadable libraries (a copied Windows installation).
  const std::string windows = dir_.file("windows");
  fs::create_directories(windows);
  for (const char* file : {"avgridio.dll", "avfeat.dll", "avbase.dll"}) writeFile(windows + "/" + file, "MZ");
  setRegistryValue("software\\esri\\Windows", "PATH", windows);
  EXPECT_FALSE(GridManager().canUseEsriGrids());
}

TEST_F(EsriLibraryTest, WithoutAnInstallationEveryEsriOperationRecords406AndOthersWork) {
  setRegistryValue("software\\esri\\Nowhere", "PATH", dir_.file("missing"));
  GridManager manager;
  EXPECT_FALSE(manager.canUseEsriGrids());
  EXPECT_EQ(manager.getGridDataType(layer("dem").c_str(), ESRI_GRID), INVALID_DATA_TYPE);
  EXPECT_TRUE(manager.deleteGrid(layer("dem").c_str(), ESRI_GRID));

  fGrid grid;
  EXPECT_FALSE(grid.open(layer("dem").c_str(), true, ESRI_GRID));
  EXPECT_EQ(grid.LastErrorCode(), 406);
  EXPECT_FALSE(grid.open(layer("dem").c_str(), false, ESRI_GRID));
  EXPECT_EQ(grid.LastErrorCode(), 406);

  fHeader header;
  header.setNumberCols(2);
  header.setNumberRows(2);
  EXPECT_FALSE(grid.initialize(layer("new").c_str(), header, 1.0f, false, ESRI_GRID));
  EXPECT_EQ(grid.LastErrorCode(), 406);
  EXPECT_FALSE(fs::exists(layer("new")));

  ASSERT_TRUE(grid.initialize(layer("mem").c_str(), header, 3.0f, true, ESRI_GRID));
  EXPECT_FALSE(grid.save("", ESRI_GRID));
  EXPECT_EQ(grid.LastErrorCode(), 406);
  // The same grid still saves and reads as an ASCII grid.
  EXPECT_TRUE(grid.save(layer("mem.asc").c_str(), ASCII_GRID));
  fGrid again;
  ASSERT_TRUE(again.open(layer("mem.asc").c_str()));
  EXPECT_EQ(again.getValue(1, 1), 3.0f);
  EXPECT_EQ(again.LastErrorCode(), 0);
}

TEST_F(EsriLibraryTest, PathsAreSearchedBreadthFirstAndIncompleteDirectoriesSkipped) {
  const std::string incomplete = copyOfStandin("incomplete", {"avgridio.dll", "avbase.dll"});
  const std::string deep = copyOfStandin("deep", {"avgridio.dll", "avbase.dll", "avfeat.dll"});
  // Key order: A (incomplete) and B (the stand-in) on the first level, A\Deep
  // on the second. Names of values compare without regard to case.
  setRegistryValue("software\\esri\\A", "Path", incomplete);
  setRegistryValue("software\\esri\\A\\Deep", "PATH", deep);
  setRegistryValue("software\\esri\\B", "Version", "10");
  setRegistryValue("software\\esri\\B", "path", GV_ESRI_STANDIN_DIR);

  GridManager manager;
  EXPECT_TRUE(manager.canUseEsriGrids());
  EXPECT_TRUE(gridLibraryLoadedFrom(GV_ESRI_STANDIN_DIR));
  EXPECT_FALSE(gridLibraryLoadedFrom(incomplete));
  EXPECT_FALSE(gridLibraryLoadedFrom(deep));
}

TEST_F(EsriLibraryTest, TheLibraryIsSetUpInItsDirectoryAndUnloadedWithTheLastEngineObject) {
  setRegistryValue("software\\esri\\GridIO", "PATH", GV_ESRI_STANDIN_DIR);
  const std::string log = dir_.file("standin.log");
  ::setenv("GV_ESRI_STANDIN_LOG", log.c_str(), 1);
  const fs::path workingDirectory = fs::current_path();
  {
    auto grid = std::make_unique<lGrid>();
    // The stand-in's setup succeeds only when run from its own directory.
    EXPECT_EQ(readFile(log), "setup\n");
    EXPECT_EQ(fs::current_path(), workingDirectory);
    GridManager manager;
    EXPECT_TRUE(manager.canUseEsriGrids());
    grid.reset();
    EXPECT_TRUE(gridLibraryLoadedFrom(GV_ESRI_STANDIN_DIR));
    EXPECT_EQ(readFile(log), "setup\n");
  }
  EXPECT_EQ(readFile(log), "setup\nexit\n");
  EXPECT_FALSE(gridLibraryLoadedFrom(GV_ESRI_STANDIN_DIR));

  // A new object loads it again; canUseEsriGrids alone holds it only briefly.
  EXPECT_TRUE(GridManager().canUseEsriGrids());
  EXPECT_EQ(readFile(log), "setup\nexit\nsetup\nexit\n");
  EXPECT_FALSE(gridLibraryLoadedFrom(GV_ESRI_STANDIN_DIR));
  ::unsetenv("GV_ESRI_STANDIN_LOG");
}

}  // namespace
}  // namespace gv::test
