/*
 * Converts Python values to VARIANTs and back. toVariant looks first at the type hint and then at
 * the Python type; lists and numpy arrays go to makeArray, which sends numbers through numpy where
 * it can and fills other arrays element by element. fromVariant goes the other way, with
 * arrayValue and interfaceValue for arrays and pointers. Both directions recurse for arrays of
 * VARIANT, so nested lists work. A filled VARIANT owns its string, array or reference, while
 * reading one leaves it untouched for its owner to clear. The code works on Python objects
 * throughout, so the GIL must be held.
 */
#include "values.h"

#include <pybind11/numpy.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "object.h"
#include "py_callback.h"

namespace py = pybind11;

namespace gvpy {
namespace {

constexpr double kSecondsPerDay = 86400.0;

// numpy is optional: without it arrays come back as lists. A value can
// only be a numpy object when numpy has been imported already.
bool numpyImported() {
  // Looks the module up among those already imported and never imports it, so the check stays
  // cheap for programs that don't use numpy. The result is a new reference, dropped below.
  PyObject* module = PyImport_GetModule(py::str("numpy").ptr());
  if (!module) {
    // A failed lookup may leave a Python error set, which would otherwise surface in some later,
    // unrelated call.
    PyErr_Clear();
    return false;
  }
  Py_DECREF(module);
  return true;
}

bool numpyAvailable() {
  // Tried once per process and remembered, failure included: a numpy that becomes importable later
  // is not noticed.
  static const bool available = [] {
    try {
      py::module_::import("numpy");
      return true;
    } catch (py::error_already_set&) {
      return false;
    }
  }();
  return available;
}

// The order matters: pybind11's array check loads numpy's C interface, which fails where numpy is
// not installed.
bool isNumpyArray(py::handle value) { return numpyImported() && py::isinstance<py::array>(value); }

py::object datetimeModule() { return py::module_::import("datetime"); }

py::object dateEpoch() { return datetimeModule().attr("datetime")(1899, 12, 30); }

// Days since 30 December 1899; the time of day is the fraction, measured
// away from zero for days before it (-1.25 is 29 December, 6 in the morning).
py::object dateFromDays(DATE days) {
  if (!std::isfinite(days)) throw py::value_error("a date that is not a finite number");
  const double whole = std::trunc(days);
  // For -1.25 whole is -1 and the fraction 0.25, which gives 21,600,000,000 microseconds added
  // after the day before the epoch. Since the sign of the fraction is dropped, -0.25 and 0.25 are
  // the same moment, 6:00 on 30 December.
  const double fraction = std::fabs(days - whole);
  auto timedelta = datetimeModule().attr("timedelta");
  const double micro = std::round(fraction * kSecondsPerDay * 1e6);
  return dateEpoch() + timedelta(py::arg("days") = static_cast<long long>(whole)) +
         timedelta(py::arg("microseconds") = static_cast<long long>(micro));
}

DATE daysFromDate(py::handle value) {
  auto dt = datetimeModule();
  py::object moment = py::reinterpret_borrow<py::object>(value);
  if (!py::isinstance(value, dt.attr("datetime")))  // a date alone: its midnight
    moment = dt.attr("datetime")(value.attr("year"), value.attr("month"), value.attr("day"));
  // Python refuses to subtract a naive datetime from an aware one. The zone is dropped without
  // conversion, so the clock time as written is what travels.
  if (!moment.attr("tzinfo").is_none()) moment = moment.attr("replace")(py::arg("tzinfo") = py::none());
  py::object delta = moment - dateEpoch();
  const long long days = delta.attr("days").cast<long long>();  // floor: the day the moment falls on
  const double seconds = delta.attr("seconds").cast<double>() + delta.attr("microseconds").cast<double>() / 1e6;
  const double time = seconds / kSecondsPerDay;
  // timedelta keeps days floored and seconds positive, while a DATE counts the time away from
  // zero. 29 December 1899, 6:00 has days = -1 and seconds = 21600, so time is 0.25 and the result
  // -1 - 0.25 = -1.25; adding would give -0.75, a different moment.
  return days >= 0 ? static_cast<double>(days) + time : static_cast<double>(days) - time;
}

bool isProxyOrObject(py::handle value) {
  return py::isinstance<Object>(value) || py::hasattr(value, "_gv_object");
}

// Needs a value that passed isProxyOrObject. The reference is borrowed from the Python object and
// must not outlive it.
Object& objectOf(py::handle value) {
  if (py::isinstance<Object>(value)) return value.cast<Object&>();
  return value.attr("_gv_object").cast<Object&>();
}

void putInterface(py::handle value, VARIANT& out) {
  // Set before any check, so None travels as a null VT_DISPATCH rather than as VT_EMPTY, and an
  // exception below leaves a VARIANT that can still be cleared.
  out.vt = VT_DISPATCH;
  out.pdispVal = nullptr;
  if (value.is_none()) return;
  if (isProxyOrObject(value)) {
    IDispatch* d = objectOf(value).get();
    if (!d) throw py::value_error("the object has been released");
    // The VARIANT gets a reference of its own, which clearing it drops; the Object keeps the one
    // it holds.
    d->AddRef();
    out.pdispVal = d;
    return;
  }
  if (PythonCallback::accepts(value)) {
    // create already hands over one reference, so an AddRef here would keep the callback and its
    // Python target alive for ever. Gv objects are tried first, so one that has a Progress or
    // Error member still travels as itself.
    out.pdispVal = PythonCallback::create(value);
    return;
  }
  throw py::type_error("expected a gv object, a callback (an object with Progress and Error) or None, got " +
                       std::string(py::str(py::type::handle_of(value).attr("__name__"))));
}

// numpy's type of an array element type.
py::dtype dtypeOf(VARTYPE element) {
  switch (element) {
    case VT_I2: return py::dtype::of<int16_t>();
    case VT_I4: return py::dtype::of<int32_t>();
    case VT_R4: return py::dtype::of<float>();
    case VT_R8: return py::dtype::of<double>();
    case VT_UI1: return py::dtype::of<uint8_t>();
    case VT_BOOL: return py::dtype::of<bool>();
    default: return py::dtype();
  }
}

// These are the types dtypeOf maps to numpy and numbersFromList can store. A type added here must
// be added to both: dtypeOf has no dtype for others, and numbersFromList would store them as
// VT_BOOL.
bool isNumericElement(VARTYPE element) {
  return element == VT_I2 || element == VT_I4 || element == VT_R4 || element == VT_R8 || element == VT_UI1 ||
         element == VT_BOOL;
}

// The element type an array of this dtype keeps; VT_EMPTY when none does.
VARTYPE elementOfDtype(const py::dtype& dtype) {
  const char kind = dtype.kind();
  const auto size = dtype.itemsize();
  if (kind == 'b') return VT_BOOL;
  if (kind == 'i' && size == 2) return VT_I2;
  if (kind == 'i' && size == 4) return VT_I4;
  if (kind == 'u' && size == 1) return VT_UI1;
  if (kind == 'f' && size == 4) return VT_R4;
  if (kind == 'f' && size == 8) return VT_R8;
  if (kind == 'i' || kind == 'u') return VT_I4;  // other integers, if their values fit
  if (kind == 'f') return VT_R8;
  return VT_EMPTY;
}

SAFEARRAY* numericArray(py::handle value, VARTYPE element) {
  auto np = py::module_::import("numpy");
  py::array source = np.attr("asarray")(value);
  // More dimensions are flattened row by row: a 2 x 3 array travels as 6 elements and its shape is
  // lost.
  if (source.ndim() != 1) source = source.attr("ravel")();
  if (element == VT_EMPTY) element = elementOfDtype(source.dtype());
  if (element == VT_EMPTY)
    throw py::type_error("no array element type for numpy dtype " + std::string(py::str(source.dtype())));
  py::dtype target = dtypeOf(element);
  // The same_kind rule lets int64 become int32 and float64 become float32 (rounded), but refuses
  // float to integer. The test with is compares identity, so an equal dtype held in another object
  // simply takes the longer way.
  if (!source.dtype().is(target) && !np.attr("can_cast")(source.dtype(), target, "same_kind").cast<bool>())
    throw py::type_error("cannot pass an array of " + std::string(py::str(source.dtype())) + " as " +
                         std::string(py::str(target)) + " without losing values (convert it with astype)");
  const char kind = source.dtype().kind();
  if ((element == VT_I2 || element == VT_I4 || element == VT_UI1) && (kind == 'i' || kind == 'u') &&
      source.size() > 0 && !source.dtype().is(target)) {
    // Integers narrowed only when every value fits.
    auto info = np.attr("iinfo")(target);
    // same_kind alone would let large integers wrap silently. An int64 array holding 3000000000
    // gets VT_I4 from elementOfDtype, passes can_cast, and is refused here because int32 ends at
    // 2147483647.
    if (np.attr("any")(np.attr("less")(source, info.attr("min"))).cast<bool>() ||
        np.attr("any")(np.attr("greater")(source, info.attr("max"))).cast<bool>())
      throw py::value_error("array values out of range for " + std::string(py::str(target)));
  }
  // Converts to the target type and gathers strided data, such as a slice with a step, into one
  // block, as the copy below needs.
  py::array cells = np.attr("ascontiguousarray")(source, target);
  const auto count = static_cast<size_t>(cells.size());
  if (count > static_cast<size_t>(LONG_MAX)) throw py::value_error("array too large");
  SAFEARRAY* array = SafeArrayCreateVector(element, 0, static_cast<ULONG>(count));
  if (!array) throw std::bad_alloc();
  // numpy keeps a bool in one byte, a VARIANT_BOOL takes two and has -1 for true, so these cells
  // are converted singly instead of copied as a block.
  if (element == VT_BOOL) {
    const bool* from = static_cast<const bool*>(cells.data());
    auto* to = static_cast<VARIANT_BOOL*>(array->pvData);
    for (size_t i = 0; i < count; ++i) to[i] = from[i] ? VARIANT_TRUE : VARIANT_FALSE;
  } else if (count) {
    std::memcpy(array->pvData, cells.data(), count * array->cbElements);
  }
  return array;
}

// The element type a list of these values needs.
VARTYPE elementOfList(const py::sequence& items) {
  bool allBool = true, allInt = true, allNumber = true, allText = true, allObject = true;
  for (py::handle item : items) {
    const bool isBool = py::isinstance<py::bool_>(item);
    // Python's bool is a subclass of int, so it is excluded here; [True, 1] is then neither all
    // bool nor all int and becomes an array of VARIANT.
    const bool isInt = py::isinstance<py::int_>(item) && !isBool;
    allBool &= isBool;
    // An integer beyond 32 bits only rules out VT_I4: [1, 3000000000] still counts as numbers and
    // becomes VT_R8, as does [1, 2.5].
    allInt &= isInt && item.cast<long long>() >= INT32_MIN && item.cast<long long>() <= INT32_MAX;
    allNumber &= isInt || py::isinstance<py::float_>(item);
    allText &= py::isinstance<py::str>(item);
    allObject &= isProxyOrObject(item);
  }
  // Must come before the flags are read, since with no items they are all still true and an empty
  // list would become VT_BOOL.
  if (items.size() == 0) return VT_VARIANT;
  if (allBool) return VT_BOOL;
  if (allInt) return VT_I4;
  if (allNumber) return VT_R8;
  if (allText) return VT_BSTR;
  if (allObject) return VT_DISPATCH;
  return VT_VARIANT;
}

// Numbers from a list, element by element (without numpy).
SAFEARRAY* numbersFromList(const py::sequence& items, VARTYPE element) {
  SAFEARRAY* array = SafeArrayCreateVector(element, 0, static_cast<ULONG>(items.size()));
  if (!array) throw std::bad_alloc();
  try {
    for (size_t i = 0; i < items.size(); ++i) {
      py::object item = items[i];
      void* slot = static_cast<char*>(array->pvData) + i * array->cbElements;
      // Checks the range in 64 bits before the value is narrowed, so 256 for VT_UI1 raises an
      // error instead of becoming 0.
      auto whole = [&](long long lo, long long hi) {
        const long long v = item.cast<long long>();
        if (v < lo || v > hi) throw py::value_error("array value out of range");
        return v;
      };
      switch (element) {
        case VT_I2: *static_cast<SHORT*>(slot) = static_cast<SHORT>(whole(INT16_MIN, INT16_MAX)); break;
        case VT_I4: *static_cast<LONG*>(slot) = static_cast<LONG>(whole(INT32_MIN, INT32_MAX)); break;
        case VT_UI1: *static_cast<BYTE*>(slot) = static_cast<BYTE>(whole(0, 255)); break;
        case VT_R4: *static_cast<FLOAT*>(slot) = static_cast<FLOAT>(item.cast<double>()); break;
        case VT_R8: *static_cast<DOUBLE*>(slot) = item.cast<double>(); break;
        default: *static_cast<VARIANT_BOOL*>(slot) = PyObject_IsTrue(item.ptr()) ? VARIANT_TRUE : VARIANT_FALSE;
      }
    }
  } catch (...) {
    SafeArrayDestroy(array);
    throw;
  }
  return array;
}

// Builds a one-dimensional SAFEARRAY that the caller owns. With VT_EMPTY as element the type is
// chosen from the contents, so callers read it back from array->vt.
SAFEARRAY* makeArray(py::handle value, VARTYPE element) {
  const bool isNumpy = isNumpyArray(value);
  if (isNumpy) return numericArray(value, element);
  py::sequence items = py::reinterpret_borrow<py::sequence>(value);
  if (element == VT_EMPTY) element = elementOfList(items);
  if (isNumericElement(element))
    return numpyAvailable() ? numericArray(value, element) : numbersFromList(items, element);
  const auto count = items.size();
  SAFEARRAY* array = SafeArrayCreateVector(element, 0, static_cast<ULONG>(count));
  if (!array) throw py::type_error("no array of this element type");
  try {
    for (size_t i = 0; i < count; ++i) {
      py::object item = items[i];
      void* slot = static_cast<char*>(array->pvData) + i * array->cbElements;
      if (element == VT_BSTR) {
        *static_cast<BSTR*>(slot) = bstrFromText(item);
      } else if (element == VT_VARIANT) {
        // Without a hint each element takes its own type: [[1, 2], [3, 4]] becomes two VARIANTs,
        // each holding a VT_I4 array.
        toVariant(item, 0, *static_cast<VARIANT*>(slot));
      } else if (element == VT_DISPATCH || element == VT_UNKNOWN) {
        VARIANT held;
        VariantInit(&held);
        // The reference put into held moves to the array's slot, so held is deliberately not
        // cleared; the array releases it.
        putInterface(item, held);
        *static_cast<IDispatch**>(slot) = held.pdispVal;
      } else {
        throw py::type_error("unsupported array element type");
      }
    }
  } catch (...) {
    // Also frees the strings, references and VARIANTs already stored; the slots not yet reached
    // are still zero.
    SafeArrayDestroy(array);
    throw;
  }
  return array;
}

py::object arrayValue(SAFEARRAY* array) {
  if (!array) return py::none();
  VARTYPE element = array->vt;
  // The array is read as one-dimensional, and its lower bound is not passed on: Python counts from
  // 0.
  const auto count = static_cast<size_t>(array->rgsabound[0].cElements);
  if (isNumericElement(element) && numpyAvailable()) {
    if (element == VT_BOOL) {
      py::array_t<bool> out(static_cast<py::ssize_t>(count));
      auto* from = static_cast<const VARIANT_BOOL*>(array->pvData);
      bool* to = out.mutable_data();
      for (size_t i = 0; i < count; ++i) to[i] = from[i] != 0;
      return out;
    }
    std::vector<py::ssize_t> shape{static_cast<py::ssize_t>(count)};
    py::array out(dtypeOf(element), shape);
    // The data is copied, so the numpy array stays valid after the VARIANT that held the SAFEARRAY
    // is cleared.
    if (count) std::memcpy(out.mutable_data(), array->pvData, count * array->cbElements);
    return out;
  }
  py::list out;
  for (size_t i = 0; i < count; ++i) {
    void* slot = static_cast<char*>(array->pvData) + i * array->cbElements;
    VARIANT item;
    VariantInit(&item);
    if (element == VT_BSTR) {
      out.append(textFromBstr(*static_cast<BSTR*>(slot)));
      continue;
    }
    if (element == VT_VARIANT) {
      out.append(fromVariant(*static_cast<VARIANT*>(slot)));
      continue;
    }
    item.vt = element;
    item.punkVal = *static_cast<IUnknown**>(slot);
    out.append(fromVariant(item));  // borrows: fromVariant adds its own reference
  }
  return out;
}

py::object interfaceValue(IUnknown* unknown) {
  if (!unknown) return py::none();
  // One of the module's own callbacks comes back as the very Python object that was passed in, not
  // as a wrapper around it.
  if (PythonCallback* ours = PythonCallback::from(unknown)) return ours->target();
  IDispatch* dispatch = nullptr;
  if (FAILED(unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))) || !dispatch)
    return py::none();
  // The reference from QueryInterface passes to the new Object, which Python then owns; the
  // caller's reference to unknown is unaffected.
  return py::cast(new Object(dispatch), py::return_value_policy::take_ownership);
}

}  // namespace

