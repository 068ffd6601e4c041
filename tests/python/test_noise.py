"""varnex.noise against the C++ noise library, bit for bit, over every array layout and any
number of threads."""
import subprocess

import numpy as np
import pytest

import varnex
from conftest import TESTS_BIN

noise = varnex.noise
BASES = ["perlin2d", "perlin3d", "perlin4d", "simplex2d", "simplex3d", "simplex4d", "worley"]
TYPES = ["None", "Fractal", "Turbulence", "fBm", "fBm Turbulence", "Hetero Terrain", "Hybrid Multi Fractal",
         "Ridged Multi Fractal"]
METRICS = ["linear", "square", "manhattan", "chebychev", "minkovsky0.5", "minkovsky4"]


def bits(a):
    return np.ascontiguousarray(a, dtype=np.float32).view(np.uint32)


@pytest.fixture(scope="module")
def library(tmp_path_factory):
    """Points and the C++ library's values at them, as noise_points writes them."""
    out = tmp_path_factory.mktemp("noise") / "points.bin"
    subprocess.run([str(TESTS_BIN / "python_noise_points"), str(out)], check=True)
    raw = np.fromfile(out, dtype=np.uint8)
    n = int(raw[:4].view(np.uint32)[0])
    data = raw[4:].view(np.float32)
    points, data = data[: 4 * n].reshape(n, 4), data[4 * n:]
    records = {}
    for name in ["perlin2d", "perlin3d", "perlin4d", "simplex2d", "simplex3d", "simplex4d"]:
        records[name], data = data[:n], data[n:]
    for width in (None, 0.4):
        for basis in BASES:
            for t in TYPES:
                records[("fractal", width, basis, t)], data = data[:n], data[n:]
    for metric in METRICS:
        records[("worley", metric)], data = data[: 4 * n].reshape(n, 4), data[4 * n:]
    assert data.size == 0
    return points, records


# The reference values of the noise library's own tests (six printed decimals).
REFERENCE = [
    ("perlin2d", (0.3, 0.7), -0.324010), ("perlin2d", (-1.25, 2.5), 0.045922),
    ("perlin3d", (0.3, 0.7, 1.9), 0.338036), ("perlin3d", (-1.25, 2.5, -0.75), 0.029640),
    ("perlin4d", (0.3, 0.7, 1.9, 2.6), -0.137821), ("simplex2d", (0.3, 0.7), -0.141488),
    ("simplex2d", (-0.3, -0.7), 0.788490), ("simplex3d", (0.3, 0.7, 1.9), 0.290037),
    ("simplex3d", (-0.3, -0.7, -1.9), 0.067984), ("simplex4d", (0.3, 0.7, 1.9, 2.6), 0.014891),
]


@pytest.mark.parametrize("name,point,expected", REFERENCE)
def test_reference_values(name, point, expected):
    assert getattr(noise, name)(np.array([point], np.float32))[0] == pytest.approx(expected, abs=1.5e-6)


def test_fractal_and_worley_reference_values():
    p = np.array([[0.3, 0.7, 1.9]], np.float32)
    common = dict(basis="perlin3d", levels=3.5, h=0.5, lacunarity=2.0, offset=0.7, gain=2.0)
    for t, plain, filtered in [("fBm", 0.871072, 0.788558), ("Ridged Multi Fractal", 0.133085, 0.172100),
                               ("Hetero Terrain", 2.319087, 2.319087)]:
        assert noise.fractal(p, type=t, **common)[0] == pytest.approx(plain, abs=1.5e-6), t
        assert noise.fractal(p, type=t, width=1.0, **common)[0] == pytest.approx(filtered, abs=1.5e-6), t
    assert noise.worley(p, metric="linear", count=4)[0] == pytest.approx([0.875708, 1.743826, 2.066923, 2.070078],
                                                                           abs=1.5e-6)
    assert noise.worley(p, metric="minkovsky0.5", count=2)[0] == pytest.approx([1.768959, 3.880494], abs=1.5e-6)


def test_gradient_noises_are_the_librarys_bits(library):
    points, records = library
    for name, dims in [("perlin2d", 2), ("perlin3d", 3), ("perlin4d", 4), ("simplex2d", 2), ("simplex3d", 3),
                       ("simplex4d", 4)]:
        got = getattr(noise, name)(points[:, :dims])
        np.testing.assert_array_equal(bits(got), bits(records[name]), err_msg=name)


def test_fractal_is_the_librarys_bits_for_every_basis_and_type(library):
    points, records = library
    for (kind, *key), expected in records.items():
        if kind != "fractal":
            continue
        width, basis, t = key
        got = noise.fractal(points[:, :3], basis=basis, type=t, levels=3.5, lacunarity=2.1, h=0.6, offset=0.7,
                            gain=2.0, phase=0.25, width=width, spread=2.0, metric="manhattan", weights=(1.0, -0.5))
        np.testing.assert_array_equal(bits(got), bits(expected), err_msg=f"{basis} {t} width {width}")


