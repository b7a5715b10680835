// Table-driven IDispatch: GetIDsOfNames and Invoke over a description of a
// dual interface's members. The tables and the thunks that call the virtual
// members are generated from the interface descriptions under typelib/; this
// runtime does the argument work common to all of them: positional and named
// arguments, optional arguments and their defaults, coercion to the declared
// types, by-reference [out] and [in, out] arguments written back, and the
// DISP_E_* errors of bad calls.
#pragma once

#include <memory>

#include "gv/platform/variant.h"

namespace gv::dispatch {

enum ParamFlags : unsigned {
  kIn = 1,
  kOut = 2,
  kRetval = 4,
  kOptional = 8,
  kHasDefault = 16,
};

enum class MemberKind : unsigned char { Method, PropGet, PropPut, PropPutRef };

struct ParamInfo {
  const char16_t* name;
  // The type the member takes, without VT_BYREF: VT_I4, VT_BSTR, VT_VARIANT,
  // VT_DISPATCH, VT_ARRAY | VT_R8, ...
  VARTYPE vt;
  // Interface asked for by QueryInterface when vt is VT_DISPATCH or VT_UNKNOWN.
  const IID* iid;
  unsigned flags;
  // With kHasDefault: the value of a missing argument (numbers in
  // defaultNumber, text in defaultText).
  double defaultNumber;
  const char16_t* defaultText;
};

class Call;
typedef HRESULT (*Thunk)(void* self, Call& call);

struct MemberInfo {
  DISPID dispid;
  const char16_t* name;
  MemberKind kind;
  const ParamInfo* params;
  unsigned paramCount;
  Thunk thunk;
};

struct InterfaceInfo {
  const char* name;
  const IID* iid;
  const MemberInfo* members;
  unsigned memberCount;
};

// Names compare without regard to ASCII case. names[0] is the member; later
// names are its parameters, whose identifiers are their positions.
GV_PLATFORM_API HRESULT getIDsOfNames(const InterfaceInfo& info, LPOLESTR* names, UINT count, DISPID* dispids);

GV_PLATFORM_API HRESULT invoke(const InterfaceInfo& info, void* self, DISPID dispid, WORD flags,
                               DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception, UINT* argError);

// The arguments of one member call, prepared for its thunk. Every accessor
// returns the address of a value of the parameter's declared type: in
// arguments are read through it, [out] and [in, out] ones are handed to the
// member as the pointer itself.
class Call {
 public:
  // Address of argument i's value (a LONG, BSTR, IgvX*, SAFEARRAY*, ... as
  // declared). For VARIANT parameters, the VARIANT itself.
  void* in(unsigned i) const { return slotValue(i); }
  // Address to hand to the member for an [out] or [in, out] argument.
  void* out(unsigned i) const { return slotValue(i); }
  VARIANT* variant(unsigned i) const { return static_cast<VARIANT*>(slotValue(i)); }

  // Used by invoke(): the prepared values.
  struct Impl;
  explicit Call(Impl& impl) : impl_(impl) {}

 private:
  GV_PLATFORM_API void* slotValue(unsigned i) const;
  Impl& impl_;
};

}  // namespace gv::dispatch