py::object textFromBstr(BSTR text) {
  const auto view = gv::platform::bstrView(text);
  // The decoder wants bytes, two per UTF-16 unit. surrogatepass keeps unpaired surrogates, which a
  // BSTR may hold and strict decoding would refuse.
  PyObject* s = PyUnicode_DecodeUTF16(reinterpret_cast<const char*>(view.data()),
                                      static_cast<Py_ssize_t>(view.size() * 2), "surrogatepass", nullptr);
  if (!s) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(s);
}

BSTR bstrFromText(py::handle text) {
  py::object s = py::reinterpret_borrow<py::object>(text);
  if (!py::isinstance<py::str>(s)) {
    auto os = py::module_::import("os");
    if (!py::isinstance<py::bytes>(s) && !py::hasattr(s, "__fspath__"))
      throw py::type_error("expected text, got " + std::string(py::str(py::type::handle_of(s).attr("__name__"))));
    // Bytes and paths are decoded with the file system encoding. Bytes that don't fit it can
    // become lone surrogates, another reason for surrogatepass below.
    s = os.attr("fsdecode")(s);
  }
  PyObject* encoded = PyUnicode_AsEncodedString(s.ptr(), "utf-16-le", "surrogatepass");
  if (!encoded) throw py::error_already_set();
  py::bytes bytes = py::reinterpret_steal<py::bytes>(encoded);
  char* data = nullptr;
  Py_ssize_t length = 0;
  PyBytes_AsStringAndSize(bytes.ptr(), &data, &length);
  // The length is in 16-bit units, not characters: one beyond U+FFFF takes 4 bytes and so counts
  // as 2. Passing it explicitly keeps embedded nulls. The caller owns the string.
  BSTR out = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(data), static_cast<UINT>(length / 2));
  if (!out) throw std::bad_alloc();
  return out;
}