def test_worley_is_the_librarys_distances(library):
    points, records = library
    for metric in METRICS:
        got = noise.worley(points[:, :3], metric=metric, count=4)
        np.testing.assert_array_equal(bits(got), bits(records[("worley", metric)]), err_msg=metric)
    # Fewer distances are the first of them; a spread divides them.
    got = noise.worley(points[:, :3], metric="square", count=2, spread=4.0)
    np.testing.assert_array_equal(bits(got), bits(records[("worley", "square")][:, :2] / np.float32(4.0)))


def test_fourth_coordinate_is_the_phase_of_a_4d_basis(library):
    points, _ = library
    p4 = points[:200].copy()
    p4[:, 3] = 0.25
    for basis in ["perlin4d", "simplex4d"]:
        np.testing.assert_array_equal(bits(noise.fractal(p4, basis=basis)),
                                      bits(noise.fractal(p4[:, :3], basis=basis, phase=0.25)), err_msg=basis)


def test_every_layout_and_dtype_gives_the_same_bits():
    rng = np.random.default_rng(7)
    base = rng.uniform(-50, 50, (6, 7, 3)).astype(np.float32)
    flat = base.reshape(-1, 3)
    expected = {
        "perlin3d": noise.perlin3d(flat).reshape(6, 7),
        "fractal": noise.fractal(flat, type="Turbulence", levels=4).reshape(6, 7),
        "worley": noise.worley(flat, count=3).reshape(6, 7, 3),
    }
    layouts = {
        "C float32": base,
        "C float64": base.astype(np.float64),
        "F float32": np.asfortranarray(base),
        "F float64": np.asfortranarray(base.astype(np.float64)),
        "strided": np.repeat(base, 2, axis=2)[:, :, ::2],
        "non-contiguous view": np.stack([base, base], axis=1)[:, 0],
        "list": base.tolist(),
    }
    for name, pts in layouts.items():
        got = {"perlin3d": noise.perlin3d(pts), "fractal": noise.fractal(pts, type="Turbulence", levels=4),
               "worley": noise.worley(pts, count=3)}
        for fn, value in got.items():
            assert value.dtype == np.float32 and value.shape == expected[fn].shape, (name, fn, value.shape)
            np.testing.assert_array_equal(bits(value), bits(expected[fn]), err_msg=f"{fn} {name}")
    # One point gives a 0-d result; no points an empty one of the leading shape.
    assert noise.perlin3d(base[0, 0]).shape == ()
    assert noise.perlin3d(base[0, 0]) == expected["perlin3d"][0, 0]
    assert noise.simplex3d(np.zeros((0, 4, 3), np.float32)).shape == (0, 4)
    # Float64 values are narrowed to float32 before the noise, as the C++ library takes them.
    p64 = rng.uniform(-50, 50, (100, 3))
    p64[:6] = [[1e300, 0.5, 0.5], [-1e300, 0.5, 0.5], [np.nan, 1, 2], [np.inf, 1, 2], [1e-300, 3, 4],
               [0.1 + 2 ** -30, 0.2, 0.3]]
    with np.errstate(over="ignore"):
        p32 = p64.astype(np.float32)
    np.testing.assert_array_equal(bits(noise.simplex3d(p64)), bits(noise.simplex3d(p32)))
    np.testing.assert_array_equal(bits(noise.worley(p64)), bits(noise.worley(p32)))


@pytest.mark.parametrize("call,points,expected", [
    (noise.perlin3d, np.zeros((5, 2), np.float32), r"perlin3d expects points of shape \(\.\.\., 3\), not \(5, 2\)"),
    (noise.perlin2d, np.zeros((5, 3), np.float32), r"\(\.\.\., 2\), not \(5, 3\)"),
    (noise.perlin4d, np.zeros(4 * 3, np.float32), r"\(\.\.\., 4\), not \(12,\)"),
    (noise.worley, np.zeros((5, 4), np.float32), r"worley expects points of shape \(\.\.\., 3\)"),
    (noise.perlin3d, np.zeros((5, 3), np.int32), r"\(\.\.\., 3\) as float32 or float64, not int32"),
    (noise.simplex3d, np.zeros((5, 3), np.float16), r"as float32 or float64, not float16"),
    (noise.perlin3d, np.float32(1.0), r"\(\.\.\., 3\), not \(\)"),
    (lambda p: noise.fractal(p, basis="perlin4d"), np.zeros((2, 2)), r"\(\.\.\., 3\) or \(\.\.\., 4\), not \(2, 2\)"),
])
def test_wrong_shapes_and_dtypes_name_the_expected_shape(call, points, expected):
    with pytest.raises(ValueError, match=expected):
        call(points)


