"""The README's Python section runs as written: its commands and its code block."""
import os
import re
import shlex
import subprocess
import sys

from conftest import ROOT


def section():
    text = (ROOT / "README.md").read_text()
    return text.split("\n## Python\n", 1)[1].split("\n## ", 1)[0]


def test_readme_python_code_runs(tmp_path):
    code = re.search(r"```python\n(.*?)```", section(), re.S).group(1)
    # In a folder of its own, with the examples and an out/ folder as after `make demo`.
    (tmp_path / "examples").symlink_to(ROOT / "examples")
    (tmp_path / "out").mkdir()
    r = subprocess.run([sys.executable, "-c", code], cwd=tmp_path, capture_output=True, text=True, env=os.environ)
    assert r.returncode == 0, r.stderr
    assert sorted(os.listdir(tmp_path / "out")) == ["wall.exr", "wall_variant.json"]


def test_readme_python_commands_run(tmp_path):
    commands = re.search(r"```sh\n(.*?)```", section(), re.S).group(1).splitlines()
    assert commands
    for line in commands:
        args = shlex.split(line.split("#", 1)[0])
        env = dict(os.environ)
        while args and "=" in args[0]:
            k, v = args.pop(0).split("=", 1)
            env[k] = v
        assert args[0] == "/usr/bin/python3" or args[0] == sys.executable, line
        # Each writes into its own folder below the test's.
        args = [sys.executable] + [str(tmp_path / a) if a.startswith("out/") else a for a in args[1:]]
        env["PYTHONPATH"] = os.environ["PYTHONPATH"]
        r = subprocess.run(args, cwd=ROOT, capture_output=True, text=True, env=env)
        assert r.returncode == 0, (line, r.stderr)