void toVariant(py::handle value, VARTYPE hint, VARIANT& out) {
  // Only initialises: whatever out held before is not freed, so it must be empty. A scalar hint
  // other than an interface type is not applied; the value's own type decides.
  VariantInit(&out);
  if (hint & VT_ARRAY) {
    if (value.is_none()) {
      // None for an array parameter is a null array that still carries its type; arrayValue turns
      // one back into None.
      out.vt = hint;
      out.parray = nullptr;
      return;
    }
    SAFEARRAY* array = makeArray(value, static_cast<VARTYPE>(hint & VT_TYPEMASK));
    out.vt = static_cast<VARTYPE>(VT_ARRAY | array->vt);
    out.parray = array;
    return;
  }
  if (hint == VT_DISPATCH || hint == VT_UNKNOWN) return putInterface(value, out);
  if (value.is_none()) return;
  if (isProxyOrObject(value)) return putInterface(value, out);
  // Must precede the integer test, which True and False would pass too.
  if (py::isinstance<py::bool_>(value)) {
    out.vt = VT_BOOL;
    out.boolVal = value.cast<bool>() ? VARIANT_TRUE : VARIANT_FALSE;
    return;
  }
  if (numpyImported()) {
    auto np = py::module_::import("numpy");
    // A numpy scalar such as np.int32(7) is no Python int; item() makes it a plain 7, and the
    // second pass gives VT_I4.
    if (py::isinstance(value, np.attr("generic")) && !py::isinstance<py::array>(value))
      return toVariant(value.attr("item")(), hint, out);
  }
  if (py::isinstance<py::int_>(value)) {
    // Beyond 32 bits an integer travels as a double (there is no VT_I8).
    int overflow = 0;
    // Reports overflow through the flag instead of raising, so both 3000000000 and 2**70 reach the
    // double branch. Doubles hold integers exactly only up to 2**53.
    const long long v = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
    if (!overflow && v >= INT32_MIN && v <= INT32_MAX) {
      out.vt = VT_I4;
      out.lVal = static_cast<LONG>(v);
    } else {
      out.vt = VT_R8;
      out.dblVal = PyLong_AsDouble(value.ptr());
      // -1.0 is a valid result as well as the error mark, so the error state decides; 10**400, for
      // one, is too large for a double.
      if (PyErr_Occurred()) throw py::error_already_set();
    }
    return;
  }
  if (py::isinstance<py::float_>(value)) {
    out.vt = VT_R8;
    out.dblVal = value.cast<double>();
    return;
  }
  if (py::isinstance<py::str>(value) || py::isinstance<py::bytes>(value) || py::hasattr(value, "__fspath__")) {
    // The type is set only once the string exists: if the conversion throws, out is still VT_EMPTY
    // and clearing it frees nothing.
    out.bstrVal = bstrFromText(value);
    out.vt = VT_BSTR;
    return;
  }
  auto dt = datetimeModule();
  // datetime is a subclass of date, so this covers both.
  if (py::isinstance(value, dt.attr("date"))) {
    out.vt = VT_DATE;
    out.date = daysFromDate(value);
    return;
  }
  if (isNumpyArray(value) || py::isinstance<py::list>(value) || py::isinstance<py::tuple>(value)) {
    SAFEARRAY* array = makeArray(value, 0);
    out.vt = static_cast<VARTYPE>(VT_ARRAY | array->vt);
    out.parray = array;
    return;
  }
  // Tried last, because having a Progress or Error attribute is a loose test that should not catch
  // values with a conversion of their own.
  if (PythonCallback::accepts(value)) return putInterface(value, out);
  throw py::type_error("cannot pass a " + std::string(py::str(py::type::handle_of(value).attr("__name__"))) +
                       " to a gv object");
}

