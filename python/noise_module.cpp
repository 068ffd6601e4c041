// varnex.noise: the noise library over numpy arrays of points. Points come as any leading
// shape (..., D), float32 or float64, C- or F-ordered; they are read a chunk at a time into
// coordinate rows (float64 narrowed to float on the way, the one conversion) and evaluated on
// every core with the GIL released. Every point's value depends on that point alone, so the
// results are the same bits on any number of threads, and the same bits as the C++ library.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "app/scene/suggest.h"
#include "noise/cellular_noise.h"
#include "noise/fractal_noise.h"
#include "noise/gradient_noise.h"
#include "noise/noise_batch.h"
#include "python/module.h"

namespace varnex::python {

// deinterleave.cpp: x, y, z of n points side by side into three rows of floats.
void splitPoints3(const float* p, size_t n, float* x, float* y, float* z);
void splitPoints3(const double* p, size_t n, float* x, float* y, float* z);

namespace {

// Points per chunk: a chunk's points, their coordinate rows and the values stay in the
// first-level cache between the split and the noise. Threads take blocks of chunks.
constexpr size_t CHUNK = 256;
constexpr size_t BLOCK = 64 * CHUNK;

std::string shapeText(const py::array& a) {
    std::string s = "(";
    for (py::ssize_t i = 0; i < a.ndim(); ++i) s += (i ? ", " : "") + std::to_string(a.shape(i));
    return s + (a.ndim() == 1 ? ",)" : ")");
}

// The expected shape as a message gives it: "(..., 3)" or "(..., 3) or (..., 4)".
std::string expectedShape(const std::vector<int>& dims) {
    std::string s;
    for (size_t i = 0; i < dims.size(); ++i)
        s += (i ? (i + 1 == dims.size() ? " or " : ", ") : "") + std::string("(..., ") + std::to_string(dims[i]) + ")";
    return s;
}

// Points of a batch call and where each coordinate of point i lies.
class PointArray {
public:
    PointArray(const py::object& points, const std::vector<int>& dims, const char* function) {
        py::array a = py::module_::import("numpy").attr("asarray")(points);
        const py::dtype dt = a.dtype();
        const std::string expected = expectedShape(dims);
        if (dt.kind() != 'f' || (dt.itemsize() != 4 && dt.itemsize() != 8))
            throw py::value_error(std::string(function) + " expects points of shape " + expected +
                                  " as float32 or float64, not " + dt.attr("name").cast<std::string>());
        if (a.ndim() < 1 || std::find(dims.begin(), dims.end(), static_cast<int>(a.shape(a.ndim() - 1))) == dims.end())
            throw py::value_error(std::string(function) + " expects points of shape " + expected + ", not " +
                                  shapeText(a));
        const bool c = (a.flags() & py::array::c_style) != 0, f = (a.flags() & py::array::f_style) != 0;
        if (!c && !f) a = py::module_::import("numpy").attr("ascontiguousarray")(a);
        fortran_ = !c && f;
        isDouble_ = dt.itemsize() == 8;
        dims_ = static_cast<int>(a.shape(a.ndim() - 1));
        count_ = 1;
        for (py::ssize_t i = 0; i + 1 < a.ndim(); ++i) {
            lead_.push_back(a.shape(i));
            count_ *= static_cast<size_t>(a.shape(i));
        }
        data_ = a.data();
        array_ = a;
    }

    int dims() const { return dims_; }
    size_t count() const { return count_; }

