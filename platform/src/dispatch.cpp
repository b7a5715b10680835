// Table-driven GetIDsOfNames and Invoke.
#include "gv/platform/dispatch.h"

#include "gv/platform/safearray_access.h"

#include <new>
#include <vector>

namespace gv::dispatch {
namespace {

char16_t lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool sameName(const char16_t* a, const OLECHAR* b) {
  if (!a || !b) return false;
  for (; *a && *b; ++a, ++b)
    if (lower(*a) != lower(*b)) return false;
  return *a == *b;
}

bool isRetval(const ParamInfo& p) { return (p.flags & kRetval) != 0; }
bool isOut(const ParamInfo& p) { return (p.flags & kOut) != 0; }

unsigned visibleCount(const MemberInfo& m) {
  return (m.paramCount > 0 && isRetval(m.params[m.paramCount - 1])) ? m.paramCount - 1 : m.paramCount;
}

bool isInterfaceType(VARTYPE vt) { return vt == VT_DISPATCH || vt == VT_UNKNOWN; }

const MemberInfo* findMember(const InterfaceInfo& info, DISPID id, MemberKind kind) {
  for (unsigned i = 0; i < info.memberCount; ++i)
    if (info.members[i].dispid == id && info.members[i].kind == kind) return &info.members[i];
  return nullptr;
}

// Which half of a member a call means. Clients of the automation world call
// property gets with DISPATCH_METHOD | DISPATCH_PROPERTYGET, and may put an
// interface-valued property with either put flag.
const MemberInfo* selectMember(const InterfaceInfo& info, DISPID id, WORD flags) {
  if (flags & DISPATCH_PROPERTYPUTREF) {
    if (auto* m = findMember(info, id, MemberKind::PropPutRef)) return m;
    return findMember(info, id, MemberKind::PropPut);
  }
  if (flags & DISPATCH_PROPERTYPUT) {
    if (auto* m = findMember(info, id, MemberKind::PropPut)) return m;
    return findMember(info, id, MemberKind::PropPutRef);
  }
  if (flags & DISPATCH_METHOD)
    if (auto* m = findMember(info, id, MemberKind::Method)) return m;
  if (flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD))
    if (auto* m = findMember(info, id, MemberKind::PropGet)) return m;
  return nullptr;
}

bool isMissingMarker(const VARIANT* v) {
  return v && v->vt == VT_ERROR && v->scode == DISP_E_PARAMNOTFOUND;
}

// A zero value of a declared type, or the declared default.
HRESULT makeDefault(const ParamInfo& p, VARIANT& out) {
  VariantInit(&out);
  if (!(p.flags & kHasDefault)) {
    if (p.vt == VT_VARIANT) {
      out.vt = VT_ERROR;
      out.scode = DISP_E_PARAMNOTFOUND;
      return S_OK;
    }
    out.vt = p.vt;
    out.dblVal = 0;  // clears the widest member: numbers 0, pointers null
    return S_OK;
  }
  VARIANT source;
  VariantInit(&source);
  if (p.defaultText) {
    source.vt = VT_BSTR;
    source.bstrVal = SysAllocString(p.defaultText);
  } else {
    source.vt = VT_R8;
    source.dblVal = p.defaultNumber;
  }
  HRESULT hr = S_OK;
  if (p.vt == VT_VARIANT) {
    // A number default of a VARIANT parameter arrives as a long when whole.
    if (!p.defaultText && static_cast<double>(static_cast<LONG>(p.defaultNumber)) == p.defaultNumber) {
      out.vt = VT_I4;
      out.lVal = static_cast<LONG>(p.defaultNumber);
    } else {
      hr = VariantCopy(&out, &source);
    }
  } else {
    hr = VariantChangeType(&out, &source, 0, p.vt);
  }
  VariantClear(&source);
  return hr;
}

// The array an argument for an array parameter holds (null for a null
// array). The variant's tag is only a claim: the array itself must be one
// well-formed dimension of the declared element type, or no member sees it.
HRESULT arrayArgument(const ParamInfo& p, const VARIANT* value, SAFEARRAY*& array) {
  array = nullptr;
  if (static_cast<VARTYPE>(value->vt & ~VT_BYREF) != p.vt) return DISP_E_TYPEMISMATCH;
  if (value->vt & VT_BYREF) {
    if (!value->pparray) return DISP_E_BADVARTYPE;
    array = *value->pparray;
  } else {
    array = value->parray;
  }
  return array ? gv::platform::checkSafeArray(array, static_cast<VARTYPE>(p.vt & VT_TYPEMASK)) : S_OK;
}

// Converts an argument to the declared type, into out (which then owns it).
HRESULT coerce(const ParamInfo& p, const VARIANT* source, VARIANT& out) {
  VariantInit(&out);
  const VARIANT* value = source;
  while (value->vt == (VT_BYREF | VT_VARIANT) && value->pvarVal) value = value->pvarVal;
  if (p.vt == VT_VARIANT) return VariantCopy(&out, value);
  if (p.vt & VT_ARRAY) {
    SAFEARRAY* array = nullptr;
    HRESULT hr = arrayArgument(p, value, array);
    if (FAILED(hr)) return hr;
    out.vt = p.vt;
    return array ? SafeArrayCopy(array, &out.parray) : S_OK;
  }
  if (isInterfaceType(p.vt)) {
    const VARTYPE vt = value->vt;
    IUnknown* unknown = nullptr;
    if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
      unknown = value->punkVal;
    } else if (vt == (VT_BYREF | VT_DISPATCH) || vt == (VT_BYREF | VT_UNKNOWN)) {
      unknown = value->ppunkVal ? *value->ppunkVal : nullptr;
    } else if (vt != VT_EMPTY && vt != VT_NULL) {
      return DISP_E_TYPEMISMATCH;
    }
    out.vt = p.vt;
    out.punkVal = nullptr;
    if (!unknown) return S_OK;
    const IID& iid = p.iid ? *p.iid : (p.vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown);
    void* asked = nullptr;
    if (FAILED(unknown->QueryInterface(iid, &asked))) return DISP_E_TYPEMISMATCH;
    out.punkVal = static_cast<IUnknown*>(asked);
    return S_OK;
  }
  HRESULT hr = VariantChangeType(&out, value, 0, p.vt);
  if (hr == E_INVALIDARG || hr == DISP_E_BADVARTYPE) hr = DISP_E_TYPEMISMATCH;
  return hr;
}

