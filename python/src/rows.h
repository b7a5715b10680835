// Whole rows of a grid's cells and an image's pixels through the objects'
// row companions (IgvGridRows, IgvImageRows), which are not dual and so
// cannot be called by name: numpy arrays are filled or read a row at a time.
#pragma once

#include <pybind11/pybind11.h>

namespace gvpy {
void defineRows(pybind11::module_& m);
}
