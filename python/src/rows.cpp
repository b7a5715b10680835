#include "rows.h"

#include <pybind11/numpy.h>

#include <string>

#include "apartment.h"
#include "gv/typelib/gvpicture.h"
#include "gv/typelib/gvraster.h"
#include "object.h"

namespace py = pybind11;

namespace gvpy {
namespace {

template <class Rows>
gv::platform::ComPtr<Rows> companion(Object& object) {
  gv::platform::ComPtr<Rows> rows;
  if (object.get()) object.get()->QueryInterface(Rows::uuid, rows.putVoid());
  return rows;
}

// Calls a row member of the companion (row, first = 0, count = columns, the
// row's place in data) for every row, without the GIL; the first failure
// ends it and raises "MEMBER failed".
template <class Rows, class T, class Member>
void eachRow(Rows* access, Member member, const char* name, long rows, long columns, T* data) {
  HRESULT hr = withoutGil([&] {
    for (long r = 0; r < rows; ++r) {
      HRESULT h = (access->*member)(r, 0, columns, data + r * columns);
      if (FAILED(h)) return h;
    }
    return S_OK;
  });
  if (FAILED(hr)) throw py::value_error(std::string(name) + " failed");
}

// A rows x columns array of the object's values; None when it has no row companion.
template <class Rows, class T, class Member>
py::object readRows(Object& object, long rows, long columns, Member member, const char* name) {
  if (rows < 0 || columns < 0) throw py::value_error("negative size");
  Apartment apartment;
  auto access = companion<Rows>(object);
  if (!access) return py::none();
  py::array_t<T> out({rows, columns});
  eachRow(access.get(), member, name, rows, columns, out.mutable_data());
  return out;
}

// The object's values from a rows x columns array: True, or None when it has
// no row companion.
template <class Rows, class T, class Member>
py::object writeRows(Object& object, const py::array_t<T, py::array::c_style | py::array::forcecast>& values,
                     Member member, const char* name) {
  if (values.ndim() != 2) throw py::value_error("a two-dimensional array is needed");
  const long rows = static_cast<long>(values.shape(0)), columns = static_cast<long>(values.shape(1));
  Apartment apartment;
  auto access = companion<Rows>(object);
  if (!access) return py::none();
  // The members take a plain pointer but only read through it.
  eachRow(access.get(), member, name, rows, columns, const_cast<T*>(values.data()));
  return py::bool_(true);
}

py::object gridRead(Object& grid, long rows, long columns) {
  return readRows<IgvGridRows, double>(grid, rows, columns, &IgvGridRows::GetRowValues, "GetRowValues");
}

py::object gridWrite(Object& grid, py::array_t<double, py::array::c_style | py::array::forcecast> cells) {
  return writeRows<IgvGridRows, double>(grid, cells, &IgvGridRows::PutRowValues, "PutRowValues");
}

py::object imageRead(Object& image, long rows, long columns) {
  return readRows<IgvImageRows, uint32_t>(image, rows, columns, &IgvImageRows::GetRowColors, "GetRowColors");
}

py::object imageWrite(Object& image, py::array_t<uint32_t, py::array::c_style | py::array::forcecast> colors) {
  return writeRows<IgvImageRows, uint32_t>(image, colors, &IgvImageRows::PutRowColors, "PutRowColors");
}

}  // namespace

void defineRows(py::module_& m) {
  m.def("grid_read", &gridRead, "all cells as doubles (rows x columns), or None without a row companion");
  m.def("grid_write", &gridWrite, "all cells from a rows x columns array, or None without a row companion");
  m.def("image_read", &imageRead, "all pixels as OLE_COLOR (rows x columns), or None without a row companion");
  m.def("image_write", &imageWrite, "all pixels from OLE_COLOR values, or None without a row companion");
}

}  // namespace gvpy
