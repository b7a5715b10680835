// C++ access to SAFEARRAYs: SafeArray owns one, SafeArrayView<T> borrows one
// for a scope, checked and locked, as a span of T.
//
//   SafeArray values = SafeArray::create(VT_R8, 3);          // owns; empty on failure
//   if (SafeArrayView<double> view{values.get()}) {           // checked and locked
//     for (double& v : view) v *= 2;                          // std::span<double>
//   }                                                         // unlocked here
//
// A member that receives a SAFEARRAY* from a client reads it through a view:
// the view refuses an array that is not one well-formed dimension of T
// (status() tells why), so no member indexes memory the array does not have.
// While a view lives the array is locked: SafeArrayDestroy, SafeArrayRedim
// and VariantClear of its holder fail with DISP_E_ARRAYISLOCKED.
#pragma once

#include <cstddef>
#include <cstring>
#include <span>
#include <type_traits>
#include <utility>

#include "gv/platform/safearray.h"
#include "gv/platform/variant.h"

namespace gv::platform {

// S_OK when array is a well-formed one-dimensional array (its element size,
// features, data and bounds agree with its own element type) whose elements
// are elementType. DISP_E_BADVARTYPE for an ill-formed or null array,
// DISP_E_TYPEMISMATCH for a well-formed array of another element type.
GV_PLATFORM_API HRESULT checkSafeArray(const SAFEARRAY* array, VARTYPE elementType);

// The element type of a C++ element type. VARIANT_BOOL is a SHORT, so a view
// of VT_BOOL elements names it: SafeArrayView<VARIANT_BOOL, VT_BOOL>.
template <class T>
inline constexpr VARTYPE kArrayElementType = VT_EMPTY;
template <> inline constexpr VARTYPE kArrayElementType<BYTE> = VT_UI1;
template <> inline constexpr VARTYPE kArrayElementType<SHORT> = VT_I2;
template <> inline constexpr VARTYPE kArrayElementType<LONG> = VT_I4;
template <> inline constexpr VARTYPE kArrayElementType<FLOAT> = VT_R4;
template <> inline constexpr VARTYPE kArrayElementType<DOUBLE> = VT_R8;
template <> inline constexpr VARTYPE kArrayElementType<BSTR> = VT_BSTR;
template <> inline constexpr VARTYPE kArrayElementType<IUnknown*> = VT_UNKNOWN;
template <> inline constexpr VARTYPE kArrayElementType<IDispatch*> = VT_DISPATCH;
template <> inline constexpr VARTYPE kArrayElementType<VARIANT> = VT_VARIANT;

// A locked, checked view of a borrowed array's elements. T may be const for
// read-only use. An invalid view (null, ill-formed or another element type)
// is empty and converts to false; status() is then its DISP_E_* code.
template <class T, VARTYPE VT = kArrayElementType<std::remove_const_t<T>>>
class SafeArrayView {
  static_assert(VT != VT_EMPTY, "no SAFEARRAY element type for this C++ type");

 public:
  explicit SafeArrayView(SAFEARRAY* array) {
    status_ = checkSafeArray(array, VT);
    if (FAILED(status_)) return;
    status_ = SafeArrayLock(array);
    if (FAILED(status_)) return;
    array_ = array;
    elements_ = std::span<T>(static_cast<T*>(array->pvData), array->rgsabound[0].cElements);
  }
  ~SafeArrayView() { release(); }
  SafeArrayView(const SafeArrayView&) = delete;
  SafeArrayView& operator=(const SafeArrayView&) = delete;
  SafeArrayView(SafeArrayView&& other) noexcept
      : array_(std::exchange(other.array_, nullptr)), elements_(std::exchange(other.elements_, {})),
        status_(other.status_) {}
  SafeArrayView& operator=(SafeArrayView&& other) noexcept {
    if (this != &other) {
      release();
      array_ = std::exchange(other.array_, nullptr);
      elements_ = std::exchange(other.elements_, {});
      status_ = other.status_;
    }
    return *this;
  }

  explicit operator bool() const { return array_ != nullptr; }
  HRESULT status() const { return status_; }

