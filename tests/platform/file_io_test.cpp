// ReplacingFile: the mode a new file gets.
#include "gv/platform/file_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "test_support.h"

namespace gv::test {
namespace {

TEST(ReplacingFile, ANewFileTakesTheModeTheProcessUmaskAllows) {
  TempDir dir;
  const mode_t previous = ::umask(022);
  for (const mode_t mask : {mode_t{022}, mode_t{027}, mode_t{077}, mode_t{0}}) {
    SCOPED_TRACE(mask);
    ::umask(mask);
    const std::string target = dir.file("new" + std::to_string(mask));
    gv::platform::ReplacingFile out;
    ASSERT_TRUE(out.create(target));
    out.write("x");
    ASSERT_TRUE(out.commit());
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
    EXPECT_EQ(::umask(mask), mask);  // learning the mask did not change it
  }
  ::umask(previous);
}

}  // namespace
}  // namespace gv::test
