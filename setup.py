"""Builds the Python module tarnix98 with the project's own CMake build (python/CMakeLists.txt),
then packs the module, its pure Python part, the tarnix98 program that run_deck runs and the
bundled pages of the refractive-index database."""
import os
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.abspath(__file__))


def version():
    """The program's version, where the program keeps it."""
    with open(os.path.join(ROOT, "src", "state", "initialv.cpp"), encoding="utf-8") as f:
        return re.search(r'VERSION = " Version ([0-9.]+)', f.read()).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = os.path.abspath(os.path.join(self.build_temp, "cmake"))
        gen = ["-G", "Ninja"] if shutil.which("ninja") else []
        subprocess.run(["cmake", "-S", ROOT, "-B", build, *gen, "-DCMAKE_BUILD_TYPE=Release",
                        "-DTX_TESTS=OFF", "-DTX_BENCH=OFF", "-DTX_PYTHON=ON",
                        "-DPython_EXECUTABLE=" + sys.executable], check=True)
        subprocess.run(["cmake", "--build", build, "--target", "_core", "tarnix98",
                        "-j", str(os.cpu_count() or 2)], check=True)
        pkg = os.path.join(build, "python", "tarnix98")
        built = [f for f in os.listdir(pkg) if f.startswith("_core") and f.endswith(".so")]
        if len(built) != 1:
            raise RuntimeError("the build made no single _core module in " + pkg)
        dest = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(dest), exist_ok=True)
        shutil.copy2(os.path.join(pkg, built[0]), dest)
        # The program itself, for run_deck.
        bindir = os.path.join(os.path.dirname(dest), "bin")
        os.makedirs(bindir, exist_ok=True)
        shutil.copy2(os.path.join(build, "tarnix98"), os.path.join(bindir, "tarnix98"))
        # The bundled pages of the refractive-index database, for tarnix98.material and the
        # program's LAYER MAT= (the sources they were built from may be gone).
        pages = os.path.join(os.path.dirname(dest), "refractiveindex")
        if os.path.isdir(pages):
            shutil.rmtree(pages)
        shutil.copytree(os.path.join(ROOT, "materials", "refractiveindex"), pages)


setup(
    version=version(),
    packages=["tarnix98"],
    package_dir={"tarnix98": "python/tarnix98"},
    ext_modules=[Extension("tarnix98._core", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
)
