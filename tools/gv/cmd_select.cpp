// gv select FILE.shp XMIN YMIN XMAX YMAX [--tolerance T] [--inclusion]:
// the indices of the shapes that meet the box (or whose bounds lie inside
// it, with --inclusion), one per line, through SelectShapes.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "cli.h"
#include "gv/platform/variant.h"
#include "object_client.h"
#include "shapefile_client.h"

namespace gv::cli {

using gv::platform::ComPtr;

namespace {

bool number(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtod(text.c_str(), &end);
  return errno == 0 && end && *end == '\0' && std::isfinite(value);
}

}  // namespace

int runSelect(const Args& args) {
  const Command& self = commandNamed("select");
  Args rest = args;
  const bool inclusion = takeFlag(rest, "--inclusion");
  std::string toleranceText;
  bool missing = false;
  double tolerance = 0;
  if (takeOption(rest, "--tolerance", toleranceText, missing) || missing) {
    if (missing || !number(toleranceText, tolerance) || tolerance < 0)
      return usage(self, "--tolerance needs a number of 0 or more");
  }
  if (rest.size() != 5) return usage(self, "expected a shapefile and four coordinates");
  if (rest[0].empty() || rest[0].rfind("--", 0) == 0) return usage(self, "no shapefile given");
  double box[4];
  for (int i = 0; i < 4; ++i)
    if (!number(rest[1 + i], box[i])) return usage(self, "not a number: '" + rest[1 + i] + "'");

  Reporter reporter(false);
  ComPtr<IgvShapefile> shapefile = openShapefile(rest[0], reporter);
  if (!shapefile) return kExitFailure;
  ComPtr<IgvBoundBox> query = createOrFail<IgvBoundBox>("Gvfeature.gvBoundBox", "libgvfeature.so");
  if (!query) return kExitFailure;
  query->SetBounds(box[0], box[1], 0, box[2], box[3], 0);

  gv::platform::Variant result;
  VARIANT_BOOL any = 0;
  shapefile->SelectShapes(query.get(), tolerance, inclusion ? gvINCLUSION : gvINTERSECTION, result.get(), &any);
  const LONG code = lastErrorCode(shapefile.get());
  const VARIANT& v = *result.get();
  if (v.vt == (VT_ARRAY | VT_I4) && v.parray) {
    void* data = nullptr;
    SafeArrayAccessData(v.parray, &data);
    const auto* ids = static_cast<const LONG*>(data);
    for (ULONG i = 0; i < v.parray->rgsabound[0].cElements; ++i) std::printf("%ld\n", static_cast<long>(ids[i]));
    SafeArrayUnaccessData(v.parray);
  }
  std::fflush(stdout);
  return code != 0 ? failWithObjectText(shapefile.get(), code) : kExitOk;
}

}  // namespace gv::cli
