/*
 * Turns a list of field objects into a single description item, building the JSON list and the
 * aligned text lines in one pass so both forms show the same fields in the same order.
 */
#include "description_fields.h"

#include <cstdio>
#include <string>

#include "gv/platform/bstr.h"

namespace gv::cli {

const char* fieldTypeName(gvFieldType type) {
  switch (type) {
    case gvSTRING: return "string";
    case gvINTEGER: return "integer";
    case gvDOUBLE: return "double";
  }
  return "unknown";
}

void addFields(Description& d, const std::vector<gv::platform::ComPtr<IgvField>>& fields) {
  std::string list = "[", lines;
  for (const auto& field : fields) {
    gv::platform::Bstr name;
    LONG width = 0, precision = 0;
    gvFieldType type = gvSTRING;
    field->get_Name(name.out());
    field->get_Width(&width);
    field->get_Precision(&precision);
    field->get_Type(&type);
    // The list starts as "[", so a length above 1 means a field is already there and a comma is
    // due.
    list += std::string(list.size() > 1 ? ", " : "") + "{\"name\": " + jsonString(name.utf8()) + ", \"type\": \"" +
            fieldTypeName(type) + "\", \"width\": " + shortest(static_cast<long>(width)) +
            ", \"precision\": " + shortest(static_cast<long>(precision)) + "}";
    char line[160];
    // Output beyond 159 characters is cut, which affects a very long name in the text form only.
    std::snprintf(line, sizeof line, "\n  %-11s %-8s width %3ld  precision %ld", name.utf8().c_str(),
                  fieldTypeName(type), static_cast<long>(width), static_cast<long>(precision));
    lines += line;
  }
  list += "]";
  d.number("fields", "fields", list, shortest(static_cast<long>(fields.size())) + lines);
}

}  // namespace gv::cli
