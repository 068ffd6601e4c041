"""varnex.Scene against the tool: renders and bakes equal the files `varnex render` and
`varnex bake` write, edits are typed and checked as the scene reader checks them, errors
carry their file, line and parameter, and Ctrl-C stops a render at once."""
import json
import os
import signal
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import varnex
from conftest import EXAMPLES, quantised, read_image, stored, tool


@pytest.mark.parametrize("scene,args,depth", [
    ("noise_marble.json", dict(width=48, height=32), 8),
    ("tile_herringbone_floor.json", dict(width=40, height=40, samples=2, view="plane"), 16),
    ("gradient_lighting.json", dict(width=32, height=24, outputs=("color", "mono", "normal")), 16),
])
def test_render_equals_the_file_varnex_render_writes(tmp_path, scene, args, depth):
    s = varnex.Scene(EXAMPLES / scene)
    img = s.render(**args)
    outputs = args.get("outputs", ("color",))
    # --alpha: the module's normal map keeps its alpha, as the file then does.
    cli = ["render", EXAMPLES / scene, "-q", "-d", depth, "-o", tmp_path / "out_{output}.png",
           "--output", ",".join(outputs), "--alpha"]
    for k in ("width", "height", "samples", "view"):
        if k in args:
            cli += [f"--{k}", args[k]]
    tool(*cli)
    assert list(img) == list(outputs)
    for name in outputs:
        pixels, attrs = read_image(tmp_path / f"out_{name}.png")
        assert img[name].dtype == np.float32
        assert img[name].shape == pixels.shape
        np.testing.assert_array_equal(stored(img[name], depth, ".png"), pixels, err_msg=f"{scene} {name}")


def test_render_of_data_outputs_is_the_exr_bits(tmp_path):
    s = varnex.Scene(EXAMPLES / "noise_marble.json")
    img = s.render(width=20, height=16, outputs=("mono", "height"))
    tool("render", EXAMPLES / "noise_marble.json", "-q", "--width", 20, "--height", 16, "--output", "mono,height",
         "-o", tmp_path / "d_{output}.exr")
    for name in ("mono", "height"):
        pixels, _ = read_image(tmp_path / f"d_{name}.exr")
        np.testing.assert_array_equal(img[name].view(np.uint32), pixels.view(np.uint32), err_msg=name)


def test_edits_change_the_render_as_the_tool_does_with_set(tmp_path, brick_wall):
    brick_wall.maps["wall"]["tileWidth"] = 8
    brick_wall.maps["brick"]["fractalType"] = "Turbulence"
    img = brick_wall.render(width=32, height=32, view="plane")["color"]
    tool("render", EXAMPLES / "tile_brick_wall.json", "-q", "--width", 32, "--height", 32, "--view", "plane",
         "--set", "wall.tileWidth=8", "--set", "brick.fractalType=Turbulence", "-o", tmp_path / "w.png")
    np.testing.assert_array_equal(stored(img, 8, ".png"), read_image(tmp_path / "w.png")[0])


def test_parameter_values_read_back_as_the_scene_file_writes_them(brick_wall):
    wall, brick = brick_wall.maps["wall"], brick_wall.maps["brick"]
    assert wall.class_name == "VarnexTile" and brick.class_name == "VarnexNoise"
    assert list(brick_wall.maps) == ["wall", "brick", "tone"]
    # (parameter, value set, value read back): numbers, drop-downs by text and position,
    # colours from lists and numpy arrays, flags, sub-maps by name.
    cases = [
        (wall, "tileWidth", 8, 8.0),
        (wall, "tileWidth", np.float32(2.5), 2.5),
        (brick, "fractalType", "fBm", "fBm"),
        (brick, "fractalType", 1, "Fractal"),
        (brick, "color1", [0.25, 0.5, 1.0], [0.25, 0.5, 1.0]),
        (brick, "color2", np.array([0.5, 0.5, 0.25]), [0.5, 0.5, 0.25]),
        (brick, "useDistortion", True, True),
        (brick, "output.rgbLevel", 0.5, 0.5),  # a parameter of the texture output
        (wall, "map1", "tone", "tone"),
        (wall, "map1", brick, "brick"),
        (wall, "map1", None, None),
    ]
    for m, param, value, expected in cases:
        m[param] = value
        assert m[param] == expected, (param, value)
    brick["phase"] = {"keys": [[0, 0], [4800, 10]]}
    assert brick.get("phase", time=2400) == pytest.approx(5.0)
    assert "tileWidth" in wall and "nonsense" not in wall


