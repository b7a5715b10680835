// Every interface's generated member base compiles, including those no
// library implements yet (a generator fault shows here, not in the first
// object written on it).
#include <type_traits>

#include "gv/typelib/common_bases.h"
#include "gv/typelib/gvanalysis_bases.h"
#include "gv/typelib/gvfeature_bases.h"
#include "gv/typelib/gvpicture_bases.h"
#include "gv/typelib/gvraster_bases.h"
#include "gv/typelib/gvtable_bases.h"

namespace {

// A base leaves every body to the object, and its virtual table members
// are final.
static_assert(std::is_abstract_v<gv::frame::ObjectBase<IgvGrid>>);
static_assert(std::is_base_of_v<gv::frame::AutomationObject<IgvGrid>, gv::frame::ObjectBase<IgvGrid>>);

}  // namespace
