// gv merge, gv replace and gv fill: the grid utilities of the analysis
// library driven as a script drives them. Every output is written by the
// grid's Save, which replaces a file only with complete new content.
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "argument_checks.h"
#include "cli.h"
#include "grid_client.h"
#include "number_options.h"
#include "object_client.h"
#include "gv/platform/safearray_access.h"
#include "gv/typelib/error_codes.h"
#include "gv/typelib/gvanalysis.h"

namespace gv::cli {
namespace {

using gv::platform::Bstr;
using gv::platform::ComPtr;

constexpr const char* kLibraries = "libgvanalysis.so";

// Opens an input grid: binary grids disk-based (their cells are read a row
// at a time, so inputs take no memory of their own), others in memory.
ComPtr<IgvGrid> openGrid(const std::string& path, Reporter& reporter, bool diskBinary) {
  return openGridOrFail(path, reporter, !(diskBinary && gridFormatOfName(path) == "binary"));
}

// ok starts as 0, so a Save that returns without setting it counts as a failure. The bar is closed
// before failFrom so that an error starts on a line of its own.
int saveGrid(IgvGrid* grid, const std::string& path, Reporter& reporter) {
  Bstr name(path);
  VARIANT_BOOL ok = 0;
  grid->Save(name.get(), gvUseExtension, &reporter, &ok);
  reporter.finishBar();
  return ok ? kExitOk : failFrom(grid);
}

// Opens inPath in memory, changes it with one member of gvGeneric
// (change(generic, &grid, callback, &ok)) and saves it as outPath.
template <class Change>
int changeAndSave(const std::string& inPath, const std::string& outPath, bool progressLines, const char* member,
                  Change change) {
  // Declared before the grid and the generic object, so it is destroyed after them; both are
  // handed its address as a callback.
  Reporter reporter(progressLines);
  ComPtr<IgvGrid> grid = openGrid(inPath, reporter, false);
  if (!grid) return kExitFailure;
  ComPtr<IgvGeneric> generic = createOrFail<IgvGeneric>("Gvanalysis.gvGeneric", kLibraries);
  if (!generic) return kExitFailure;
  // The members take the address of a grid pointer. raw is a borrowed copy, while grid keeps the
  // reference and is what gets saved below.
  IgvGrid* raw = grid.get();
  VARIANT_BOOL ok = 0;
  change(generic.get(), &raw, &reporter, &ok);
  if (!ok) {
    reporter.finishBar();
    // The failed member belongs to generic, so the error is read from there and not from the grid.
    // OUT has not been written at this point.
    return failFromObject(generic.get(), member);
  }
  return saveGrid(grid.get(), outPath, reporter);
}

}  // namespace

// Opens the inputs, passes them to GridMerge as one array of IDispatch pointers, and saves the
// grid that comes back.
int runMerge(const Args& args) {
  const Command& self = commandNamed("merge");
  Args rest = args;
  const bool progressLines = takeFlag(rest, "--progress");
  // The number of inputs is open, so onlyArguments with its fixed count does not fit here.
  if (std::string problem = unknownOption(rest); !problem.empty()) return usage(self, problem);
  if (rest.size() < 2) return usage(self, "expected OUT and at least one IN");
  if (std::string problem = noneEmpty(rest, "OUT and IN"); !problem.empty()) return usage(self, problem);
  const std::string& outPath = rest[0];
  // Tested before an input is opened, so a wrong OUT name fails without any reading or merging.
  if (gridFormatOfName(outPath) != "ascii" && gridFormatOfName(outPath) != "binary")
    return failWithTableCode(kUnsupportedFileExtension);

  Reporter reporter(progressLines);
  std::vector<ComPtr<IgvGrid>> grids;
  for (std::size_t i = 1; i < rest.size(); ++i) {
    ComPtr<IgvGrid> grid = openGrid(rest[i], reporter, true);
    if (!grid) return kExitFailure;
    // Keeps a reference to each input until the function returns, which covers the merge and the
    // save.
    grids.push_back(std::move(grid));
  }
  auto array = gv::platform::SafeArray::create(VT_DISPATCH, static_cast<ULONG>(grids.size()));
  if (!array) return failWithTableCode(gv::typelib::kCouldntAllocateMemory);
  {
    // The block ends the view before the array is detached below. QueryInterface gives a counted
    // reference, so each element holds its own besides the one in grids.
    gv::platform::SafeArrayView<IDispatch*> view(array.get());
    for (std::size_t i = 0; i < grids.size(); ++i)
      grids[i]->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&view[i]));
  }
  gv::platform::Variant list;
  list.get()->vt = VT_ARRAY | VT_DISPATCH;
  // detach moves the array into list, which then owns it on the early returns below too.
  list.get()->parray = array.detach();

  ComPtr<IgvMerge> merger = createOrFail<IgvMerge>("Gvanalysis.gvMerge", kLibraries);
  if (!merger) return kExitFailure;
  // The merged grid is made in memory and written once by Save.
  Bstr noFile(u"");
  ComPtr<IgvGrid> merged;
  merger->GridMerge(*list.get(), noFile.get(), -1, gvUseExtension, &reporter, merged.put());
  // Success is judged by the returned grid alone; a null one means the error has to be read from
  // merger.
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
  std::string outPath, longPath;
  bool outGiven = false, longGiven = false;
  double oldValue = 0, newValue = 0;
  // The two spellings are taken one after the other. Each call refuses its own repeat, and the
  // test after them refuses a mix such as "-o a --output b".
  std::string problem = takeValueOption(rest, "-o", outPath, outGiven);
  if (problem.empty()) problem = takeValueOption(rest, "--output", longPath, longGiven);
  if (problem.empty() && outGiven && longGiven) problem = "-o is given twice";
  // From here on outGiven and outPath stand for either spelling.
  if (problem.empty() && longGiven) std::tie(outGiven, outPath) = std::pair{true, longPath};
  // This has to pass before rest[1] and rest[2] are read; the problem.empty() tests guard those
  // reads. Only a leading "--" makes an unknown option, so "-9999" gets through as OLD.
  if (problem.empty()) problem = onlyArguments(rest, 3, "expected GRID, OLD and NEW");
  if (problem.empty()) problem = numberArgument("OLD", rest[1], oldValue);
  if (problem.empty()) problem = numberArgument("NEW", rest[2], newValue);
  // An empty outPath is refused only when it was given; otherwise it just means that no output was
  // named.
  if (problem.empty() && (rest[0].empty() || (outGiven && outPath.empty()))) problem = "GRID and OUT must not be empty";
  if (!problem.empty()) return usage(self, problem);
  // Without an output option the result is saved over GRID itself.
  if (!outGiven) outPath = rest[0];

  gv::platform::Variant oldV = gv::platform::Variant::fromDouble(oldValue);
  gv::platform::Variant newV = gv::platform::Variant::fromDouble(newValue);
  return changeAndSave(rest[0], outPath, progressLines, "GridReplace",
                       [&](IgvGeneric* generic, IgvGrid** grid, IgvCallback* callback, VARIANT_BOOL* ok) {
                         generic->GridReplace(grid, *oldV.get(), *newV.get(), callback, ok);
                       });
}

int runFill(const Args& args) {
  const Command& self = commandNamed("fill");
  Args rest = args;
  const bool progressLines = takeFlag(rest, "--progress");
  std::string problem = onlyArguments(rest, 2, "expected GRID and OUT");
  if (problem.empty()) problem = noneEmpty(rest, "GRID and OUT");
  if (!problem.empty()) return usage(self, problem);

  // The text names the member the lambda calls, for the error report, so the two have to change
  // together.
  return changeAndSave(rest[0], rest[1], progressLines, "GridInterpolateNoData",
                       [](IgvGeneric* generic, IgvGrid** grid, IgvCallback* callback, VARIANT_BOOL* ok) {
                         generic->GridInterpolateNoData(grid, callback, ok);
                       });
}

}  // namespace gv::cli