    // A float32 result of the leading shape followed by extra values per point (0: none), in
    // the points' memory order; value k of point i lies at index(i, k, extra).
    // Or out, when given: a writeable float32 array of that shape and order, which the
    // values then fill in place of a new array.
    py::array result(int extra, const py::object& out, const char* function) const {
        std::vector<py::ssize_t> shape = lead_;
        if (extra > 0) shape.push_back(extra);
        if (out.is_none()) {
            if (fortran_) return py::array_t<float, py::array::f_style>(shape);
            return py::array_t<float, py::array::c_style>(shape);
        }
        std::string want = "(";
        for (size_t i = 0; i < shape.size(); ++i) want += (i ? ", " : "") + std::to_string(shape[i]);
        want += shape.size() == 1 ? ",)" : ")";
        const char* order = fortran_ ? "F" : "C";
        const std::string expected = std::string(function) + " out= expects a writeable " + order +
                                     "-contiguous float32 array of shape " + want;
        if (!py::isinstance<py::array>(out)) throw py::value_error(expected);
        py::array a = out;
        bool ok = a.dtype().kind() == 'f' && a.dtype().itemsize() == 4 && a.writeable() &&
                  (a.flags() & (fortran_ ? py::array::f_style : py::array::c_style)) &&
                  a.ndim() == static_cast<py::ssize_t>(shape.size());
        for (size_t i = 0; ok && i < shape.size(); ++i) ok = a.shape(i) == shape[i];
        if (!ok) {
            std::string got = "(";
            for (py::ssize_t i = 0; i < a.ndim(); ++i) got += (i ? ", " : "") + std::to_string(a.shape(i));
            got += a.ndim() == 1 ? ",)" : ")";
            throw py::value_error(expected + ", not " + a.dtype().attr("name").cast<std::string>() + " " + got);
        }
        if (py::module_::import("numpy").attr("may_share_memory")(a, array_).cast<bool>())
            throw py::value_error(std::string(function) + " out= shares memory with the points");
        return a;
    }
    size_t index(size_t i, int k, int extra) const {
        return fortran_ ? static_cast<size_t>(k) * count_ + i : i * static_cast<size_t>(extra > 0 ? extra : 1) + k;
    }

    // Coordinates of points [begin, begin + n) into rows: rows[c][j] is coordinate c of point
    // begin + j, as a float.
    void read(size_t begin, size_t n, float* const* rows) const {
        if (isDouble_) readAs(static_cast<const double*>(data_), begin, n, rows);
        else readAs(static_cast<const float*>(data_), begin, n, rows);
    }

    // Coordinate c of the points from begin on where it lies contiguous as float (an
    // F-ordered float32 array), else nullptr.
    const float* column(int c, size_t begin) const {
        if (!fortran_ || isDouble_) return nullptr;
        return static_cast<const float*>(data_) + static_cast<size_t>(c) * count_ + begin;
    }

private:
    template <class T>
    void readAs(const T* data, size_t begin, size_t n, float* const* rows) const {
        if (fortran_) {
            for (int c = 0; c < dims_; ++c) {
                const T* col = data + static_cast<size_t>(c) * count_ + begin;
                float* row = rows[c];
                for (size_t j = 0; j < n; ++j) row[j] = static_cast<float>(col[j]);
            }
            return;
        }
        if (dims_ == 3) return splitPoints3(data + begin * 3, n, rows[0], rows[1], rows[2]);
        switch (dims_) {
            case 2: return interleaved<2>(data + begin * 2, n, rows);
            case 3: return interleaved<3>(data + begin * 3, n, rows);
            case 4: return interleaved<4>(data + begin * 4, n, rows);
            default: break;
        }
    }

    // Points side by side (x, y, z, x, y, z, ...) into rows, with the width known so that the
    // loop becomes vector loads and shuffles.
    template <int D, class T>
    static void interleaved(const T* __restrict p, size_t n, float* const* rows) {
        float* __restrict r[D];
        for (int c = 0; c < D; ++c) r[c] = rows[c];
        for (size_t j = 0; j < n; ++j)
            for (int c = 0; c < D; ++c) r[c][j] = static_cast<float>(p[j * D + c]);
    }

