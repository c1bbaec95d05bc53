"""Every example of examples/python runs to its end, in a scratch folder."""
import glob
import os
import subprocess
import sys

import pytest

import tarnix98

EXAMPLES = sorted(glob.glob(os.path.join(os.path.dirname(__file__), "..", "..", "examples",
                                         "python", "*.py")))


@pytest.mark.parametrize("script", EXAMPLES, ids=os.path.basename)
def test_example_runs(script, tmp_path):
    env = dict(os.environ, MPLBACKEND="Agg",
               PYTHONPATH=os.path.dirname(os.path.dirname(os.path.abspath(tarnix98.__file__))))
    run = subprocess.run([sys.executable, os.path.abspath(script)], cwd=tmp_path, env=env,
                         capture_output=True, text=True, timeout=300)
    assert run.returncode == 0, run.stdout + run.stderr
    assert "certified" in run.stdout
    for name in os.listdir(tmp_path):  # every figure is a real image
        with open(tmp_path / name, "rb") as f:
            assert f.read(8) == b"\x89PNG\r\n\x1a\n", name


def test_there_are_examples():
    assert len(EXAMPLES) >= 2
