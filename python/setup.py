"""The compiled module for pip: built by the project's CMake (the target
_tarnwick, with -DTARNWICK_PYTHON=ON) and copied into the package."""

import os
import pathlib
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = pathlib.Path(__file__).resolve().parent
PROJECT = HERE.parent


class CMakeBuild(build_ext):
    def build_extension(self, extension):
        build = pathlib.Path(self.build_temp) / "cmake"
        subprocess.run(["cmake", "-S", str(PROJECT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                        "-DTARNWICK_PYTHON=ON", "-DTARNWICK_TESTS=OFF", "-DTARNWICK_BENCH=OFF",
                        f"-DPython_EXECUTABLE={sys.executable}"], check=True)
        jobs = os.environ.get("TARNWICK_JOBS") or str(os.cpu_count() or 1)
        subprocess.run(["cmake", "--build", str(build), "-j", jobs,
                        "--target", "_tarnwick"], check=True)
        built = next((build / "python" / "tarnwick").glob("_tarnwick*.so"))
        target = pathlib.Path(self.get_ext_fullpath(extension.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_bytes(built.read_bytes())


setup(ext_modules=[Extension("tarnwick._tarnwick", sources=[])], cmdclass={"build_ext": CMakeBuild})