    py::array array_;
    std::vector<py::ssize_t> lead_;
    int dims_ = 0;
    size_t count_ = 0;
    bool fortran_ = false, isDouble_ = false;
    const void* data_ = nullptr;
};

// Runs body(begin, end) over [0, n) in chunks of at most CHUNK points on threads threads (0:
// every core) with the GIL released.
void forChunks(size_t n, int threads, const std::function<void(size_t, size_t)>& body) {
    if (n == 0) return;
    py::gil_scoped_release release;
    const size_t blocks = (n + BLOCK - 1) / BLOCK;
    const auto block = [&](size_t k) {
        const size_t end = std::min(n, (k + 1) * BLOCK);
        for (size_t b = k * BLOCK; b < end; b += CHUNK) body(b, std::min(end, b + CHUNK));
    };
    if (blocks == 1 || threads == 1) {
        for (size_t k = 0; k < blocks; ++k) block(k);
        return;
    }
    const auto all = [&] {
        tbb::parallel_for(tbb::blocked_range<size_t>(0, blocks), [&](const tbb::blocked_range<size_t>& r) {
            for (size_t k = r.begin(); k != r.end(); ++k) block(k);
        });
    };
    if (threads > 0) {
        tbb::task_arena arena(threads);
        arena.execute(all);
    } else {
        all();
    }
}

void checkThreads(int threads) {
    if (threads < 0) throw py::value_error("threads is 0 (every core) or more, not " + std::to_string(threads));
}

// A row of coordinates per dimension, for one chunk.
struct Rows {
    float x[CHUNK], y[CHUNK], z[CHUNK], w[CHUNK];
    float* rows[4] = {x, y, z, w};
};

// ---- the gradient noises

enum class Gradient { Perlin2, Perlin3, Perlin4, Simplex2, Simplex3, Simplex4 };

py::array gradient(const py::object& points, const py::object& into, int threads, Gradient g, int dims,
                   const char* name) {
    checkThreads(threads);
    const PointArray p(points, {dims}, name);
    py::array out = p.result(0, into, name);
    float* o = static_cast<float*>(out.mutable_data());
    forChunks(p.count(), threads, [&](size_t b, size_t e) {
        const size_t n = e - b;
        if (g == Gradient::Perlin3 || g == Gradient::Simplex3) {
            const float *x = p.column(0, b), *y = p.column(1, b), *z = p.column(2, b);
            Rows rows;
            if (!x) {
                p.read(b, n, rows.rows);
                x = rows.x, y = rows.y, z = rows.z;
            }
            if (g == Gradient::Perlin3) perlin3D(x, y, z, o + b, n);
            else simplex3D(x, y, z, o + b, n);
            return;
        }
        Rows rows;
        p.read(b, n, rows.rows);
        const float *x = rows.x, *y = rows.y, *z = rows.z, *w = rows.w;
        float* r = o + b;
        switch (g) {
            case Gradient::Perlin2: for (size_t j = 0; j < n; ++j) r[j] = perlin2D(x[j], y[j]); break;
            case Gradient::Simplex2: for (size_t j = 0; j < n; ++j) r[j] = simplex2D(x[j], y[j]); break;
            case Gradient::Perlin4: for (size_t j = 0; j < n; ++j) r[j] = perlin4D(x[j], y[j], z[j], w[j]); break;
            case Gradient::Simplex4: for (size_t j = 0; j < n; ++j) r[j] = simplex4D(x[j], y[j], z[j], w[j]); break;
            default: break;
        }
    });
    return out;
}

// ---- names of bases, fractal types and metrics, as the noise map lists them

// Lower case, letters and digits only: "Ridged Multi Fractal" and "ridged_multi_fractal" are
// both "ridgedmultifractal", "Minkovsky 0.5" is "minkovsky05".
std::string folded(const std::string& s) {
    std::string out;
    for (unsigned char c : s)
        if (std::isalnum(c)) out += static_cast<char>(std::tolower(c));
    return out;
}

// The position of a name (or a position given as a number) in a list of names.
int choice(const py::handle& value, const std::vector<std::string>& names, const char* what) {
    std::string known;
    for (const std::string& n : names) known += (known.empty() ? "\"" : ", \"") + n + "\"";
    if (py::isinstance<py::int_>(value) && !py::isinstance<py::bool_>(value)) {
        const long i = value.cast<long>();
        if (i < 0 || i >= static_cast<long>(names.size()))
            throw py::value_error(std::string(what) + " " + std::to_string(i) + " is out of range 0 to " +
                                  std::to_string(names.size() - 1) + " (" + known + ")");
        return static_cast<int>(i);
    }
    if (!py::isinstance<py::str>(value))
        throw py::value_error(std::string(what) + " is one of " + known + ", not " +
                              py::repr(value).cast<std::string>());
    const std::string given = value.cast<std::string>();
    for (size_t i = 0; i < names.size(); ++i)
        if (folded(names[i]) == folded(given)) return static_cast<int>(i);
    throw py::value_error(std::string("unknown ") + what + " \"" + given + "\"" + didYouMean(given, names) +
                          " (known: " + known + ")");
}

// In the order of the noise map's noise_function list.
const std::vector<std::string> BASES = {"perlin2d", "perlin3d", "perlin4d", "simplex2d",
                                        "simplex3d", "simplex4d", "worley"};
// In the order of the noise map's fractalType list.
const std::vector<std::string> FRACTAL_TYPES = {"None", "Fractal", "Turbulence", "fBm", "fBm Turbulence",
                                                "Hetero Terrain", "Hybrid Multi Fractal", "Ridged Multi Fractal"};
// In the order of the noise map's worleyDistance list (cellular_noise.h's WorleyMetric).
const std::vector<std::string> METRICS = {"linear", "square", "manhattan", "chebychev", "minkovsky0.5", "minkovsky4"};

// A number inside the range the noise map gives the parameter.
float ranged(double v, double lo, double hi, const char* name) {
    if (!(v >= lo && v <= hi)) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "%s %g is out of range %g to %g", name, v, lo, hi);
        throw py::value_error(buf);
    }
    return static_cast<float>(v);
}