  std::span<T> elements() const { return elements_; }
  std::size_t size() const { return elements_.size(); }
  bool empty() const { return elements_.empty(); }
  T* data() const { return elements_.data(); }
  T& operator[](std::size_t i) const { return elements_[i]; }
  auto begin() const { return elements_.begin(); }
  auto end() const { return elements_.end(); }
  // The index of element 0 as the array's clients number it.
  LONG lowerBound() const { return array_ ? array_->rgsabound[0].lLbound : 0; }
  // True when index (in the client's numbering) names an element.
  bool contains(LONG index) const {
    const long long offset = static_cast<long long>(index) - lowerBound();
    return offset >= 0 && offset < static_cast<long long>(elements_.size());
  }
  // Element at index in the client's numbering; contains(index) must hold.
  T& at(LONG index) const { return elements_[static_cast<std::size_t>(index - lowerBound())]; }

 private:
  void release() {
    if (array_) SafeArrayUnlock(std::exchange(array_, nullptr));
    elements_ = {};
  }

  SAFEARRAY* array_ = nullptr;
  std::span<T> elements_;
  HRESULT status_ = DISP_E_BADVARTYPE;
};

// Owns one SAFEARRAY and destroys it with itself.
class GV_PLATFORM_API SafeArray {
 public:
  SafeArray() = default;
  // A new zeroed array of count elements; empty (false) when vt is not a
  // supported element type or memory runs out.
  static SafeArray create(VARTYPE vt, ULONG count, LONG lowerBound = 0);
  // Takes over an array the caller owns.
  static SafeArray attach(SAFEARRAY* array) {
    SafeArray a;
    a.array_ = array;
    return a;
  }
  // A deep copy (BSTRs duplicated, references added); empty for a null or
  // ill-formed source.
  static SafeArray copyOf(const SAFEARRAY* array);
  // An array of the values, lower bound 0.
  // Numbers only: BSTR, interface and VARIANT elements own what they hold
  // and go in one by one (SafeArrayPutElement).
  template <class T>
  static SafeArray fromValues(std::span<const T> values, VARTYPE vt = kArrayElementType<T>) {
    static_assert(std::is_arithmetic_v<T>, "numbers only");
    SafeArray a = create(vt, static_cast<ULONG>(values.size()));
    if (a && a.array_->cbElements != sizeof(T)) a.reset();
    if (a && !values.empty()) std::memcpy(a.array_->pvData, values.data(), values.size_bytes());
    return a;
  }

  SafeArray(SafeArray&& other) noexcept : array_(std::exchange(other.array_, nullptr)) {}
  SafeArray& operator=(SafeArray&& other) noexcept {
    std::swap(array_, other.array_);
    return *this;
  }
  SafeArray(const SafeArray&) = delete;
  SafeArray& operator=(const SafeArray&) = delete;
  ~SafeArray() { reset(); }

  SAFEARRAY* get() const { return array_; }
  explicit operator bool() const { return array_ != nullptr; }
  // Destroys what is held (an array locked by a view stays with its holder,
  // so destroy only after the views).
  void reset();
  SAFEARRAY* detach() { return std::exchange(array_, nullptr); }
  // Releases what is held and hands out the slot for an [out] argument.
  SAFEARRAY** out() {
    reset();
    return &array_;
  }

  // Hands the array to an [in, out] or [out] slot, destroying what the slot
  // held: S_OK, or DISP_E_ARRAYISLOCKED (slot and this unchanged) while the
  // old array is locked.
  HRESULT giveTo(SAFEARRAY*& slot);

  // VT_EMPTY when empty.
  VARTYPE elementType() const { return array_ ? array_->vt : static_cast<VARTYPE>(VT_EMPTY); }
  ULONG size() const { return array_ ? array_->rgsabound[0].cElements : 0; }
  LONG lowerBound() const { return array_ ? array_->rgsabound[0].lLbound : 0; }

  template <class T, VARTYPE VT = kArrayElementType<std::remove_const_t<T>>>
  SafeArrayView<T, VT> view() const {
    return SafeArrayView<T, VT>(array_);
  }

 private:
  SAFEARRAY* array_ = nullptr;
};

}  // namespace gv::platform
