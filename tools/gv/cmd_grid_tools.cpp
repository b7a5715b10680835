// gv merge, gv replace and gv fill: the grid utilities of the analysis
// library driven as a script drives them. Every output is written by the
// grid's Save, which replaces a file only with complete new content.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli.h"
#include "object_client.h"
#include "grid_client.h"
#include "gv/platform/safearray_access.h"
#include "gv/typelib/error_codes.h"
#include "gv/typelib/gvanalysis.h"

namespace gv::cli {
namespace {

using gv::platform::Bstr;
using gv::platform::ComPtr;

template <class I>
ComPtr<I> create(const char* progId) {
  return createOrFail<I>(progId, "libgvanalysis.so");
}

bool numberFromText(const std::string& text, double& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return end && *end == '\0' && std::isfinite(out);
}

// Opens an input grid: binary grids disk-based (their cells are read a row
// at a time, so inputs take no memory of their own), others in memory.
ComPtr<IgvGrid> openGrid(const std::string& path, Reporter& reporter, bool diskBinary) {
  if (checkInput(path) != kExitOk) return nullptr;
  ComPtr<IgvGrid> grid = newGrid();
  if (!grid) return nullptr;
  Bstr name(path);
  const VARIANT_BOOL inRam = diskBinary && gridFormatOfName(path) == "binary" ? 0 : -1;
  VARIANT_BOOL ok = 0;
  grid->Open(name.get(), gvUnknown, inRam, gvUseExtension, &reporter, &ok);
  if (!ok) {
    reporter.finishBar();
    failOpen(grid.get(), path);
    return nullptr;
  }
  return grid;
}

int saveGrid(IgvGrid* grid, const std::string& path, Reporter& reporter) {
  Bstr name(path);
  VARIANT_BOOL ok = 0;
  grid->Save(name.get(), gvUseExtension, &reporter, &ok);
  reporter.finishBar();
  return ok ? kExitOk : failFrom(grid);
}

}  // namespace

int runMerge(const Args& args) {
  const Command& self = commandNamed("merge");
  Args rest = args;
  const bool progressLines = takeFlag(rest, "--progress");
  for (const std::string& arg : rest)
    if (arg.rfind("--", 0) == 0) return usage(self, "unknown option " + arg);
  if (rest.size() < 2) return usage(self, "expected OUT and at least one IN");
  for (const std::string& arg : rest)
    if (arg.empty()) return usage(self, "OUT and IN must not be empty");
  const std::string& outPath = rest[0];
  if (gridFormatOfName(outPath) != "ascii" && gridFormatOfName(outPath) != "binary")
    return failWithTableCode(kUnsupportedFileExtension);

  Reporter reporter(progressLines);
  std::vector<ComPtr<IgvGrid>> grids;
  for (std::size_t i = 1; i < rest.size(); ++i) {
    ComPtr<IgvGrid> grid = openGrid(rest[i], reporter, true);
    if (!grid) return kExitFailure;
    grids.push_back(std::move(grid));
  }
  auto array = gv::platform::SafeArray::create(VT_DISPATCH, static_cast<ULONG>(grids.size()));
  if (!array) return fail(gv::typelib::kCouldntAllocateMemory, std::string(gv::typelib::errorText(gv::typelib::kCouldntAllocateMemory)));
  {
    gv::platform::SafeArrayView<IDispatch*> view(array.get());
    for (std::size_t i = 0; i < grids.size(); ++i)
      grids[i]->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&view[i]));
  }
  gv::platform::Variant list;
  list.get()->vt = VT_ARRAY | VT_DISPATCH;
  list.get()->parray = array.detach();

  ComPtr<IgvMerge> merger = create<IgvMerge>("Gvanalysis.gvMerge");
  if (!merger) return kExitFailure;
  // The merged grid is made in memory and written once by Save.
  Bstr noFile(u"");
  ComPtr<IgvGrid> merged;
  merger->GridMerge(*list.get(), noFile.get(), -1, gvUseExtension, &reporter, merged.put());
  if (!merged) {
    reporter.finishBar();
    return failFromObject(merger.get(), "GridMerge");
  }
  return saveGrid(merged.get(), outPath, reporter);
}

int runReplace(const Args& args) {
  const Command& self = commandNamed("replace");
  Args rest = args;
  const bool progressLines = takeFlag(rest, "--progress");
  std::string outPath;
  bool missing = false;
  bool outGiven = takeOption(rest, "-o", outPath, missing) || takeOption(rest, "--output", outPath, missing);
  if (missing) return usage(self, "-o needs a file name");
  for (const std::string& arg : rest)
    if (arg.size() > 1 && arg[0] == '-' && arg[1] == '-') return usage(self, "unknown option " + arg);
  if (rest.size() != 3) return usage(self, rest.size() < 3 ? "expected GRID, OLD and NEW" : "too many arguments");
  double oldValue = 0, newValue = 0;
  if (!numberFromText(rest[1], oldValue)) return usage(self, "OLD must be a number, not '" + rest[1] + "'");
  if (!numberFromText(rest[2], newValue)) return usage(self, "NEW must be a number, not '" + rest[2] + "'");
  if (rest[0].empty() || (outGiven && outPath.empty())) return usage(self, "GRID and OUT must not be empty");
  if (!outGiven) outPath = rest[0];

  Reporter reporter(progressLines);
  ComPtr<IgvGrid> grid = openGrid(rest[0], reporter, false);
  if (!grid) return kExitFailure;
  ComPtr<IgvGeneric> generic = create<IgvGeneric>("Gvanalysis.gvGeneric");
  if (!generic) return kExitFailure;
  gv::platform::Variant oldV = gv::platform::Variant::fromDouble(oldValue);
  gv::platform::Variant newV = gv::platform::Variant::fromDouble(newValue);
  IgvGrid* raw = grid.get();
  VARIANT_BOOL ok = 0;
  generic->GridReplace(&raw, *oldV.get(), *newV.get(), &reporter, &ok);
  if (!ok) {
    reporter.finishBar();
    return failFromObject(generic.get(), "GridReplace");
  }
  return saveGrid(grid.get(), outPath, reporter);
}

int runFill(const Args& args) {
  const Command& self = commandNamed("fill");
  Args rest = args;
  const bool progressLines = takeFlag(rest, "--progress");
  for (const std::string& arg : rest)
    if (arg.rfind("--", 0) == 0) return usage(self, "unknown option " + arg);
  if (rest.size() != 2) return usage(self, rest.size() < 2 ? "expected GRID and OUT" : "too many arguments");
  if (rest[0].empty() || rest[1].empty()) return usage(self, "GRID and OUT must not be empty");

  Reporter reporter(progressLines);
  ComPtr<IgvGrid> grid = openGrid(rest[0], reporter, false);
  if (!grid) return kExitFailure;
  ComPtr<IgvGeneric> generic = create<IgvGeneric>("Gvanalysis.gvGeneric");
  if (!generic) return kExitFailure;
  IgvGrid* raw = grid.get();
  VARIANT_BOOL ok = 0;
  generic->GridInterpolateNoData(&raw, &reporter, &ok);
  if (!ok) {
    reporter.finishBar();
    return failFromObject(generic.get(), "GridInterpolateNoData");
  }
  return saveGrid(grid.get(), rest[1], reporter);
}

}  // namespace gv::cli
