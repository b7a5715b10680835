// Python values to VARIANTs and back.
//
//   None               VT_EMPTY (a null object where an object is taken)
//   bool               VT_BOOL (-1 / 0)
//   int                VT_I4, or VT_R8 beyond 32 bits
//   float              VT_R8
//   str, os.PathLike   VT_BSTR (UTF-16; lone surrogates U+DC80..U+DCFF carry
//                      the bytes of names that are not UTF-8, as os.fsdecode does)
//   datetime, date     VT_DATE
//   a proxy / Object   VT_DISPATCH
//   a callback object  VT_DISPATCH (a PythonCallback forwarding to it)
//   list, tuple,       one-dimensional SAFEARRAY; numeric arrays keep their
//   numpy array        element type (int16 I2, int32 I4, float32 R4,
//                      float64 R8, uint8 UI1, bool BOOL)
//
// and back: numbers, texts, booleans, dates, objects (as Object), numeric
// arrays as numpy arrays, other arrays as lists.
#pragma once

#include <pybind11/pybind11.h>

#include "gv/platform/variant.h"

namespace gvpy {

// The text of a BSTR as a Python str (null is "").
pybind11::object textFromBstr(BSTR text);
// A new BSTR from a str, bytes or os.PathLike.
BSTR bstrFromText(pybind11::handle text);

// Fills out (VT_EMPTY on entry) from value. hint is the declared type of
// the parameter when known (0 otherwise): arrays are made of its element
// type, and an interface parameter takes callback objects and None.
// Throws pybind11::type_error / value_error for values that do not fit.
void toVariant(pybind11::handle value, VARTYPE hint, VARIANT& out);

// The Python value of a VARIANT (by-reference forms followed). Interface
// pointers get their own reference.
pybind11::object fromVariant(const VARIANT& value);

}  // namespace gvpy
