// World files beside an image (tests/data/bad/image/tiny.bmp, 3 x 2) that
// are short, hold text where numbers belong, or give no pixel size: a
// world file is used whole or not at all.
#include "bad_input_test.h"
#include "gv/typelib/gvpicture.h"

namespace gv::test {
namespace {

using gv::platform::Bstr;
using gv::platform::ComPtr;

struct Georeference {
  double dX, dY, xll, yll;
  bool operator==(const Georeference&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Georeference& g) {
  return out << "dX " << g.dX << " dY " << g.dY << " at " << g.xll << ", " << g.yll;
}

struct WorldFileCase {
  const char* fixture;
  bool used;
};
void PrintTo(const WorldFileCase& c, std::ostream* out) { *out << c.fixture; }

// good.bpw: 30 m pixels, the top-left centre at 1000, 2030.
const Georeference kGood = {30, 30, 1000, 2000};

const WorldFileCase kWorldFileCases[] = {
    {"good.bpw", true},
    {"crlf.bpw", true},
    {"section-after-numbers.bpw", true},
    {"five-lines.bpw", false},
    {"empty.bpw", false},
    {"nan-origin.bpw", false},
    // Text where a number belongs would count as 0: a pixel size of 0 or
    // an origin that nobody wrote. Such files, and pixel sizes of 0, are
    // not used.
    {"non-number-pixel-size.bpw", false},
    {"non-number-rotation.bpw", false},
    {"non-number-origin.bpw", false},
    {"zero-pixel-width.bpw", false},
    {"zero-pixel-height.bpw", false},
};

class WorldFileCases : public BadInputTest<WorldFileCase> {
 protected:
  Georeference georeferenceOf(const std::string& imagePath) {
    auto image = make<IgvImage>("Gvpicture.gvImage");
    VARIANT_BOOL ok = -7;
    image->Open(Bstr(imagePath).get(), gvUSE_FILE_EXTENSION, -1, nullptr, &ok);
    EXPECT_TRUE(succeeded(ok));
    EXPECT_EQ(lastError(image.get()), 0) << "a world file is never a reason to fail";
    Georeference g{};
    image->get_dX(&g.dX);
    image->get_dY(&g.dY);
    image->get_XllCenter(&g.xll);
    image->get_YllCenter(&g.yll);
    return g;
  }
};

TEST_P(WorldFileCases, AWorldFileIsUsedWholeOrNotAtAll) {
  const WorldFileCase& c = GetParam();
  const std::string alone = copy("image/tiny.bmp", "alone.bmp");
  const Georeference none = georeferenceOf(alone);
  const std::string image = copy("image/tiny.bmp", "x.bmp");
  copy(std::string("world/") + c.fixture, "x.bpw");
  EXPECT_EQ(georeferenceOf(image), c.used ? kGood : none);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, WorldFileCases, ::testing::ValuesIn(kWorldFileCases),
                         [](const auto& info) { return caseName(info.param.fixture); });

}  // namespace
}  // namespace gv::test
