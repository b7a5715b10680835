// A save killed at any moment (kill -9) leaves the shapefile's main and
// index files both old or both new: a child process keeps applying edits
// (one shape fewer each time) and is killed after a random delay; the files
// left must open and read completely, and the index must match the main
// file record for record.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "feature_objects.h"

namespace gv::test {
namespace {

class ShapefileKillTest : public ShapefileTest {};

TEST_F(ShapefileKillTest, KilledSavesLeaveOldOrNewFiles) {
  const std::string path = copyOfData("nc");
  std::mt19937 random(12);
  std::uniform_int_distribution<int> delayMicros(0, 40000);
  long last = 100;
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      auto sf = newShapefile();
      if (!open(sf.get(), path)) ::_exit(3);
      for (;;) {
        if (!startShapes(sf.get()) || !startTable(sf.get())) ::_exit(4);
        VARIANT_BOOL ok = 0;
        if (count(sf.get()) > 1) sf->EditDeleteShape(0, &ok);
        if (!stopShapes(sf.get(), true)) ::_exit(5);
        if (!stopTable(sf.get(), false)) ::_exit(6);
      }
    }
    ::usleep(static_cast<useconds_t>(20000 + delayMicros(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself: " << WEXITSTATUS(status);

    auto sf = newShapefile();
    ASSERT_TRUE(open(sf.get(), path)) << lastError(sf.get());
    const long n = count(sf.get());
    ASSERT_GE(n, 1);
    // The main file holds exactly the records the index lists.
    const std::string shp = readFile(path);
    long records = 0;
    for (std::size_t at = 100; at + 8 <= shp.size(); ++records) {
      const auto* b = reinterpret_cast<const unsigned char*>(shp.data() + at);
      const std::size_t words = (std::size_t{b[4]} << 24) | (std::size_t{b[5]} << 16) | (std::size_t{b[6]} << 8) | b[7];
      at += 8 + 2 * words;
    }
    EXPECT_EQ(records, n);
    for (LONG i = 0; i < n; ++i) {
      ComPtr<IgvShape> shape;
      sf->get_Shape(i, shape.put());
      ASSERT_TRUE(shape) << i << ": " << lastError(sf.get());
    }
    EXPECT_TRUE(close(sf.get()));
    last = n;
  }
  EXPECT_LT(last, 100) << "no save was applied before the kills";
  std::string listing;
  runCommand("ls -A " + dir_.path(), &listing);
  // A kill may leave a temporary beside the files; never a second main file.
  EXPECT_NE(listing.find("nc.shp\n"), std::string::npos);
}

}  // namespace
}  // namespace gv::test
