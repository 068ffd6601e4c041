"""The installed package: `cmake --install` puts it in PREFIX/lib/pythonX.Y/site-packages, where it
finds the host framework and the installed plug-ins by itself."""
import os
import subprocess
import sys

from conftest import BIN

CHECK = """
import varnex, sys
names = [c["name"] for c in varnex.classes()]
assert "VarnexTile" in names, names
img = varnex.Scene(sys.argv[1]).render(width=8, height=8)
print(varnex.__file__, img["color"].shape)
"""


def test_installed_package_imports_and_renders(tmp_path):
    prefix = tmp_path / "prefix"
    subprocess.run(["cmake", "--install", str(BIN.parent), "--prefix", str(prefix)], check=True, capture_output=True)
    site = prefix / "lib" / f"python{sys.version_info.major}.{sys.version_info.minor}" / "site-packages"
    assert (site / "varnex" / "__init__.pyi").exists()
    assert not list((prefix / "lib" / "varnex" / "plugins").glob("_varnex*")), "the module is no plug-in"
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "VARNEX_PLUGIN_PATH")}
    env["PYTHONPATH"] = str(site)
    r = subprocess.run([sys.executable, "-c", CHECK, str(prefix / "share" / "varnex" / "examples" / "noise_marble.json")],
                       capture_output=True, text=True, env=env, cwd=tmp_path)
    assert r.returncode == 0, r.stderr
    assert r.stdout.startswith(str(site / "varnex" / "__init__.py")) and "(8, 8, 4)" in r.stdout