@pytest.mark.parametrize("param,value,message", [
    ("tileWidht", 3, r'map "wall", parameter "tileWidht": unknown parameter \(did you mean "tileWidth"'),
    ("tileWidth", 1e9, r'parameter "tileWidth": 1000000000.0 is out of range 0 to 1000000'),
    ("tileWidth", "wide", r'parameter "tileWidth": .*number'),
    ("tileWidth", float("nan"), r'parameter "tileWidth": .*Out of range float values are not JSON compliant'),
    ("style", "Flemish Bnd", r'parameter "style": .*did you mean "Flemish Bond"'),
    ("map1", "nowhere", r'parameter "map1": .*"nowhere"'),
    ("map1", "wall", r"cycle"),
    ("tileWidth", object(), r'parameter "tileWidth": a parameter value is'),
])
def test_bad_edits_raise_scene_errors_naming_the_parameter(brick_wall, param, value, message):
    before = brick_wall.to_json()
    with pytest.raises(varnex.SceneError, match=message) as e:
        brick_wall.maps["wall"][param] = value
    assert e.value.parameter == param
    assert e.value.file is None and e.value.line is None
    assert brick_wall.to_json() == before


def test_unknown_maps_and_parameters_are_key_errors(brick_wall):
    with pytest.raises(KeyError, match=r'no map named "wal" \(did you mean "wall"'):
        brick_wall.maps["wal"]
    with pytest.raises(KeyError, match=r'no parameter "tileWidht"'):
        brick_wall.maps["wall"]["tileWidht"]


def test_scene_file_errors_carry_file_line_and_parameter(tmp_path):
    bad = tmp_path / "bad.json"
    bad.write_text(textwrap.dedent("""\
        {
          "varnex": 1,
          "maps": {
            "wall": { "class": "VarnexTile",
                      "params": { "tileWidht": 4 } }
          }
        }
        """))
    with pytest.raises(varnex.SceneError) as e:
        varnex.Scene(bad)
    assert (e.value.file, e.value.line, e.value.parameter) == (str(bad), 5, "tileWidht")
    assert str(e.value).startswith(f"{bad}:5: ") and 'did you mean "tileWidth"' in str(e.value)
    # The same message as the tool's.
    assert str(e.value) in tool("scene", bad, "-o", "-", check=False).stderr

    with pytest.raises(varnex.SceneError) as e:
        varnex.Scene.from_json('{"varnex": 1, "maps": {"a": {"class": "VarnexTyle"}}}', "given.json")
    assert (e.value.file, e.value.line, e.value.parameter) == ("given.json", 1, None)
    assert 'unknown class "VarnexTyle" (did you mean "VarnexTile"' in str(e.value)
    with pytest.raises(varnex.SceneError, match="cannot read the scene file"):
        varnex.Scene(tmp_path / "missing.json")


def test_save_writes_what_reads_back_to_the_same_scene(tmp_path, brick_wall):
    brick_wall.maps["wall"]["tileWidth"] = 8
    brick_wall.maps["brick"]["color1"] = [0.1, 0.2, 0.3]
    out = tmp_path / "variant.json"
    brick_wall.save(out)
    again = varnex.Scene(out)
    assert again.maps["wall"]["tileWidth"] == 8.0
    assert again.to_json() == brick_wall.to_json()
    assert json.loads(out.read_text())["maps"]["wall"]["params"]["tileWidth"] == 8
    # The same text as the tool's canonical form of the saved file.
    assert tool("scene", out, "-o", "-").stdout == out.read_text()
    with pytest.raises(OSError, match="missing"):
        brick_wall.save(tmp_path / "missing" / "x.json")
    assert sorted(os.listdir(tmp_path)) == ["variant.json"]


