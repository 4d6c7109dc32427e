# The plotting companion tools/tarnwick-plot, the schema of the results
# document, the manual page and the install rules: each case of
# tests/plot_test.py in a temporary folder of its own, run by the system's
# Python 3, for which the distribution installs matplotlib and jsonschema.
# A case whose module or program (groff, man, cmake) is missing is skipped.
set(TARNWICK_TEST_PYTHON /usr/bin/python3 CACHE FILEPATH
    "Python 3 with matplotlib and jsonschema, for the plot tests")
foreach(plot_case schema document fits histograms tails labels formats run method hostile outputs names signals errors manual install
                  tables bayes journal panels gallery)
  add_test(NAME plot.${plot_case}
           COMMAND ${TARNWICK_TEST_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/plot_test.py ${plot_case}
                   $<TARGET_FILE:tarnwick> ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  # The plotter is loaded as a module: no bytecode cache beside it in tools/.
  set_tests_properties(plot.${plot_case} PROPERTIES LABELS plot SKIP_RETURN_CODE 77 TIMEOUT 120
                       ENVIRONMENT PYTHONDONTWRITEBYTECODE=1)
endforeach()
