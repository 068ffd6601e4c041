// The parts of the varnex Python module, each adding its names to the module.
#pragma once

#include <pybind11/pybind11.h>

namespace varnex::python {

namespace py = pybind11;

// varnex.noise: the noise library over numpy arrays of points.
void addNoise(py::module_& m);
// varnex.Scene, varnex.classes, varnex.params, varnex.write_image and varnex.SceneError.
void addScenes(py::module_& m);

}  // namespace varnex::python
