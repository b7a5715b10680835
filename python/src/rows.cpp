#include "rows.h"

#include <pybind11/numpy.h>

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

// (rows, columns) doubles; None when the object has no row companion.
py::object gridRead(Object& grid, long rows, long columns) {
  if (rows < 0 || columns < 0) throw py::value_error("negative size");
  Apartment apartment;
  auto access = companion<IgvGridRows>(grid);
  if (!access) return py::none();
  py::array_t<double> out({rows, columns});
  double* cells = out.mutable_data();
  HRESULT hr = withoutGil([&] {
    for (long r = 0; r < rows; ++r) {
      HRESULT h = access->GetRowValues(r, 0, columns, cells + r * columns);
      if (FAILED(h)) return h;
    }
    return S_OK;
  });
  if (FAILED(hr)) throw py::value_error("GetRowValues failed");
  return out;
}

py::object gridWrite(Object& grid, py::array_t<double, py::array::c_style | py::array::forcecast> cells) {
  if (cells.ndim() != 2) throw py::value_error("a two-dimensional array is needed");
  const long rows = static_cast<long>(cells.shape(0)), columns = static_cast<long>(cells.shape(1));
  Apartment apartment;
  auto access = companion<IgvGridRows>(grid);
  if (!access) return py::none();
  const double* data = cells.data();
  HRESULT hr = withoutGil([&] {
    for (long r = 0; r < rows; ++r) {
      HRESULT h = access->PutRowValues(r, 0, columns, const_cast<double*>(data + r * columns));
      if (FAILED(h)) return h;
    }
    return S_OK;
  });
  if (FAILED(hr)) throw py::value_error("PutRowValues failed");
  return py::bool_(true);
}

py::object imageRead(Object& image, long rows, long columns) {
  if (rows < 0 || columns < 0) throw py::value_error("negative size");
  Apartment apartment;
  auto access = companion<IgvImageRows>(image);
  if (!access) return py::none();
  py::array_t<uint32_t> out({rows, columns});
  uint32_t* pixels = out.mutable_data();
  HRESULT hr = withoutGil([&] {
    for (long r = 0; r < rows; ++r) {
      HRESULT h = access->GetRowColors(r, 0, columns, pixels + r * columns);
      if (FAILED(h)) return h;
    }
    return S_OK;
  });
  if (FAILED(hr)) throw py::value_error("GetRowColors failed");
  return out;
}

py::object imageWrite(Object& image, py::array_t<uint32_t, py::array::c_style | py::array::forcecast> colors) {
  if (colors.ndim() != 2) throw py::value_error("a two-dimensional array is needed");
  const long rows = static_cast<long>(colors.shape(0)), columns = static_cast<long>(colors.shape(1));
  Apartment apartment;
  auto access = companion<IgvImageRows>(image);
  if (!access) return py::none();
  const uint32_t* data = colors.data();
  HRESULT hr = withoutGil([&] {
    for (long r = 0; r < rows; ++r) {
      HRESULT h = access->PutRowColors(r, 0, columns, const_cast<uint32_t*>(data + r * columns));
      if (FAILED(h)) return h;
    }
    return S_OK;
  });
  if (FAILED(hr)) throw py::value_error("PutRowColors failed");
  return py::bool_(true);
}

}  // namespace

void defineRows(py::module_& m) {
  m.def("grid_read", &gridRead, "all cells as doubles (rows x columns), or None without a row companion");
  m.def("grid_write", &gridWrite, "all cells from a rows x columns array, or None without a row companion");
  m.def("image_read", &imageRead, "all pixels as OLE_COLOR (rows x columns), or None without a row companion");
  m.def("image_write", &imageWrite, "all pixels from OLE_COLOR values, or None without a row companion");
}

}  // namespace gvpy
