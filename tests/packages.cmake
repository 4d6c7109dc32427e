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

# The R package (r/), with -DTARNWICK_R_TESTS=ON: put together, installed
# into a library in the build folder and its testthat tests run there
# (tools/r-package.sh), the program of this build to compare with.
option(TARNWICK_R_TESTS "Test the R package (R, Rcpp, jsonlite, testthat)" OFF)
if(TARNWICK_R_TESTS)
  add_test(NAME packages.r
           COMMAND ${PROJECT_SOURCE_DIR}/tools/r-package.sh test ${PROJECT_BINARY_DIR}/r
                   ${PROJECT_BINARY_DIR}/r/library)
  set_tests_properties(packages.r PROPERTIES LABELS packages TIMEOUT 900
    ENVIRONMENT "TARNWICK_PROGRAM=$<TARGET_FILE:tarnwick>")
endif()
