// gv clip and gv measure: polygon clipping and the planar measures of the
// analysis library over shapefiles, driven as a script drives them.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "argument_checks.h"
#include "cli.h"
#include "number_options.h"
#include "object_client.h"
#include "shapefile_client.h"
#include "shapefile_replace.h"
#include "gv/platform/com.h"
#include "gv/platform/scratch_directory.h"
#include "gv/platform/variant.h"
#include "gv/typelib/error_codes.h"
#include "gv/typelib/gvanalysis.h"

namespace gv::cli {
namespace {

using gv::platform::Bstr;
using gv::platform::ComPtr;

// The libraries these commands depend on, passed to createOrFail along with each object's name.
constexpr const char* kLibraries = "libgvanalysis.so, libgvfeature.so and libgvtable.so";

// The inputs are refused as every subcommand refuses them (a missing file,
// a device) before the shapefile reads them.
ComPtr<IgvShapefile> openInput(const std::string& path, Reporter& reporter) {
  // A null result means failure, and openShapefile is not called for a path that checkInput
  // refuses.
  return checkInput(path) == kExitOk ? openShapefile(path, reporter) : nullptr;
}

// Writes one polygon shape as OUT (.shp, .shx, .dbf with an integer field
// "ID" = 0): built in a scratch directory, then the three files replace
// their targets as one set.
int writeShape(IgvShape* shape, const std::string& outPath, Reporter& reporter) {
  // The directory is made with outPath as its starting point; an empty path() means that it could
  // not be created. OUT itself is not touched until the last step, so a failure before that leaves
  // an existing shapefile as it was.
  gv::platform::ScratchDirectory scratch(outPath);
  if (scratch.path().empty()) return failWithTableCode(gv::typelib::kCouldntCreateFile);
  const std::string scratchShp = scratch.file("out.shp");
  ComPtr<IgvShapefile> file = createOrFail<IgvShapefile>("Gvfeature.gvShapefile", kLibraries);
  ComPtr<IgvField> field = createOrFail<IgvField>("Gvtable.gvField", kLibraries);
  if (!file || !field) return kExitFailure;
  Bstr name(scratchShp), fieldName(u"ID");
  VARIANT_BOOL ok = 0;
  file->CreateNew(name.get(), gvSHP_POLYGON, &ok);
  if (!ok) return failFromObject(file.get(), "creating the shapefile");
  field->put_Name(fieldName.get());
  field->put_Type(gvINTEGER);
  field->put_Width(10);
  LONG fieldIndex = 0, shapeIndex = 0;
  // The field has to exist before EditCellValue below can fill it: that call addresses field 0 of
  // shape 0, the first of each.
  file->EditInsertField(field.get(), &fieldIndex, &reporter, &ok);
  file->EditInsertShape(shape, &shapeIndex, &ok);
  if (!ok) return failFromObject(file.get(), "inserting the shape");
  gv::platform::Variant zero = gv::platform::Variant::fromLong(0);
  file->EditCellValue(0, 0, *zero.get(), &ok);
  file->StopEditingShapes(-1, &reporter, &ok);
  // Ending the shape edit can leave the table in edit mode, so it is asked and ended separately.
  // This is done after a successful first step alone, which keeps ok at the failure that came
  // first.
  if (ok) {
    VARIANT_BOOL editingTable = 0;
    file->get_EditingTable(&editingTable);
    if (editingTable) file->StopEditingTable(-1, &reporter, &ok);
  }
  reporter.finishBar();
  if (!ok) return failFromObject(file.get(), "writing the shapefile");
  // The files are closed before they are moved, so that nothing still held by the object is
  // missing from them.
  file->Close(&ok);
  return replaceShapefileFiles(scratchShp, outPath);
}

// Returns null after printing the reason. The index must not be negative, which runClip ensures
// when it reads the option; the upper end is tested here. With 3 shapes, 2 is the last valid index
// and 3 is refused.
ComPtr<IgvShape> shapeOf(IgvShapefile* file, long index, const std::string& path) {
  LONG count = 0;
  file->get_NumShapes(&count);
  if (index >= count) {
    failWithTableCode(gv::typelib::kIndexOutOfBounds, path + " has " + std::to_string(count) + " shapes");
    return nullptr;
  }
  ComPtr<IgvShape> shape;
  file->get_Shape(static_cast<LONG>(index), shape.put());
  if (!shape) failFromObject(file, "reading the shape");
  return shape;
}

// to_chars writes the shortest text that reads back as the same double and ignores the locale, so
// the decimal sign is a point: 0.1 stays "0.1". The text is not null-terminated, hence the string
// built from both ends.
std::string number(double value) {
  char text[64];
  auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  return ec == std::errc() ? std::string(text, end) : std::string("null");
}

}  // namespace

int runClip(const Args& args) {
  const Command& self = commandNamed("clip");
  Args rest = args;
  const bool progressLines = takeFlag(rest, "--progress");
  long indexA = 0, indexB = 0;
  std::string problem;
  // Both options follow the same rules, so one loop reads them through a pointer to their
  // variable. An option not given leaves its index at 0, the first shape. After a problem the
  // second round does nothing.
  for (auto [name, index] : {std::pair{"--index-a", &indexA}, std::pair{"--index-b", &indexB}}) {
    std::string value;
    bool given = false;
    if (problem.empty()) problem = takeValueOption(rest, name, value, given);
    if (problem.empty() && given && !wholeFromText(value, 0, std::numeric_limits<LONG>::max(), *index))
      problem = std::string(name) + " needs a shape index, not '" + value + "'";
  }
  // The operation is still the first of the four arguments here, so the paths are rest[1] to
  // rest[3].
  if (problem.empty()) problem = onlyArguments(rest, 4, "expected OPERATION, A.shp, B.shp and OUT.shp");
  if (!problem.empty()) return usage(self, problem);
  gvPolygonOperation op = gvPOP_UNION;
  if (rest[0] == "union") op = gvPOP_UNION;
  else if (rest[0] == "intersection") op = gvPOP_INTERSECTION;
  else if (rest[0] == "difference") op = gvPOP_DIFFERENCE;
  else if (rest[0] == "xor") op = gvPOP_EXCLUSIVEOR;
  else return usage(self, notAChoice("OPERATION", "union, intersection, difference or xor", rest[0]));
  // The operation has already matched one of the names, so an empty argument found here is one of
  // the paths.
  if (std::string empty = noneEmpty(rest, "A.shp, B.shp and OUT.shp"); !empty.empty()) return usage(self, empty);

  Reporter reporter(progressLines);
  ComPtr<IgvShapefile> a = openInput(rest[1], reporter);
  if (!a) return kExitFailure;
  ComPtr<IgvShapefile> b = openInput(rest[2], reporter);
  if (!b) return kExitFailure;
  ComPtr<IgvShape> subject = shapeOf(a.get(), indexA, rest[1]);
  if (!subject) return kExitFailure;
  ComPtr<IgvShape> clipShape = shapeOf(b.get(), indexB, rest[2]);
  if (!clipShape) return kExitFailure;
  ComPtr<IgvGeneric> generic = createOrFail<IgvGeneric>("Gvanalysis.gvGeneric", kLibraries);
  if (!generic) return kExitFailure;
  ComPtr<IgvShape> result;
  // A's polygon goes in first and B's second. The order matters for difference, where swapping
  // them gives another result.
  generic->ClipPolygon(op, subject.get(), clipShape.get(), result.put());
  if (!result) return failFromObject(generic.get(), "ClipPolygon");
  return writeShape(result.get(), rest[3], reporter);
}

int runMeasure(const Args& args) {
  const Command& self = commandNamed("measure");
  Args rest = args;
  const bool json = takeFlag(rest, "--json");
  if (std::string problem = onlyArguments(rest, 1, "expected FILE.shp"); !problem.empty()) return usage(self, problem);
  if (rest[0].empty()) return usage(self, "FILE.shp must not be empty");

  Reporter reporter(false);
  ComPtr<IgvShapefile> file = openInput(rest[0], reporter);
  if (!file) return kExitFailure;
  ComPtr<IgvGeneric> generic = createOrFail<IgvGeneric>("Gvanalysis.gvGeneric", kLibraries);
  if (!generic) return kExitFailure;
  LONG count = 0;
  file->get_NumShapes(&count);
  // The whole output is gathered in one string and written at the end. If a shape cannot be read
  // halfway, the function returns with nothing printed instead of a broken table or an unclosed
  // JSON array.
  std::string out = json ? "[" : "index\tlength\tperimeter\tarea\n";
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IgvShape> shape;
    file->get_Shape(i, shape.put());
    if (!shape) return failFromObject(file.get(), "reading a shape");
    gvShpfileType type = gvSHP_NULLSHAPE;
    shape->get_ShapeType(&type);
    // The plain, Z and M forms of a type are measured alike. A shape that is neither line nor
    // polygon, such as a point, still gets its row, with all three measures marked as absent.
    const bool line = type == gvSHP_POLYLINE || type == gvSHP_POLYLINEZ || type == gvSHP_POLYLINEM;
    const bool polygon = type == gvSHP_POLYGON || type == gvSHP_POLYGONZ || type == gvSHP_POLYGONM;
    // The placeholder has to fit the output form: null is a JSON value, while a dash keeps the
    // column filled in the table.
    const std::string none = json ? "null" : "-";
    std::string length = none, perimeter = none, area = none;
    double v = 0;
    if (line) {
      generic->get_Length(shape.get(), &v);
      length = number(v);
    }
    if (polygon) {
      generic->get_Perimeter(shape.get(), &v);
      perimeter = number(v);
      generic->get_Area(shape.get(), &v);
      area = number(v);
    }
    if (json) {
      // A square with sides of 10 at index 0 gives
      // {"index":0,"length":null,"perimeter":40,"area":100}; from index 1 on a comma goes in
      // front. The measures are inserted without quotes because they are already number text or
      // null.
      out += std::string(i ? "," : "") + "{\"index\":" + std::to_string(i) + ",\"length\":" + length +
             ",\"perimeter\":" + perimeter + ",\"area\":" + area + "}";
    } else {
      out += std::to_string(i) + "\t" + length + "\t" + perimeter + "\t" + area + "\n";
    }
  }
  if (json) out += "]\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  return kExitOk;  // main fails when the output could not be written
}

}  // namespace gv::cli
