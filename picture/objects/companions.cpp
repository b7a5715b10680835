// The table of gvImage's companion interfaces (see companions.h).
#include "companions.h"
#include "image_rows.h"

#include <vector>

namespace gv::picture {
namespace {

const std::vector<CompanionEntry>& companions() {
  // Built on the first lookup, so it does not depend on the initialization order of other files.
  static const std::vector<CompanionEntry> table = {
      {&IgvImageRows::uuid, &makeImageRows},  // image_rows.h
  };
  return table;
}

}  // namespace

HRESULT findCompanion(REFIID riid, IUnknown* image, ImageCore& core, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // The first matching entry decides: its maker's HRESULT is returned even when that is a failure.
  for (const CompanionEntry& entry : companions())
    if (*entry.iid == riid) return entry.make(image, core, object);
  return E_NOINTERFACE;
}

}  // namespace gv::picture
