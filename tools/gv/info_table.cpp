// gv info for dBase tables: opens the table through a gvTable and describes
// its fields (name, type, width, precision) and its row count.
#include <strings.h>

#include <cstdio>
#include <string>

#include "description.h"
#include "file_kinds.h"
#include "object_client.h"
#include "gv/platform/com.h"
#include "gv/typelib/gvtable.h"

namespace gv::cli {

using gv::platform::Bstr;
using gv::platform::ComPtr;

namespace {

constexpr const char* kTableProgId = "Gvtable.gvTable";

const char* typeName(gvFieldType type) {
  switch (type) {
    case gvSTRING: return "string";
    case gvINTEGER: return "integer";
    case gvDOUBLE: return "double";
    default: return "unknown";
  }
}

int failFrom(IgvTable* table) { return failFromObject(table, "the table operation"); }

}  // namespace

bool claimsTable(const std::string& path) {
  return path.size() > 4 && strcasecmp(path.c_str() + path.size() - 4, ".dbf") == 0;
}

int describeTable(const std::string& path, bool json, bool progressLines) {
  ComPtr<IgvTable> table = createOrFail<IgvTable>(kTableProgId, "libgvtable.so");
  if (!table) return kExitFailure;
  Reporter reporter(progressLines);
  VARIANT_BOOL opened = 0;
  table->Open(Bstr(path).get(), &reporter, &opened);
  reporter.finishBar();
  if (!opened) return failFrom(table.get());

  LONG rows = 0, fields = 0;
  table->get_NumRows(&rows);
  table->get_NumFields(&fields);
  std::string list = "[", lines;
  for (LONG i = 0; i < fields; ++i) {
    ComPtr<IgvField> field;
    table->get_Field(i, field.put());
    if (!field) return failFrom(table.get());
    Bstr name;
    LONG width = 0, precision = 0;
    gvFieldType type = gvSTRING;
    field->get_Name(name.out());
    field->get_Width(&width);
    field->get_Precision(&precision);
    field->get_Type(&type);
    list += std::string(i ? ", " : "") + "{\"name\": " + jsonString(name.utf8()) + ", \"type\": \"" + typeName(type) +
            "\", \"width\": " + shortest(static_cast<long>(width)) +
            ", \"precision\": " + shortest(static_cast<long>(precision)) + "}";
    char line[160];
    std::snprintf(line, sizeof line, "\n  %-11s %-8s width %3ld  precision %ld", name.utf8().c_str(), typeName(type),
                  static_cast<long>(width), static_cast<long>(precision));
    lines += line;
  }
  list += "]";

  Description d;
  d.string("kind", "kind", "table");
  d.number("rows", "rows", shortest(static_cast<long>(rows)), shortest(static_cast<long>(rows)));
  d.number("fields", "fields", list, shortest(static_cast<long>(fields)) + lines);
  d.print(json);

  VARIANT_BOOL closed = 0;
  table->Close(&closed);
  return kExitOk;
}

}  // namespace gv::cli