def test_render_settings_and_their_errors(brick_wall):
    assert brick_wall.render_settings["map"] == "wall"
    img = brick_wall.render(width=8, height=6, map="brick", view="sphere")
    assert img["color"].shape == (6, 8, 4)
    for kwargs, error, message in [
        (dict(width=0), ValueError, "width is 1 to 65536, not 0"),
        (dict(outputs=("colour",)), ValueError, r'outputs: .*"colour"'),
        (dict(view="top"), ValueError, "view is one of"),
        (dict(map="nothing", view="plane"), varnex.SceneError, 'no map named "nothing"'),
        (dict(view="scene"), varnex.SceneError, 'needs a "scene" section'),
        (dict(normals="up", view="plane"), ValueError, "normals is"),
    ]:
        with pytest.raises(error, match=message):
            brick_wall.render(**kwargs)
    # The call's settings are its own: the scene keeps its settings.
    assert brick_wall.render_settings["map"] == "wall"


def test_any_thread_count_renders_the_same_bits(brick_wall):
    one = brick_wall.render(width=40, height=40, view="plane", samples=2, threads=1)["color"]
    many = brick_wall.render(width=40, height=40, view="plane", samples=2, threads=7)["color"]
    np.testing.assert_array_equal(one.view(np.uint32), many.view(np.uint32))


def test_bake_equals_the_files_varnex_bake_writes(tmp_path):
    scene = EXAMPLES / "mesh_rounded_box_tiles.json"
    s = varnex.Scene(scene)
    tex = s.bake(object="box", size=64, samples=1, outputs=("color", "normal", "height"))
    assert {k: v.shape for k, v in tex.items()} == {"color": (64, 64, 4), "normal": (64, 64, 4), "height": (64, 64, 1)}
    tool("bake", scene, "--object", "box", "--size", 64, "--samples", 1, "--output", "color,normal",
         "-d", 16, "-o", tmp_path / "b_{output}.png")
    tool("bake", scene, "--object", "box", "--size", 64, "--samples", 1, "--output", "height",
         "-o", tmp_path / "b_{output}.exr")
    for name in ("color", "normal"):
        pixels, _ = read_image(tmp_path / f"b_{name}.png")
        expected = stored(tex[name], 16, ".png")
        if pixels.shape[2] != expected.shape[2]:  # a normal map written without its alpha
            expected = quantised(tex[name][:, :, : pixels.shape[2]], 16)
        np.testing.assert_array_equal(expected, pixels, err_msg=name)
    pixels, _ = read_image(tmp_path / "b_height.exr")
    np.testing.assert_array_equal(tex["height"].view(np.uint32), pixels.view(np.uint32))
    # The same texels on any number of threads.
    one = s.bake(object="box", size=64, samples=1, outputs=("color", "normal"), threads=1)
    for name, image in s.bake(object="box", size=64, samples=1, outputs=("color", "normal"), threads=5).items():
        np.testing.assert_array_equal(image.view(np.uint32), one[name].view(np.uint32), err_msg=name)
    with pytest.raises(varnex.SceneError, match=r'no object named "crate" \(its meshes: "box"\)'):
        s.bake(object="crate", size=8)
    with pytest.raises(varnex.SceneError, match="a bake needs the mesh"):
        varnex.Scene(EXAMPLES / "noise_marble.json").bake(object="box", size=8)


