// gv render DEM OUT [options]: colours (and by default hillshades) a grid
// into an image, as a script would do it: open the grid, fill a colour
// scheme with SetDefaults from the grid's Minimum and Maximum and a preset,
// apply the options to every break and to the lighting, GridToImage, and
// save the image by OUT's extension (.bmp, .gif, .ppm) with its world file.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

#include "argument_checks.h"
#include "cli.h"
#include "object_client.h"
#include "grid_client.h"
#include "number_options.h"
#include "gv/platform/variant.h"
#include "gv/typelib/error_codes.h"
#include "gv/typelib/gvanalysis.h"

namespace gv::cli {
namespace {

using gv::platform::Bstr;
using gv::platform::ComPtr;

// The cast to unsigned char is required: std::tolower is undefined for negative values, which a
// plain char outside ASCII can have.
std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The name of each preset, by value.
constexpr const char* kPresetNames[] = {"fallleaves", "summermountains", "desert",   "glaciers",
                                        "meadow",     "valleyfires",     "deadsea",  "highway1"};

// "7", "gvHighway1", "highway1", "HIGHWAY1".
bool presetFromText(const std::string& text, gvPredefinedColors& out) {
  // A single digit from 0 to 7 is the preset's value itself. "8" or "10" goes on to the name
  // search and is not found there.
  if (text.size() == 1 && text[0] >= '0' && text[0] <= '7') {
    out = static_cast<gvPredefinedColors>(text[0] - '0');
    return true;
  }
  // "gvHighway1" becomes "gvhighway1", loses its prefix and matches "highway1" at index 7.
  std::string name = lower(text);
  if (name.rfind("gv", 0) == 0) name = name.substr(2);
  // The position in kPresetNames is the enum value, so the order of the table is part of its
  // meaning. The bound 8 must equal its number of entries.
  for (int i = 0; i < 8; ++i) {
    if (name == kPresetNames[i]) {
      out = static_cast<gvPredefinedColors>(i);
      return true;
    }
  }
  // out is untouched when the name is unknown, as in the other readers below.
  return false;
}

bool coloringFromText(const std::string& text, gvColoringType& out) {
  const std::string name = lower(text);
  if (name == "hillshade") out = gvHillshade;
  else if (name == "gradient") out = gvGradient;
  else if (name == "random") out = gvRandom;
  else return false;
  return true;
}

bool modelFromText(const std::string& text, gvGradientModel& out) {
  const std::string name = lower(text);
  if (name == "linear") out = gvLinear;
  else if (name == "log") out = gvLog;
  else if (name == "exponential") out = gvExponential;
  else return false;
  return true;
}

// RRGGBB with an optional leading '#', as an OLE_COLOR (0x00BBGGRR).
bool colourFromText(std::string text, OLE_COLOR& out) {
  if (!text.empty() && text[0] == '#') text = text.substr(1);
  if (text.size() != 6) return false;
  // Each character is tested because strtoul alone would accept a sign, leading blanks or a "0x"
  // prefix within the six characters.
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  // The byte order is reversed on the way: "#FF8000" splits into red FF, green 80 and blue 00, and
  // is put together as 0x000080FF.
  const unsigned long rgb = std::strtoul(text.c_str(), nullptr, 16);
  const OLE_COLOR red = (rgb >> 16) & 0xFF, green = (rgb >> 8) & 0xFF, blue = rgb & 0xFF;
  out = blue << 16 | green << 8 | red;
  return true;
}

// A grid's Minimum or Maximum as a double; 0 for one that is no number.
double numberOf(const VARIANT& v) {
  // The grid may hand over its extremes in different numeric types; the conversion to VT_R8 brings
  // them all to a double.
  gv::platform::Variant number;
  return SUCCEEDED(VariantChangeType(number.get(), &v, 0, VT_R8)) ? number.get()->dblVal : 0.0;
}

template <class I>
ComPtr<I> create(const char* progId) {
  return createOrFail<I>(progId, "libgvanalysis.so and libgvpicture.so");
}

// A value beside a "Given" flag counts only when the flag is true; otherwise the scheme's own
// setting stays. preset, worldFile and progressLines have no flag, because their defaults are used
// as they are.
struct Options {
  gvPredefinedColors preset = gvSummerMountains;
  bool coloringGiven = false, modelGiven = false;
  gvColoringType coloring = gvHillshade;
  gvGradientModel model = gvLinear;
  bool azimuthGiven = false, elevationGiven = false, ambientGiven = false, lightGiven = false;
  double azimuth = 0, elevation = 0, ambient = 0, light = 0;
  bool noDataGiven = false;
  OLE_COLOR noData = 0;
  bool worldFile = true;
  bool progressLines = false;
};

// The colour scheme the options ask for; null after printing why.
ComPtr<IgvColorInfo> makeScheme(IgvGrid* grid, const Options& o) {
  ComPtr<IgvColorInfo> scheme = create<IgvColorInfo>("Gvanalysis.gvColorInfo");
  if (!scheme) return nullptr;
  gv::platform::Variant minimum, maximum;
  grid->get_Minimum(minimum.get());
  grid->get_Maximum(maximum.get());
  // The defaults go in first because they set up the breaks and lighting that the options below
  // adjust. Called later, SetDefaults could replace those adjustments.
  scheme->SetDefaults(numberOf(*minimum.get()), numberOf(*maximum.get()), o.preset);

  LONG breaks = 0;
  scheme->get_NumBreaks(&breaks);
  // The options name one colouring and one model, so each break that can be fetched gets the same.
  for (LONG i = 0; i < breaks; ++i) {
    ComPtr<IgvBreakInfo> brk;
    scheme->get_Break(i, brk.put());
    if (!brk) continue;
    if (o.coloringGiven) brk->put_ColoringType(o.coloring);
    if (o.modelGiven) brk->put_GradientModel(o.model);
  }
  // SetLightSource takes both angles at once. The one not given is read back from the scheme, so
  // --azimuth 90 alone turns the light and keeps its elevation.
  if (o.azimuthGiven || o.elevationGiven) {
    double azimuth = o.azimuth, elevation = o.elevation;
    if (!o.azimuthGiven) scheme->get_LightSourceAzimuth(&azimuth);
    if (!o.elevationGiven) scheme->get_LightSourceElevation(&elevation);
    scheme->SetLightSource(azimuth, elevation);
  }
  if (o.ambientGiven) scheme->put_AmbientIntensity(o.ambient);
  if (o.lightGiven) scheme->put_LightSourceIntensity(o.light);
  if (o.noDataGiven) scheme->put_NoDataColor(o.noData);
  // The calls above are not tested one by one; the error code the scheme holds at this point
  // decides whether it can be used. The message is printed here, so runRender just returns on
  // null.
  if (const LONG code = lastErrorCode(scheme.get()); code != 0) {
    failWithObjectText(scheme.get(), code);
    return nullptr;
  }
  return scheme;
}

}  // namespace

int runRender(const Args& args) {
  const Command& self = commandNamed("render");
  Args rest = args;
  Options o;
  o.worldFile = !takeFlag(rest, "--no-world-file");
  o.progressLines = takeFlag(rest, "--progress");

  // Each option that names a choice: its name and how its text is read.
  std::string value;
  bool given = false;
  // Returns true when the option was present and nothing has gone wrong so far. value and given
  // are shared by all the calls, so each text has to be read before option is called for the next
  // name. Once problem is set, later calls do nothing and return false.
  const auto option = [&](const char* name, std::string& problem) {
    if (problem.empty()) problem = takeValueOption(rest, name, value, given);
    return problem.empty() && given;
  };
  std::string problem;
  if (option("--preset", problem) && !presetFromText(value, o.preset))
    problem = notAChoice("--preset", "0 to 7 or a name such as summermountains", value);
  // The assignment inside the condition is intended: it records that the option was given, which
  // makeScheme later needs, and the same result decides whether the text is read.
  if ((o.coloringGiven = option("--coloring", problem)) && !coloringFromText(value, o.coloring))
    problem = notAChoice("--coloring", "hillshade, gradient or random", value);
  if ((o.modelGiven = option("--model", problem)) && !modelFromText(value, o.model))
    problem = notAChoice("--model", "linear, log or exponential", value);
  if ((o.noDataGiven = option("--nodata-color", problem)) && !colourFromText(value, o.noData))
    problem = "--nodata-color needs six hex digits RRGGBB, not '" + value + "'";
  if (problem.empty())
    problem = takeNumberOptions(rest, {{"--azimuth", &o.azimuthGiven, &o.azimuth},
                                       {"--elevation", &o.elevationGiven, &o.elevation},
                                       {"--ambient", &o.ambientGiven, &o.ambient},
                                       {"--light", &o.lightGiven, &o.light}});
  if (problem.empty()) problem = onlyArguments(rest, 2, "expected DEM and OUT");
  if (problem.empty()) problem = noneEmpty(rest, "DEM and OUT");
  if (!problem.empty()) return usage(self, problem);
  // These references point into rest, which must not be changed from here on.
  const std::string& demPath = rest[0];
  const std::string& outPath = rest[1];

  Reporter reporter(o.progressLines);
  ComPtr<IgvGrid> grid = openGridOrFail(demPath, reporter);
  if (!grid) return kExitFailure;

  // The scheme needs the open grid for its minimum and maximum, so it is made before the grid is
  // closed below.
  ComPtr<IgvColorInfo> scheme = makeScheme(grid.get(), o);
  if (!scheme) return kExitFailure;
  ComPtr<IgvConversion> conversion = create<IgvConversion>("Gvanalysis.gvConversion");
  if (!conversion) return kExitFailure;
  ComPtr<IgvImage> image;
  conversion->GridToImage(grid.get(), scheme.get(), &reporter, image.put());
  // The bar is finished here on failure alone, so that the error starts on a clean line. On
  // success the reporter goes on to Save, and the bar is finished after that.
  if (!image) {
    reporter.finishBar();
    return failFromObject(conversion.get(), "GridToImage");
  }
  VARIANT_BOOL ok = 0;
  // The image is complete, so the grid is no longer needed. ok is reused by Save, and it is Save's
  // answer that is tested.
  grid->Close(&ok);

  Bstr outName(outPath);
  // -1 is the true value of a VARIANT_BOOL, here the request for a world file.
  image->Save(outName.get(), o.worldFile ? -1 : 0, gvUSE_FILE_EXTENSION, &reporter, &ok);
  reporter.finishBar();
  if (!ok) return failFromObject(image.get(), "saving the image");
  return kExitOk;
}

}  // namespace gv::cli
