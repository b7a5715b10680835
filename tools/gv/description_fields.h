// The attribute fields `gv info` shows for a dBase table and for a
// shapefile's table, alike: one "fields" item, a JSON list of {name, type,
// width, precision} or the count and one line per field.
#pragma once

#include <vector>

#include "description.h"
#include "gv/platform/com.h"
#include "gv/typelib/gvtable.h"

namespace gv::cli {

// "string", "integer", "double"; "unknown" for anything else.
const char* fieldTypeName(gvFieldType type);

void addFields(Description& d, const std::vector<gv::platform::ComPtr<IgvField>>& fields);

// The count fields of owner (a table or a shapefile, by get_Field) as the
// "fields" item; false, with d unchanged, when owner gave no field.
template <class Owner>
bool addFieldsOf(Description& d, Owner* owner, LONG count) {
  std::vector<gv::platform::ComPtr<IgvField>> fields;
  for (LONG i = 0; i < count; ++i) {
    gv::platform::ComPtr<IgvField> field;
    owner->get_Field(i, field.put());
    if (!field) return false;
    fields.push_back(std::move(field));
  }
  addFields(d, fields);
  return true;
}

}  // namespace gv::cli