// The storage for one argument during the call.
struct Slot {
  VARIANT value;
  void* direct = nullptr;        // the caller's by-reference storage, handed on as is
  VARIANT* writeBack = nullptr;  // a VT_BYREF | VT_VARIANT target for an [out] value
};

}  // namespace

struct Call::Impl {
  std::vector<Slot> slots;
  const MemberInfo* member = nullptr;
};

void* Call::slotValue(unsigned i) const {
  Slot& slot = impl_.slots[i];
  if (slot.direct) return slot.direct;
  if (impl_.member->params[i].vt == VT_VARIANT) return &slot.value;
  return &slot.value.lVal;  // every union member starts here
}

HRESULT getIDsOfNames(const InterfaceInfo& info, LPOLESTR* names, UINT count, DISPID* dispids) {
  if (!names || !dispids) return E_POINTER;
  if (count == 0) return S_OK;
  const MemberInfo* found = nullptr;
  for (unsigned i = 0; i < info.memberCount && !found; ++i)
    if (sameName(info.members[i].name, names[0])) found = &info.members[i];
  HRESULT hr = S_OK;
  dispids[0] = found ? found->dispid : DISPID_UNKNOWN;
  if (!found) hr = DISP_E_UNKNOWNNAME;
  for (UINT n = 1; n < count; ++n) {
    dispids[n] = DISPID_UNKNOWN;
    // A parameter name may belong to any half of the member (get, put, method).
    for (unsigned i = 0; found && i < info.memberCount && dispids[n] == DISPID_UNKNOWN; ++i) {
      const MemberInfo& m = info.members[i];
      if (m.dispid != found->dispid) continue;
      for (unsigned k = 0; k < visibleCount(m); ++k)
        if (sameName(m.params[k].name, names[n])) {
          dispids[n] = static_cast<DISPID>(k);
          break;
        }
    }
    if (dispids[n] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

HRESULT invoke(const InterfaceInfo& info, void* self, DISPID dispid, WORD flags, DISPPARAMS* params,
               VARIANT* result, EXCEPINFO* exception, UINT* argError) {
  (void)exception;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  if (!params) params = &none;
  if (params->cNamedArgs > params->cArgs || (params->cArgs && !params->rgvarg) ||
      (params->cNamedArgs && !params->rgdispidNamedArgs))
    return E_INVALIDARG;

  const MemberInfo* member = selectMember(info, dispid, flags);
  if (!member) {
    for (unsigned i = 0; i < info.memberCount; ++i)
      if (info.members[i].dispid == dispid) return DISP_E_MEMBERNOTFOUND;
    return DISP_E_MEMBERNOTFOUND;
  }
  const bool isPut = member->kind == MemberKind::PropPut || member->kind == MemberKind::PropPutRef;
  const unsigned visible = visibleCount(*member);

  // Which caller argument (index into rgvarg) goes to which parameter.
  std::vector<int> source(member->paramCount, -1);
  const unsigned positional = params->cArgs - params->cNamedArgs;
  bool valueGiven = false;
  for (UINT n = 0; n < params->cNamedArgs; ++n) {
    DISPID named = params->rgdispidNamedArgs[n];
    unsigned target;
    if (named == DISPID_PROPERTYPUT) {
      if (!isPut) return DISP_E_PARAMNOTFOUND;
      target = visible - 1;
      valueGiven = true;
    } else if (named >= 0 && static_cast<unsigned>(named) < visible) {
      target = static_cast<unsigned>(named);
    } else {
      if (argError) *argError = n;
      return DISP_E_PARAMNOTFOUND;
    }
    if (source[target] != -1) return DISP_E_BADPARAMCOUNT;
    source[target] = static_cast<int>(n);
  }
  unsigned fillable = visible;
  if (isPut && !valueGiven) {
    // A put without the named value argument: the last positional one is it.
    if (positional == 0) return DISP_E_BADPARAMCOUNT;
    source[visible - 1] = static_cast<int>(params->cNamedArgs);  // rgvarg is reversed: last comes first
    fillable = visible - 1;
  } else if (isPut) {
    fillable = visible - 1;
  }
  const unsigned positionalToPlace = (isPut && !valueGiven) ? positional - 1 : positional;
  if (positionalToPlace > fillable) return DISP_E_BADPARAMCOUNT;
  for (unsigned k = 0; k < positionalToPlace; ++k) {
    if (source[k] != -1) return DISP_E_BADPARAMCOUNT;
    source[k] = static_cast<int>(params->cArgs - 1 - k);
  }

  Call::Impl impl;
  impl.member = member;
  try {
    impl.slots.resize(member->paramCount);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  for (auto& s : impl.slots) VariantInit(&s.value);
  auto cleanup = [&impl] {
    for (auto& s : impl.slots) VariantClear(&s.value);
  };

  for (unsigned k = 0; k < member->paramCount; ++k) {
    const ParamInfo& p = member->params[k];
    Slot& slot = impl.slots[k];
    VARIANT* arg = source[k] >= 0 ? &params->rgvarg[source[k]] : nullptr;
    const bool missing = !arg || isMissingMarker(arg);
    HRESULT hr = S_OK;
    if (isRetval(p)) {
      hr = makeDefault(ParamInfo{p.name, p.vt, p.iid, 0, 0, nullptr}, slot.value);
      if (p.vt == VT_VARIANT) VariantInit(&slot.value);
    } else if (isOut(p)) {
      const VARTYPE byref = static_cast<VARTYPE>(VT_BYREF | p.vt);
      if (!missing && arg->vt == byref && arg->byref) {
        // The member works on the caller's storage itself: an array it
        // will read there is checked first, as a copied one is. (A pure
        // [out] slot holds nothing to read.)
        SAFEARRAY* array = nullptr;
        if ((p.vt & VT_ARRAY) && (p.flags & kIn)) hr = arrayArgument(p, arg, array);
        slot.direct = arg->byref;
      } else {
        const bool intoVariant = !missing && arg->vt == (VT_BYREF | VT_VARIANT) && arg->pvarVal;
        if (intoVariant) slot.writeBack = arg->pvarVal;
        const bool hasInput = (p.flags & kIn) && !missing &&
                              !(intoVariant && (arg->pvarVal->vt == VT_EMPTY || isMissingMarker(arg->pvarVal)));
        if (hasInput) {
          hr = coerce(p, intoVariant ? arg->pvarVal : arg, slot.value);
        } else if (p.vt == VT_VARIANT) {
          VariantInit(&slot.value);
        } else {
          hr = makeDefault(ParamInfo{p.name, p.vt, p.iid, p.flags & kHasDefault, p.defaultNumber, p.defaultText},
                           slot.value);
        }
      }
    } else if (missing) {
      if (!(p.flags & kOptional)) {
        cleanup();
        return DISP_E_PARAMNOTOPTIONAL;
      }
      hr = makeDefault(p, slot.value);
    } else {
      hr = coerce(p, arg, slot.value);
    }
    if (FAILED(hr)) {
      if (argError && source[k] >= 0) *argError = static_cast<UINT>(source[k]);
      cleanup();
      const bool keep = hr == E_OUTOFMEMORY || hr == DISP_E_OVERFLOW || hr == DISP_E_BADVARTYPE;
      return keep ? hr : DISP_E_TYPEMISMATCH;
    }
  }

  Call call(impl);
  HRESULT hr;
  try {
    hr = member->thunk(self, call);
  } catch (...) {
    cleanup();
    return DISP_E_EXCEPTION;
  }

  for (unsigned k = 0; k < member->paramCount; ++k) {
    const ParamInfo& p = member->params[k];
    Slot& slot = impl.slots[k];
    VARIANT* target = nullptr;
    if (isRetval(p)) {
      target = result;
    } else if (slot.writeBack) {
      target = slot.writeBack;
    }
    if (!target || slot.direct) continue;
    VariantClear(target);
    *target = slot.value;  // ownership moves to the caller
    VariantInit(&slot.value);
  }
  cleanup();
  return hr;
}

}  // namespace gv::dispatch