py::object fromVariant(const VARIANT& v) {
  const VARIANT* value = &v;
  while (value->vt == (VT_BYREF | VT_VARIANT) && value->pvarVal) value = value->pvarVal;
  const bool byref = (value->vt & VT_BYREF) != 0;
  const VARTYPE vt = static_cast<VARTYPE>(value->vt & ~VT_BYREF);
  // Covers a typed pointer that is null and also a VARIANT reference whose null target ended the
  // loop above.
  if (byref && !value->byref) return py::none();
  // VT_ARRAY is a flag combined with the element type, so it has to be handled before the switch
  // on plain types.
  if (vt & VT_ARRAY) return arrayValue(byref ? *value->pparray : value->parray);
  switch (vt) {
    case VT_EMPTY:
    case VT_NULL: return py::none();
    case VT_I2: return py::int_(byref ? *value->piVal : value->iVal);
    case VT_I4:
    case VT_INT: return py::int_(byref ? *value->plVal : value->lVal);
    case VT_UI1: return py::int_(byref ? *value->pbVal : value->bVal);
    // Whether plain char is signed depends on the platform; the cast makes the byte 0xFF come out
    // as -1 everywhere.
    case VT_I1: return py::int_(static_cast<signed char>(byref ? *value->pcVal : value->cVal));
    case VT_UI2: return py::int_(byref ? *value->puiVal : value->uiVal);
    case VT_UI4:
    case VT_UINT: return py::int_(byref ? *value->pulVal : value->ulVal);
    case VT_R4: return py::float_(byref ? *value->pfltVal : value->fltVal);
    case VT_R8: return py::float_(byref ? *value->pdblVal : value->dblVal);
    case VT_BOOL: return py::bool_((byref ? *value->pboolVal : value->boolVal) != 0);
    // An error code stored in a VARIANT is a value like others: it is returned as a number and not
    // raised.
    case VT_ERROR: return py::int_(byref ? *value->pscode : value->scode);
    case VT_DATE: return dateFromDays(byref ? *value->pdate : value->date);
    case VT_BSTR: return textFromBstr(byref ? *value->pbstrVal : value->bstrVal);
    case VT_DISPATCH:
    // IDispatch derives from IUnknown, so both kinds of pointer can be read through the IUnknown
    // member.
    case VT_UNKNOWN: return interfaceValue(byref ? *value->ppunkVal : value->punkVal);
    default: throw py::type_error("a VARIANT of type " + std::to_string(vt) + " has no Python value");
  }
}

}  // namespace gvpy