py::array fractal(const py::object& points, const py::object& basis, const py::object& type, double levels,
                  double lacunarity, double h, double offset, double gain, double phase, std::optional<double> width,
                  double spread, const py::object& metric, const std::vector<double>& weights, const py::object& into,
                  int threads) {
    checkThreads(threads);
    NoiseParams P;
    P.noise_function = choice(basis, BASES, "basis");
    P.fractalType = choice(type, FRACTAL_TYPES, "fractal type");
    P.levels = ranged(levels, 1.0, 20.0, "levels");
    P.fractalLacunarity = ranged(lacunarity, 0.0, 100.0, "lacunarity");
    P.fractalH = ranged(h, 0.0, 100.0, "h");
    P.fractalOffset = ranged(offset, 0.0, 100.0, "offset");
    P.fractalGain = ranged(gain, 0.0, 100.0, "gain");
    P.phase = ranged(phase, -1000.0, 1000.0, "phase");
    P.worleySpread = ranged(spread, 0.0, 1000.0, "spread");
    if (!(P.worleySpread > 0.0f)) throw py::value_error("spread is more than 0");
    P.worleyDistance = choice(metric, METRICS, "metric");
    if (weights.empty() || weights.size() > 4)
        throw py::value_error("weights holds 1 to 4 weights of F1..F4, not " + std::to_string(weights.size()));
    float* const wf[4] = {&P.wF1, &P.wF2, &P.wF3, &P.wF4};
    for (size_t k = 0; k < 4; ++k) *wf[k] = k < weights.size() ? ranged(weights[k], -1000.0, 1000.0, "weight") : 0.0f;
    const float w = width ? ranged(*width, 0.0, 1e30, "width") : 0.0f;
    rememberOctaveRatio(P);
    // 2D bases take (x, y) points too, 4D bases (x, y, z, w) points with w as the phase.
    std::vector<int> dims{3};
    if (P.noise_function == 0 || P.noise_function == 3) dims = {2, 3};
    if (P.noise_function == 2 || P.noise_function == 5) dims = {3, 4};
    const PointArray p(points, dims, "fractal");
    py::array out = p.result(0, into, "fractal");
    float* o = static_cast<float*>(out.mutable_data());
    forChunks(p.count(), threads, [&](size_t b, size_t e) {
        const size_t n = e - b;
        Rows rows;
        if (p.dims() == 2) std::fill(rows.z, rows.z + n, 0.0f);
        p.read(b, n, rows.rows);
        NoiseParams Q = P;
        for (size_t j = 0; j < n; ++j) {
            const Point3 q(rows.x[j], rows.y[j], rows.z[j]);
            if (p.dims() == 4) Q.phase = rows.w[j];
            o[b + j] = width ? fractalNoiseFiltered(q, w, Q) : fractalNoise(q, Q);
        }
    });
    return out;
}

py::array worley(const py::object& points, double spread, const py::object& metric, int count, const py::object& into,
                 int threads) {
    checkThreads(threads);
    const float s = ranged(spread, 0.0, 1000.0, "spread");
    if (!(s > 0.0f)) throw py::value_error("spread is more than 0");
    const int m = choice(metric, METRICS, "metric");
    if (count < 1 || count > 4) throw py::value_error("count is 1 to 4, not " + std::to_string(count));
    const PointArray p(points, {3}, "worley");
    py::array out = p.result(count, into, "worley");
    float* o = static_cast<float*>(out.mutable_data());
    forChunks(p.count(), threads, [&](size_t b, size_t e) {
        const size_t n = e - b;
        Rows rows;
        p.read(b, n, rows.rows);
        for (size_t j = 0; j < n; ++j) {
            const double q[3] = {rows.x[j], rows.y[j], rows.z[j]};
            double F[4];
            worleyDistances(q, count, m, F);
            for (int k = 0; k < count; ++k) o[p.index(b + j, k, count)] = static_cast<float>(F[k]) / s;
        }
    });
    return out;
}

