// The varnex Python module: scenes loaded, edited, rendered and baked into numpy arrays, and
// the noise library over arrays of points, all over the tool's own libraries.
#include <pybind11/pybind11.h>

#include "python/module.h"

PYBIND11_MODULE(_varnex, m) {
    m.doc() = "The compiled part of the varnex package; import varnex.";
    varnex::python::addScenes(m);
    varnex::python::addNoise(m);
}