def test_write_image_goes_through_the_tools_writer(tmp_path, brick_wall):
    img = brick_wall.render(width=16, height=12, view="plane", outputs=("color", "height"))
    brick_wall.write_image(img["color"], tmp_path / "c.png")
    brick_wall.write_image(img["color"], tmp_path / "c.exr")
    brick_wall.write_image(img["height"], tmp_path / "h.exr", output="height")
    png, attrs = read_image(tmp_path / "c.png")
    np.testing.assert_array_equal(png, stored(img["color"], 8, ".png"))
    assert attrs["varnex:colorSpace"] == "sRGB - Texture" and attrs["varnex:scene"].endswith("tile_brick_wall.json")
    # A float file holds scene-linear colour, as the tool's float files do; data stays as it is.
    exr, attrs = read_image(tmp_path / "c.exr")
    assert attrs["varnex:colorSpace"] != "sRGB - Texture"
    a = img["color"][..., 3:]
    srgb = np.where(a > 0, img["color"][..., :3] / np.where(a > 0, a, 1), 0)  # alpha divided out, put back
    linear = np.where(srgb <= 0.04045, srgb / 12.92, ((srgb + 0.055) / 1.055) ** 2.4) * a
    np.testing.assert_allclose(exr[..., :3], linear, atol=2e-3)
    h, attrs = read_image(tmp_path / "h.exr")
    np.testing.assert_array_equal(h.view(np.uint32), img["height"].view(np.uint32))
    for image, kwargs, message in [
        (img["color"][0, 0], {}, r"shape \(height, width, channels\) .* not \(4,\)"),
        (np.zeros((4, 4, 5), np.float32), {}, r"1 to 4 channels"),
        (img["color"].astype(np.int32), {}, "as float32 or float64, not int32"),
        (img["color"], dict(output="albedo"), 'unknown output "albedo"'),
        (img["color"], dict(depth=12), "12"),
    ]:
        with pytest.raises(ValueError, match=message):
            varnex.write_image(image, str(tmp_path / "x.png"), **kwargs)
    with pytest.raises(OSError, match="nowhere"):
        varnex.write_image(img["color"], str(tmp_path / "nowhere" / "x.png"))
    assert sorted(os.listdir(tmp_path)) == ["c.exr", "c.png", "h.exr"]


INTERRUPTED = """
import os, signal, sys, threading, time, varnex
scene = varnex.Scene(sys.argv[1])
out = sys.argv[2]
rendering = threading.Event()
def interrupt():
    rendering.wait()
    time.sleep(1.0)
    os.kill(os.getpid(), signal.SIGINT)
threading.Thread(target=interrupt, daemon=True).start()
start = time.monotonic()
try:
    rendering.set()
    img = scene.render(width=4096, height=4096, samples=64)
    scene.write_image(img["color"], out)
    print("finished")
except KeyboardInterrupt:
    print("interrupted after %.1f s" % (time.monotonic() - start))
# The next render runs: the stop request is cleared.
print(scene.render(width=4, height=4)["color"].shape)
"""


def test_ctrl_c_during_a_render_raises_keyboard_interrupt_and_writes_nothing(tmp_path):
    out = tmp_path / "big.png"
    # Uninterrupted, the render would run for many minutes; the limit only keeps a broken
    # interrupt from hanging the suite.
    r = subprocess.run([sys.executable, "-c", INTERRUPTED, str(EXAMPLES / "noise_marble.json"), str(out)],
                       capture_output=True, text=True, timeout=120, env=os.environ)
    assert r.returncode == 0, r.stderr
    lines = r.stdout.splitlines()
    assert lines[0].startswith("interrupted after"), r.stdout
    assert lines[1] == "(4, 4, 4)"
    assert os.listdir(tmp_path) == []


def test_renders_from_several_threads_take_turns_and_give_their_own_images():
    import threading

    scenes = [varnex.Scene(EXAMPLES / "noise_marble.json"), varnex.Scene(EXAMPLES / "tile_brick_wall.json")]
    expected = [s.render(width=24, height=24, view="plane")["color"] for s in scenes]
    results, errors = {}, []

    def work(i):
        try:
            for k in range(3):
                # Edits from one thread while another renders: each takes its turn.
                m = scenes[i].maps[list(scenes[i].maps)[0]]
                m["size"] = m["size"]
                results[(i, k)] = scenes[i].render(width=24, height=24, view="plane")["color"]
        except Exception as e:  # noqa: BLE001 - reported below
            errors.append(e)

    threads = [threading.Thread(target=work, args=(i % 2,)) for i in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(timeout=120)
    assert not any(t.is_alive() for t in threads), "a render did not finish"
    assert not errors, errors
    for (i, _), img in results.items():
        np.testing.assert_array_equal(img.view(np.uint32), expected[i].view(np.uint32))