const char* const POINTS_DOC =
    "    points: array of shape (..., {D}), float32 or float64 (converted once), C- or F-ordered;\n"
    "        any leading shape, which the result keeps.\n"
    "    out: a float32 array to fill in place of a new one (C-contiguous, or F-contiguous for\n"
    "        F-ordered points) of the result's shape; None (default) makes a new array.\n"
    "    threads: threads to run on; 0 (the default) takes every core. The result is the same\n"
    "        bits on any number of threads.\n";

std::string gradientDoc(const char* name, const char* call, int dims, bool batch) {
    std::string points = POINTS_DOC;
    points.replace(points.find("{D}"), 3, std::to_string(dims));
    return std::string(name) + " noise at each point: float32 values in -1..1, the same bits as the C++\n"
           "library's " + call + ".\n\n"
           "Args:\n" + points + "\n"
           "Returns:\n    float32 array of the points' leading shape (out, when given).\n\n"
           "Raises:\n    ValueError: the points are not of shape (..., " + std::to_string(dims) +
           ") or not floating point.\n" +
           (batch ? "\nRuns on the library's vector batch kernel.\n" : "");
}

}  // namespace

void addNoise(py::module_& parent) {
    py::module_ m = parent.def_submodule(
        "noise",
        "The Varnex noise library over numpy arrays of points.\n\n"
        "Every function takes points of any leading shape (..., D) in float32 or float64, C- or\n"
        "F-ordered, runs on every core with the GIL released and returns float32 values of the\n"
        "same leading shape, bit for bit what the C++ library gives, on any number of threads.");

    m.def("perlin2d", [](const py::object& p, const py::object& o, int t) { return gradient(p, o, t, Gradient::Perlin2, 2, "perlin2d"); },
          py::arg("points"), py::kw_only(), py::arg("out") = py::none(), py::arg("threads") = 0,
          gradientDoc("Improved Perlin 2D", "perlin2D(x, y)", 2, false).c_str());
    m.def("perlin3d", [](const py::object& p, const py::object& o, int t) { return gradient(p, o, t, Gradient::Perlin3, 3, "perlin3d"); },
          py::arg("points"), py::kw_only(), py::arg("out") = py::none(), py::arg("threads") = 0,
          gradientDoc("Improved Perlin 3D", "perlin3D(x, y, z)", 3, true).c_str());
    m.def("perlin4d", [](const py::object& p, const py::object& o, int t) { return gradient(p, o, t, Gradient::Perlin4, 4, "perlin4d"); },
          py::arg("points"), py::kw_only(), py::arg("out") = py::none(), py::arg("threads") = 0,
          gradientDoc("Improved Perlin 4D", "perlin4D(x, y, z, w)", 4, false).c_str());
    m.def("simplex2d", [](const py::object& p, const py::object& o, int t) { return gradient(p, o, t, Gradient::Simplex2, 2, "simplex2d"); },
          py::arg("points"), py::kw_only(), py::arg("out") = py::none(), py::arg("threads") = 0,
          gradientDoc("Simplex 2D", "simplex2D(x, y)", 2, false).c_str());
    m.def("simplex3d", [](const py::object& p, const py::object& o, int t) { return gradient(p, o, t, Gradient::Simplex3, 3, "simplex3d"); },
          py::arg("points"), py::kw_only(), py::arg("out") = py::none(), py::arg("threads") = 0,
          gradientDoc("Simplex 3D", "simplex3D(x, y, z)", 3, true).c_str());
    m.def("simplex4d", [](const py::object& p, const py::object& o, int t) { return gradient(p, o, t, Gradient::Simplex4, 4, "simplex4d"); },
          py::arg("points"), py::kw_only(), py::arg("out") = py::none(), py::arg("threads") = 0,
          gradientDoc("Simplex 4D", "simplex4D(x, y, z, w)", 4, false).c_str());

    m.def("fractal", &fractal, py::arg("points"), py::kw_only(), py::arg("basis") = "perlin3d",
          py::arg("type") = "fBm", py::arg("levels") = 8.0, py::arg("lacunarity") = 2.0, py::arg("h") = 1.0,
          py::arg("offset") = 0.0, py::arg("gain") = 1.0, py::arg("phase") = 0.0, py::arg("width") = py::none(),
          py::arg("spread") = 1.0, py::arg("metric") = "linear", py::arg("weights") = std::vector<double>{1.0},
          py::arg("out") = py::none(), py::arg("threads") = 0,
          "Fractal noise at each point, as the noise map layers its octaves (before its thresholds).\n\n"
          "Args:\n"
          "    points: array of shape (..., 3), float32 or float64, C- or F-ordered; (..., 2) for\n"
          "        the 2D bases (z is 0), (..., 4) for the 4D bases (the fourth coordinate is the\n"
          "        phase of each point).\n"
          "    basis: the noise of each octave: \"perlin2d\", \"perlin3d\" (default), \"perlin4d\",\n"
          "        \"simplex2d\", \"simplex3d\", \"simplex4d\" or \"worley\"; or its position in that list.\n"
          "    type: how the octaves combine: \"None\" (one octave), \"Fractal\", \"Turbulence\",\n"
          "        \"fBm\" (default), \"fBm Turbulence\", \"Hetero Terrain\", \"Hybrid Multi Fractal\"\n"
          "        or \"Ridged Multi Fractal\" (case, spaces and underscores do not matter), or its\n"
          "        position in that list.\n"
          "    levels: the number of octaves, 1 to 20; a fraction weighs the last one in part.\n"
          "    lacunarity: the frequency ratio of one octave to the next, 0 to 100 (fBm and the\n"
          "        types after it; Fractal and Turbulence always double).\n"
          "    h: the fractal increment: each octave's amplitude is lacunarity ** -h of the one\n"
          "        before, 0 to 100.\n"
          "    offset: added to each octave's noise by Hetero Terrain, Hybrid and Ridged Multi\n"
          "        Fractal, 0 to 100.\n"
          "    gain: the weight feedback of Hybrid and Ridged Multi Fractal, 0 to 100.\n"
          "    phase: the fourth coordinate of the 4D bases for (..., 3) points, -1000 to 1000.\n"
          "    width: the filter width in lattice units of the band-limited form (octaves fade out\n"
          "        as their width grows), 0 or more; None (default) evaluates unfiltered.\n"
          "    spread: the Worley basis's distances are divided by it, more than 0 up to 1000.\n"
          "    metric: the Worley basis's distance: \"linear\" (default), \"square\", \"manhattan\",\n"
          "        \"chebychev\", \"minkovsky0.5\" or \"minkovsky4\".\n"
          "    weights: the Worley basis's weights of F1..F4, 1 to 4 numbers in -1000..1000\n"
          "        (default (1,)).\n"
          "    out: a float32 array of the result's shape to fill in place of a new one.\n"
          "    threads: threads to run on; 0 (the default) takes every core; the same bits on any.\n\n"
          "Returns:\n    float32 array of the points' leading shape.\n\n"
          "Raises:\n    ValueError: a wrong shape or dtype of the points, an unknown name, or a value\n"
          "        out of its range.");

    m.def("worley", &worley, py::arg("points"), py::kw_only(), py::arg("spread") = 1.0,
          py::arg("metric") = "linear", py::arg("count") = 2, py::arg("out") = py::none(), py::arg("threads") = 0,
          "Worley (cellular) noise: the distances from each point to its nearest feature points.\n\n"
          "Args:\n"
          "    points: array of shape (..., 3), float32 or float64, C- or F-ordered.\n"
          "    spread: the distances are divided by it, more than 0 up to 1000 (default 1).\n"
          "    metric: \"linear\" (default), \"square\", \"manhattan\", \"chebychev\",\n"
          "        \"minkovsky0.5\" or \"minkovsky4\" (the noise map's Worley Distance list), or its\n"
          "        position in that list.\n"
          "    count: how many distances, F1 to F4: 1 to 4 (default 2).\n"
          "    out: a float32 array of the result's shape to fill in place of a new one.\n"
          "    threads: threads to run on; 0 (the default) takes every core; the same bits on any.\n\n"
          "Returns:\n    float32 array of shape (..., count), the distances in ascending order.\n\n"
          "Raises:\n    ValueError: a wrong shape or dtype of the points, or a value out of range.");

    m.def("vector_target", [] { return std::string(noiseVectorTarget()); },
          "The vector unit the noise kernels chose on this machine (\"AVX3\", \"AVX2\", ...).");
}

}  // namespace varnex::python