@pytest.mark.parametrize("kwargs,expected", [
    (dict(type="fbn"), r'unknown fractal type "fbn" \(did you mean "fBm"\?\)'),
    (dict(basis="perlin5d"), r'unknown basis "perlin5d" \(did you mean'),
    (dict(type=8), r"fractal type 8 is out of range 0 to 7"),
    (dict(levels=0.5), r"levels 0.5 is out of range 1 to 20"),
    (dict(lacunarity=float("nan")), r"lacunarity nan is out of range"),
    (dict(weights=()), r"weights holds 1 to 4"),
    (dict(metric="euclid"), r'unknown metric "euclid"'),
    (dict(threads=-1), r"threads is 0"),
])
def test_bad_fractal_settings_are_named(kwargs, expected):
    with pytest.raises(ValueError, match=expected):
        noise.fractal(np.zeros((2, 3), np.float32), **kwargs)


def test_names_fold_case_and_spacing_and_take_positions():
    p = np.random.default_rng(3).uniform(-9, 9, (50, 3)).astype(np.float32)
    a = noise.fractal(p, basis="simplex3d", type="Ridged Multi Fractal", offset=1.0, gain=2.0)
    for basis, t in [("Simplex 3D", "ridged_multi_fractal"), (4, 7), ("SIMPLEX3D", "ridgedmultifractal")]:
        np.testing.assert_array_equal(bits(noise.fractal(p, basis=basis, type=t, offset=1.0, gain=2.0)), bits(a))
    with pytest.raises(ValueError, match="count is 1 to 4"):
        noise.worley(p, count=5)
    with pytest.raises(ValueError, match="spread is more than 0"):
        noise.worley(p, spread=0.0)


def test_out_is_filled_in_place_of_a_new_array():
    p = np.random.default_rng(2).uniform(-20, 20, (3000, 3)).astype(np.float32)
    for call, shape in [(noise.perlin3d, (3000,)), (lambda q, **k: noise.fractal(q, type="Turbulence", **k), (3000,)),
                        (lambda q, **k: noise.worley(q, count=3, **k), (3000, 3))]:
        out = np.full(shape, np.nan, np.float32)
        assert call(p, out=out) is out
        np.testing.assert_array_equal(bits(out), bits(call(p)))
    fortran = np.asfortranarray(p.reshape(30, 100, 3))
    out = np.empty((30, 100), np.float32, order="F")
    np.testing.assert_array_equal(noise.simplex3d(fortran, out=out), noise.simplex3d(p).reshape(30, 100))
    for out, message in [
        (np.empty(2999, np.float32), r"C-contiguous float32 array of shape \(3000,\), not float32 \(2999,\)"),
        (np.empty(3000, np.float64), r"not float64 \(3000,\)"),
        (np.empty((3000, 2), np.float32)[:, 0], "C-contiguous"),
        (np.empty(3000, np.float32).view(), None),
        (p[:1000].reshape(-1), "shares memory with the points"),
        ([0.0] * 3000, "float32 array"),
    ]:
        if message is None:
            out.flags.writeable = False
            message = "writeable"
        with pytest.raises(ValueError, match=message):
            noise.perlin3d(p, out=out)


def test_any_thread_count_gives_the_same_bits():
    # Several chunks of points, so that the threads share them.
    p = np.random.default_rng(11).uniform(-300, 300, (40_000, 3)).astype(np.float32)
    calls = {
        "perlin3d": lambda t: noise.perlin3d(p, threads=t),
        "simplex4d": lambda t: noise.simplex4d(np.concatenate([p, p[:, :1]], axis=1), threads=t),
        "fractal": lambda t: noise.fractal(p, type="Hybrid Multi Fractal", offset=0.5, gain=1.5, threads=t),
        "worley": lambda t: noise.worley(p, count=2, metric="chebychev", threads=t),
    }
    for name, call in calls.items():
        one = bits(call(1))
        for t in (0, 3, 16):
            np.testing.assert_array_equal(bits(call(t)), one, err_msg=f"{name} threads={t}")


def test_the_gil_is_released_during_a_batch():
    import threading
    import time

    # A call of a tenth of a second or more, so that a loaded machine still schedules this
    # thread within the middle half of it.
    p = np.random.default_rng(5).uniform(-100, 100, (2_000_000, 3)).astype(np.float32)
    span = []

    def work():
        span.append(time.perf_counter())
        noise.fractal(p, levels=16, threads=1)
        span.append(time.perf_counter())

    t = threading.Thread(target=work)
    ticks = []
    t.start()
    while t.is_alive():
        ticks.append(time.perf_counter())
    t.join()
    # Under a held GIL this thread could not run while the call runs: no tick would lie in it.
    begin, end = span
    inside = [x for x in ticks if begin + (end - begin) * 0.25 < x < end - (end - begin) * 0.25]
    assert inside, f"no tick during the {end - begin:.3f} s call"
