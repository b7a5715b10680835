// gv network build|check|info: stream networks through gvShpNetwork.
//   build IN.shp OUT.shp --outlet INDEX [--final-point first|last]
//         [--tolerance T] [--ambiguity first|straight|longest] [--json]
//   check NET.shp
//   info NET.shp [--json]
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "argument_checks.h"
#include "cli.h"
#include "number_options.h"
#include "object_client.h"
#include "gv/platform/bstr.h"
#include "gv/typelib/gvanalysis.h"
#include "gv/typelib/gvraster.h"
#include "grid_client.h"
#include "shapefile_client.h"
#include "shapefile_replace.h"

namespace gv::cli {

using gv::platform::Bstr;
using gv::platform::ComPtr;

namespace {

// The choice among equally distant parents by its name on the command line.
bool ambiguityRule(const std::string& name, gvAmbiguityResolution& rule) {
  // The match is exact and case-sensitive, so "First" is not found.
  static const struct {
    const char* name;
    gvAmbiguityResolution rule;
  } kRules[] = {{"first", gvNO_RESOLUTION}, {"straight", gvZ}, {"longest", gvDISTANCE_TO_OUTLET}};
  for (const auto& entry : kRules)
    if (name == entry.name) {
      rule = entry.rule;
      return true;
    }
  // No entry matched: rule keeps the value it came in with, and runBuild turns the false into a
  // usage error that lists the three names.
  return false;
}

// The result can be null, so both callers test it before the first call on the network.
ComPtr<IgvShpNetwork> newNetwork() {
  return createOrFail<IgvShpNetwork>("Gvanalysis.gvShpNetwork", "libgvanalysis.so");
}

// The network's recorded failure as the error line, or 0 when it has none.
int failedNetwork(IgvShpNetwork* network) {
  // kExitOk here means that no error code is recorded, not that the work succeeded. A caller that
  // already knows its call failed must therefore replace kExitOk with an error of its own, as
  // openNetwork, runBuild and runD8 do with fail(5, ...).
  const LONG code = lastErrorCode(network);
  return code == 0 ? kExitOk : failWithObjectText(network, code);
}

// Opens NET.shp as a network; null after printing the error line.
ComPtr<IgvShpNetwork> openNetwork(const std::string& path, Reporter& reporter,
                                  ComPtr<IgvShapefile>& shapefile) {
  // The path is checked before the shapefile object reads it. The opened shapefile goes out
  // through the parameter, so the caller holds a reference to it for as long as it uses the
  // network.
  if (checkInput(path) != kExitOk) return {};
  shapefile = openShapefile(path, reporter);
  if (!shapefile) return {};
  ComPtr<IgvShpNetwork> network = newNetwork();
  if (!network) return {};
  VARIANT_BOOL ok = VARIANT_FALSE;
  network->Open(shapefile.get(), &reporter, &ok);
  // The bar is finished on success and on failure alike, before any error line or result is
  // printed.
  reporter.finishBar();
  if (!ok) {
    // Open can answer false without leaving an error code; the general message makes sure that a
    // null return has an error line in front of it.
    if (failedNetwork(network.get()) == kExitOk) fail(5, "Unrecoverable Error");
    return {};
  }
  return network;
}

// NET.shp, the one argument of check and info, opened as a network.
struct OpenedNetwork {
  // Members are destroyed in reverse order: the network goes first, then the shapefile, and the
  // reporter last. The calls on both objects are given the reporter's address, so keep it declared
  // ahead of them.
  Reporter reporter{false};
  ComPtr<IgvShapefile> shapefile;
  ComPtr<IgvShpNetwork> network;
  LONG size = 0;
};

// Returns the exit status for the caller to pass on unchanged: the usage status for wrong
// arguments, kExitFailure once openNetwork has explained itself. The fields of opened can be
// relied on after kExitOk alone.
int openNetworkArgument(const Command& self, const Args& rest, OpenedNetwork& opened) {
  if (std::string problem = onlyArguments(rest, 1, "expected NET.shp"); !problem.empty()) return usage(self, problem);
  opened.network = openNetwork(rest[0], opened.reporter, opened.shapefile);
  if (!opened.network) return kExitFailure;
  opened.network->get_NetworkSize(&opened.size);
  return kExitOk;
}

// Adds up the straight distances between neighbouring points in x and y; z plays no part. The
// points (0,0), (3,4) and (3,10) give 5 + 6 = 11, and a shape of no points or one point gives 0.
double planarLength(IgvShape* shape) {
  LONG n = 0;
  shape->get_NumPoints(&n);
  double total = 0, px = 0, py = 0;
  for (LONG k = 0; k < n; ++k) {
    ComPtr<IgvPoint> p;
    shape->get_Point(k, p.put());
    double x = 0, y = 0;
    if (p) {
      p->get_X(&x);
      p->get_Y(&y);
    }
    // The first point has no predecessor: it just fills px and py for the next round.
    if (k > 0) total += std::hypot(x - px, y - py);
    px = x;
    py = y;
  }
  return total;
}

int runBuild(const Command& self, Args rest) {
  // rest is this function's own copy. Flags and options are taken out of it first, so that what
  // remains can be checked as exactly the two paths.
  const bool json = takeFlag(rest, "--json");
  std::string outletText, finalText = "first", ambiguityText = "first";
  bool outletGiven = false, finalGiven = false, ambiguityGiven = false, toleranceGiven = false;
  long outlet = 0;
  double tolerance = 0;
  // This is the value of "first", the default text above; the two must be changed together.
  gvAmbiguityResolution rule = gvNO_RESOLUTION;
  // Every later step runs while problem is still empty, so the first mistake found is the one
  // reported and the steps after it leave it alone.
  std::string problem = takeValueOption(rest, "--outlet", outletText, outletGiven);
  if (problem.empty() && !outletGiven) problem = "--outlet INDEX is required";
  // An index beyond a LONG would reach Build cut to another index.
  if (problem.empty() && !wholeFromText(outletText, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max(), outlet))
    problem = "--outlet needs a shape index, not '" + outletText + "'";
  if (problem.empty()) problem = takeValueOption(rest, "--final-point", finalText, finalGiven);
  if (problem.empty() && finalText != "first" && finalText != "last") problem = notAChoice("--final-point", "first or last", finalText);
  if (problem.empty()) problem = takeNumberOptions(rest, {{"--tolerance", &toleranceGiven, &tolerance}});
  // An absent --tolerance stays 0 and passes.
  if (problem.empty() && tolerance < 0) problem = "--tolerance needs a number of 0 or more";
  if (problem.empty()) problem = takeValueOption(rest, "--ambiguity", ambiguityText, ambiguityGiven);
  if (problem.empty() && !ambiguityRule(ambiguityText, rule)) problem = notAChoice("--ambiguity", "first, straight or longest", ambiguityText);
  if (problem.empty()) problem = onlyArguments(rest, 2, "expected IN.shp and OUT.shp");
  if (problem.empty()) problem = noneEmpty(rest, "IN.shp and OUT.shp");
  if (!problem.empty()) return usage(self, problem);
  if (checkInput(rest[0]) != kExitOk) return kExitFailure;

  Reporter reporter(false);
  ComPtr<IgvShapefile> input = openShapefile(rest[0], reporter);
  if (!input) return kExitFailure;
  long finalPoint = 0;
  // Build takes the end of the outlet shape as a point index. "first" is 0; "last" needs the
  // shape's point count, so 5 points give 4. If the input has no shape at outlet, n stays 0 and -1
  // goes to Build.
  if (finalText == "last") {
    ComPtr<IgvShape> shape;
    input->get_Shape(outlet, shape.put());
    LONG n = 0;
    if (shape) shape->get_NumPoints(&n);
    finalPoint = n - 1;
  }
  ComPtr<IgvShpNetwork> network = newNetwork();
  if (!network) return kExitFailure;
  LONG ambiguous = 0;
  // Build's outcome is judged below by whether the network can hand over a shapefile. ambiguous
  // receives the count that bounds the later loop over get_AmbigShapeIndex.
  network->Build(input.get(), outlet, finalPoint, tolerance, rule, &reporter, &ambiguous);
  reporter.finishBar();
  ComPtr<IgvShapefile> result;
  network->get_Shapefile(result.put());
  if (!result) {
    const int failed = failedNetwork(network.get());
    return failed != kExitOk ? failed : fail(5, "Unrecoverable Error");
  }
  // Saving comes before the summary, so a failed save leaves no output that looks like a finished
  // build.
  if (saveShapefileOver(result.get(), rest[1], reporter) != kExitOk) return kExitFailure;

  LONG size = 0;
  network->get_NetworkSize(&size);
  std::vector<long> indices;
  // The indices are collected once, and both output forms print the same list.
  for (LONG i = 0; i < ambiguous; ++i) {
    LONG index = -1;
    network->get_AmbigShapeIndex(i, &index);
    indices.push_back(index);
  }
  if (json) {
    std::printf("{\"size\":%ld,\"ambiguous\":[", static_cast<long>(size));
    // The comma goes in front of every index but the first: 3 and 7 print as [3,7], and no
    // ambiguous shape prints as [].
    for (std::size_t i = 0; i < indices.size(); ++i) std::printf(i ? ",%ld" : "%ld", indices[i]);
    std::printf("]}\n");
  } else {
    std::printf("network size: %ld\nambiguous shapes:", static_cast<long>(size));
    for (long index : indices) std::printf(" %ld", index);
    std::printf("\n");
  }
  return kExitOk;
}

// Opening the file as a network is the whole check. A file that Open refuses has its error printed
// by openNetwork, and the ok line is reached after a successful open alone.
int runCheck(const Command& self, Args rest) {
  OpenedNetwork opened;
  if (const int status = openNetworkArgument(self, rest, opened); status != kExitOk) return status;
  std::printf("ok: %ld segments drain to the outlet\n", static_cast<long>(opened.size));
  return kExitOk;
}

int runInfo(const Command& self, Args rest) {
  const bool json = takeFlag(rest, "--json");
  OpenedNetwork opened;
  if (const int status = openNetworkArgument(self, rest, opened); status != kExitOk) return status;
  IgvShpNetwork* network = opened.network.get();
  const LONG size = opened.size;
  double total = 0, maxDistance = 0;
  long headwaters = 0;
  for (LONG i = 0; i < size; ++i) {
    VARIANT_BOOL ok = VARIANT_FALSE;
    // MoveTo chooses the segment that the calls below read, so it has to come first in each round.
    network->MoveTo(i, &ok);
    ComPtr<IgvShape> shape;
    network->get_CurrentShape(shape.put());
    const double length = shape ? planarLength(shape.get()) : 0;
    double start = 0;
    // The distance is asked at point 0, which is taken as the downstream end; adding the segment's
    // length gives the distance from its upper end. A start of 120 and a length of 30 make 150,
    // and the largest such sum is reported.
    network->get_DistanceToOutlet(0, &start);
    LONG ups = 0;
    network->get_NumDirectUps(&ups);
    total += length;
    if (start + length > maxDistance) maxDistance = start + length;
    // A segment that nothing flows into directly counts as a headwater.
    if (ups == 0) ++headwaters;
  }
  // Seventeen significant digits let a program read back the exact double from the JSON; the plain
  // text is cut to ten for people.
  if (json)
    std::printf("{\"size\":%ld,\"totalLength\":%.17g,\"maxDistance\":%.17g,\"headwaters\":%ld}\n",
                static_cast<long>(size), total, maxDistance, headwaters);
  else
    std::printf("network size: %ld\ntotal length: %.10g\nlongest distance to the outlet: %.10g\n"
                "headwater segments: %ld\n",
                static_cast<long>(size), total, maxDistance, headwaters);
  return kExitOk;
}

}  // namespace

// The first argument picks the action and the others are copied without it. The test for an empty
// list must stay ahead of the copy, since begin() + 1 is not valid on an empty vector.
int runNetwork(const Args& args) {
  const Command& self = commandNamed("network");
  if (args.empty()) return usage(self, "expected build, check or info");
  const Args rest(args.begin() + 1, args.end());
  if (args[0] == "build") return runBuild(self, rest);
  if (args[0] == "check") return runCheck(self, rest);
  if (args[0] == "info") return runInfo(self, rest);
  return usage(self, notAChoice("the network command", "build, check or info", args[0]));
}

// gv d8 NET.shp OUT_GRID [--cellsize C | --like GRID]: the network burnt
// into a grid of D8 flow directions, saved by OUT_GRID's extension.
int runD8(const Args& args) {
  const Command& self = commandNamed("d8");
  Args rest = args;
  std::string likeText;
  bool haveCell = false, haveLike = false;
  // This size holds when neither --cellsize nor --like is given. It also passes the test for a
  // positive number below.
  double cellsize = 30.0;
  std::string problem = takeNumberOptions(rest, {{"--cellsize", &haveCell, &cellsize}});
  if (problem.empty()) problem = takeValueOption(rest, "--like", likeText, haveLike);
  if (problem.empty() && haveCell && haveLike) problem = "--cellsize and --like exclude each other";
  if (problem.empty() && cellsize <= 0) problem = "--cellsize needs a number greater than 0";
  if (problem.empty()) problem = onlyArguments(rest, 2, "expected NET.shp and OUT_GRID");
  if (problem.empty()) problem = noneEmpty(rest, "NET.shp and OUT_GRID");
  if (!problem.empty()) return usage(self, problem);
  Reporter reporter(false);
  ComPtr<IgvShapefile> shapefile;
  ComPtr<IgvShpNetwork> network = openNetwork(rest[0], reporter, shapefile);
  if (!network) return kExitFailure;
  ComPtr<IgvHeader> header;
  ComPtr<IgvGrid> like;
  // The grid's extent and cells come either from the header of the --like grid or from cellsize.
  // Without --like the header stays null and the flag passed to RasterizeD8 is VARIANT_TRUE; with
  // it the flag is VARIANT_FALSE.
  if (haveLike) {
    if (!(like = openGridOrFail(likeText, reporter))) return kExitFailure;
    like->get_Header(header.put());
  }
  ComPtr<IgvGrid> grid;
  network->RasterizeD8(haveLike ? VARIANT_FALSE : VARIANT_TRUE, header.get(), cellsize, &reporter,
                       grid.put());
  reporter.finishBar();
  // A null grid is the sign of failure; the network, not the grid, holds the reason.
  if (!grid) {
    const int failed = failedNetwork(network.get());
    return failed != kExitOk ? failed : fail(5, "Unrecoverable Error");
  }
  Bstr outName(rest[1]);
  VARIANT_BOOL saved = VARIANT_FALSE;
  grid->Save(outName.get(), gvUseExtension, &reporter, &saved);
  reporter.finishBar();
  // From here on the grid is the object that did the work, so the error is read from it and no
  // longer from the network.
  return saved ? kExitOk : failWithObjectText(grid.get(), lastErrorCode(grid.get()));
}

}  // namespace gv::cli
