# The Python package (python/, built with -DTARNWICK_PYTHON=ON): its pytest
# tests, with the module from the build folder and the program of this
# build to compare the digits with.  The R package's tests (r/) run in
# tools/install-packages.sh's check, which builds it as R does.
if(TARNWICK_PYTHON)
  add_test(NAME packages.python
           COMMAND ${Python_EXECUTABLE} -m pytest -q -p no:cacheprovider
                   ${PROJECT_SOURCE_DIR}/python/tests)
  set_tests_properties(packages.python PROPERTIES LABELS packages TIMEOUT 300
    ENVIRONMENT "PYTHONPATH=${PROJECT_BINARY_DIR}/python;TARNWICK_PROGRAM=$<TARGET_FILE:tarnwick>;PYTHONDONTWRITEBYTECODE=1")
endif()
