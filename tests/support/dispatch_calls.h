// Calls by name through IDispatch, as a script makes them.
#pragma once

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "gv/platform/variant.h"

namespace gv::test {

inline DISPID idOf(IDispatch* object, const char16_t* name) {
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  EXPECT_EQ(object->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_NEUTRAL, &id), S_OK);
  return id;
}

// Invoke of member name with positional arguments in natural order
// (reversed here, as Invoke wants them); a property put names its value
// DISPID_PROPERTYPUT. What Invoke answered; the result goes to *result
// (which the caller clears).
inline HRESULT attempt(IDispatch* object, const char16_t* name, WORD flags, std::vector<VARIANT> args,
                       VARIANT* result) {
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  if (flags & DISPATCH_PROPERTYPUT) {
    params.rgdispidNamedArgs = &put;
    params.cNamedArgs = 1;
  }
  return object->Invoke(idOf(object, name), GUID_NULL, LOCALE_NEUTRAL, flags, &params, result, nullptr, nullptr);
}

// The same, S_OK expected; the result.
inline gv::platform::Variant call(IDispatch* object, const char16_t* name, WORD flags,
                                  std::vector<VARIANT> args = {}) {
  VARIANT result;
  VariantInit(&result);
  EXPECT_EQ(attempt(object, name, flags, std::move(args), &result), S_OK)
      << "calling " << gv::platform::utf16ToUtf8(name);
  return gv::platform::Variant::attach(result);
}

}  // namespace gv::test
