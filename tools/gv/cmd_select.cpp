// gv select FILE.shp XMIN YMIN XMAX YMAX [--tolerance T] [--inclusion]:
// the indices of the shapes that meet the box (or whose bounds lie inside
// it, with --inclusion), one per line, through SelectShapes.
#include <cstdio>

#include "argument_checks.h"
#include "cli.h"
#include "gv/platform/variant.h"
#include "number_options.h"
#include "object_client.h"
#include "shapefile_client.h"

namespace gv::cli {

using gv::platform::ComPtr;

int runSelect(const Args& args) {
  const Command& self = commandNamed("select");
  Args rest = args;
  const bool inclusion = takeFlag(rest, "--inclusion");
  bool toleranceGiven = false;
  double tolerance = 0;
  // The options are taken out first, wherever they stand, so that the file and the four numbers
  // keep fixed places in rest.
  if (std::string problem = takeNumberOptions(rest, {{"--tolerance", &toleranceGiven, &tolerance}}); !problem.empty())
    return usage(self, problem);
  if (tolerance < 0) return usage(self, "--tolerance needs a number of 0 or more");
  if (std::string problem = onlyArguments(rest, 5, "expected FILE.shp and XMIN YMIN XMAX YMAX"); !problem.empty())
    return usage(self, problem);
  if (rest[0].empty()) return usage(self, "FILE.shp must not be empty");
  double box[4];
  const char* const kCorners[] = {"XMIN", "YMIN", "XMAX", "YMAX"};
  // Corner i is argument 1 + i: XMAX, for example, is rest[3] and goes to box[2]. The name passed
  // along lets the message say which number was wrong.
  for (int i = 0; i < 4; ++i)
    if (std::string problem = numberArgument(kCorners[i], rest[1 + i], box[i]); !problem.empty())
      return usage(self, problem);

  Reporter reporter(false);
  ComPtr<IgvShapefile> shapefile = openShapefile(rest[0], reporter);
  if (!shapefile) return kExitFailure;
  ComPtr<IgvBoundBox> query = createOrFail<IgvBoundBox>("Gvfeature.gvBoundBox", "libgvfeature.so");
  if (!query) return kExitFailure;
  // The order is the minimum x, y, z and then the maximum x, y, z; both z values are 0 as the
  // query is flat.
  query->SetBounds(box[0], box[1], 0, box[2], box[3], 0);

  gv::platform::Variant result;
  VARIANT_BOOL any = 0;
  shapefile->SelectShapes(query.get(), tolerance, inclusion ? gvINCLUSION : gvINTERSECTION, result.get(), &any);
  // The code is read right after the call, before anything else can alter it, but is acted on
  // after the output.
  const LONG code = lastErrorCode(shapefile.get());
  const VARIANT& v = *result.get();
  // Only an array of 32-bit integers is walked. Any other result, such as an empty variant, prints
  // no lines and is not an error by itself.
  if (v.vt == (VT_ARRAY | VT_I4) && v.parray) {
    void* data = nullptr;
    SafeArrayAccessData(v.parray, &data);
    const auto* ids = static_cast<const LONG*>(data);
    for (ULONG i = 0; i < v.parray->rgsabound[0].cElements; ++i) std::printf("%ld\n", static_cast<long>(ids[i]));
    SafeArrayUnaccessData(v.parray);
  }
  // The indices are pushed out before a possible error line is written.
  std::fflush(stdout);
  return code != 0 ? failWithObjectText(shapefile.get(), code) : kExitOk;
}

}  // namespace gv::cli
