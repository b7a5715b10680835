// gv info PATH [--json] [--progress]: describes a data file. Each kind of
// file the toolkit reads has one row in kKinds: a test that claims a path by
// its name, and a describer that opens it through the objects of its
// library and prints what it holds. Grids are the first kind; shapefiles,
// tables and images join the table as their libraries grow objects.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "cli.h"
#include "grid_client.h"

namespace gv::cli {
namespace {

using gv::platform::Bstr;
using gv::platform::ComPtr;
using gv::platform::Variant;

// ---- value formatting ----

template <typename V>
std::string shortest(V value) {
  char text[64];
  auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

// A number in its shortest round-trip text, in the precision it has (a
// float cell as a float). JSON has no NaN or infinities: there they become
// the strings "NaN", "Infinity" and "-Infinity", as gdalinfo writes them.
std::string numberText(double value, gvDataType type, bool json) {
  if (!std::isfinite(value)) {
    const char* word = std::isnan(value) ? "NaN" : (value > 0 ? "Infinity" : "-Infinity");
    return json ? std::string("\"") + word + "\"" : word;
  }
  switch (type) {
    case gvFloat: return shortest(static_cast<float>(value));
    case gvShort:
    case gvLong: return shortest(static_cast<long long>(value));
    default: return shortest(value);
  }
}

std::string variantNumber(const VARIANT& v, bool json) {
  switch (v.vt) {
    case VT_I2: return shortest(static_cast<int>(v.iVal));
    case VT_I4: return shortest(static_cast<long>(v.lVal));
    case VT_R4: return numberText(v.fltVal, gvFloat, json);
    case VT_R8: return numberText(v.dblVal, gvDouble, json);
    default: return json ? "null" : "?";
  }
}

std::string jsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);  // UTF-8 passes through
        }
    }
  }
  return out + "\"";
}

// One description: ordered (key, value) pairs, printed as aligned lines or
// as one JSON object. Values are already JSON for the JSON form.
struct Description {
  struct Item {
    std::string key, label, json, text;
  };
  std::vector<Item> items;

  void number(const std::string& key, const std::string& label, const std::string& json, const std::string& text) {
    items.push_back({key, label, json, text});
  }
  void string(const std::string& key, const std::string& label, const std::string& value) {
    items.push_back({key, label, jsonString(value), value});
  }
  void print(bool json) const {
    if (json) {
      std::printf("{");
      for (size_t i = 0; i < items.size(); ++i)
        std::printf("%s\"%s\": %s", i ? ", " : "", items[i].key.c_str(), items[i].json.c_str());
      std::printf("}\n");
      return;
    }
    for (const Item& item : items) std::printf("%-12s %s\n", (item.label + ":").c_str(), item.text.c_str());
  }
};

// ---- grids ----

bool claimsGrid(const std::string& path) { return !gridFormatOfName(path).empty(); }

int describeGrid(const std::string& path, bool json, bool progressLines) {
  ComPtr<IgvGrid> grid = newGrid();
  if (!grid) return kExitFailure;

  Reporter reporter(progressLines);
  Bstr name(path);
  VARIANT_BOOL opened = 0;
  grid->Open(name.get(), gvUnknown, -1, gvUseExtension, &reporter, &opened);
  reporter.finishBar();
  if (!opened) return failFrom(grid.get());

  gvDataType type = gvUnknown;
  grid->get_DataType(&type);
  ComPtr<IgvHeader> header;
  grid->get_Header(header.put());
  if (!header) return failFrom(grid.get());

  LONG cols = 0, rows = 0;
  double dX = 0, dY = 0, xll = 0, yll = 0;
  Variant nodata, minimum, maximum;
  Bstr projection, notes;
  header->get_NumberCols(&cols);
  header->get_NumberRows(&rows);
  header->get_dX(&dX);
  header->get_dY(&dY);
  header->get_XllCenter(&xll);
  header->get_YllCenter(&yll);
  header->get_NodataValue(nodata.get());
  header->get_Projection(projection.out());
  header->get_Notes(notes.out());
  grid->get_Minimum(minimum.get());
  grid->get_Maximum(maximum.get());

  // The header carries no-data as a double; shown in the grid's cell type.
  const double nodataValue = nodata.type() == VT_R8 ? nodata.get()->dblVal : 0.0;

  Description d;
  d.string("kind", "kind", "grid");
  d.string("dataType", "data type", dataTypeName(type));
  d.string("fileType", "file type", gridFormatOfName(path));
  d.number("cols", "columns", shortest(static_cast<long>(cols)), shortest(static_cast<long>(cols)));
  d.number("rows", "rows", shortest(static_cast<long>(rows)), shortest(static_cast<long>(rows)));
  d.number("dX", "dX", numberText(dX, gvDouble, true), numberText(dX, gvDouble, false));
  d.number("dY", "dY", numberText(dY, gvDouble, true), numberText(dY, gvDouble, false));
  d.number("xllCenter", "xllCenter", numberText(xll, gvDouble, true), numberText(xll, gvDouble, false));
  d.number("yllCenter", "yllCenter", numberText(yll, gvDouble, true), numberText(yll, gvDouble, false));
  d.number("nodata", "no-data", numberText(nodataValue, type, true), numberText(nodataValue, type, false));
  d.number("min", "minimum", variantNumber(*minimum.get(), true), variantNumber(*minimum.get(), false));
  d.number("max", "maximum", variantNumber(*maximum.get(), true), variantNumber(*maximum.get(), false));
  d.string("projection", "projection", projection.utf8());
  d.string("notes", "notes", notes.utf8());
  d.print(json);

  VARIANT_BOOL closed = 0;
  grid->Close(&closed);
  return kExitOk;
}

// ---- the kinds of file ----

struct Kind {
  const char* name;
  bool (*claims)(const std::string& path);
  int (*describe)(const std::string& path, bool json, bool progressLines);
};

const Kind kKinds[] = {
    {"grid", &claimsGrid, &describeGrid},
};

}  // namespace

int runInfo(const Args& args) {
  Args rest = args;
  const bool json = takeFlag(rest, "--json");
  const bool progressLines = takeFlag(rest, "--progress");
  const Command& self = commandNamed("info");
  if (rest.size() != 1) return usage(self, rest.empty() ? "no file given" : "expected one file");
  if (rest.front().rfind("--", 0) == 0) return usage(self, "unknown option " + rest.front());
  const std::string& path = rest.front();
  if (!pathExists(path)) return failWithTableCode(kCouldntOpenFile);
  for (const Kind& kind : kKinds)
    if (kind.claims(path)) return kind.describe(path, json, progressLines);
  return failWithTableCode(kUnsupportedFileExtension);
}

}  // namespace gv::cli
