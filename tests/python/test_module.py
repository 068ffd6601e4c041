"""The module's names against the tool's: version, classes, parameters; and the help and
type stubs an editor completes them from."""
import ast
import json
import pathlib

import pytest

import varnex
from conftest import tool


def test_version_is_the_tools():
    assert tool("--version").stdout.strip() == f"varnex {varnex.__version__}"


def test_classes_are_those_varnex_classes_lists():
    listed = tool("classes").stdout.splitlines()[1:]
    classes = varnex.classes()
    assert [c["label"] for c in classes] == [line.split()[0] for line in listed]
    tile = next(c for c in classes if c["name"] == "VarnexTile")
    assert tile["library"] == "VarnexNoise.dlt"
    a, b = tile["class_id"]
    assert any(f"(0x{a:08X}, 0x{b:08X})" in line for line in listed)


@pytest.mark.parametrize("name", ["VarnexTile", "VarnexNoise", "Quiltex"])
def test_params_are_what_varnex_params_json_prints(name):
    assert varnex.params(name) == json.loads(tool("params", name, "--json").stdout)


def test_unknown_class_names_the_nearest():
    with pytest.raises(ValueError, match=r'unknown class "VarnexTyle" \(did you mean "VarnexTile"'):
        varnex.params("VarnexTyle")


def test_help_lists_every_parameter_of_the_noise_calls():
    import re

    for fn in [varnex.noise.fractal, varnex.noise.worley, varnex.noise.perlin3d]:
        signature, doc = fn.__doc__.split("\n", 1)
        names = re.findall(r"(\w+):", signature)
        assert names and names[0] == "points", signature
        for n in names:
            assert re.search(rf"^    {n}[:,]", doc, re.M), (fn.__name__, n)
    assert "levels: the number of octaves, 1 to 20" in varnex.noise.fractal.__doc__


def stub_names(path):
    tree = ast.parse(path.read_text())
    names = set()
    for node in tree.body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            names.add(node.name)
            if isinstance(node, ast.ClassDef):
                names |= {f"{node.name}.{n.name}" for n in node.body if isinstance(n, ast.FunctionDef)}
        elif isinstance(node, ast.AnnAssign):
            names.add(node.target.id)
    return names


DUNDERS = {"__getitem__", "__setitem__", "__iter__", "__contains__", "__len__"}


def public(obj, prefix=""):
    """The names a user reaches: functions and classes, and the methods and properties of the
    classes (with the container methods), as "Class.name"."""
    out = set()
    for n in dir(obj):
        v = getattr(obj, n)
        if (n.startswith("_") and n not in DUNDERS and n != "__version__") or isinstance(v, type(varnex)):
            continue
        out.add(prefix + n)
        if isinstance(v, type) and not prefix and not issubclass(v, BaseException):
            out |= public(v, n + ".")
    return out


def test_type_stubs_name_everything_the_module_offers():
    package = pathlib.Path(varnex.__file__).parent
    top = stub_names(package / "__init__.pyi")
    assert {"Scene.render", "Scene.bake", "Map.__setitem__", "__version__"} <= public(varnex)
    assert not public(varnex) - top, public(varnex) - top
    assert not public(varnex.noise) - stub_names(package / "noise.pyi")
