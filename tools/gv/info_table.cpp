// gv info for dBase tables: opens the table through a gvTable and describes
// its fields (name, type, width, precision) and its row count.
#include <strings.h>

#include <string>

#include "description.h"
#include "description_fields.h"
#include "file_kinds.h"
#include "object_client.h"
#include "gv/platform/com.h"
#include "gv/typelib/gvtable.h"

namespace gv::cli {

using gv::platform::Bstr;
using gv::platform::ComPtr;

namespace {

constexpr const char* kTableProgId = "Gvtable.gvTable";

int failFrom(IgvTable* table) { return failFromObject(table, "the table operation"); }

}  // namespace

// The length test keeps the pointer arithmetic within the text and refuses a bare ".dbf": "a.dbf"
// has five characters and passes, ".dbf" has four and does not. Case is ignored.
bool claimsTable(const std::string& path) {
  return path.size() > 4 && strcasecmp(path.c_str() + path.size() - 4, ".dbf") == 0;
}

int describeTable(const std::string& path, bool json, bool progressLines) {
  ComPtr<IgvTable> table = createOrFail<IgvTable>(kTableProgId, "libgvtable.so");
  if (!table) return kExitFailure;
  Reporter reporter(progressLines);
  VARIANT_BOOL opened = 0;
  // The temporary Bstr lives until the end of this statement, so the name stays valid for the
  // whole call to Open.
  table->Open(Bstr(path).get(), &reporter, &opened);
  reporter.finishBar();
  if (!opened) return failFrom(table.get());

  LONG rows = 0, fields = 0;
  table->get_NumRows(&rows);
  table->get_NumFields(&fields);
  Description d;
  d.string("kind", "kind", "table");
  d.number("rows", "rows", shortest(static_cast<long>(rows)), shortest(static_cast<long>(rows)));
  // The field count read above sets how many fields are asked for. If adding them fails, the
  // function returns before print, and the row count is not shown either.
  if (!addFieldsOf(d, table.get(), fields)) return failFrom(table.get());
  d.print(json);

  VARIANT_BOOL closed = 0;
  table->Close(&closed);
  return kExitOk;
}

}  // namespace gv::cli
