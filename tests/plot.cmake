# The plotting companion tools/tarnwick-plot, the schema of the results
# document, the manual page and the install rules: each case of
# tests/plot_test.py in a temporary folder of its own, run by the system's
# Python 3, for which the distribution installs matplotlib and jsonschema.
# A case whose module or program (groff, man, cmake) is missing is skipped.
# The cases are those that plot_test.py --list names: a new case there is a
# new test here at the next configure.
set(TARNWICK_TEST_PYTHON /usr/bin/python3 CACHE FILEPATH
    "Python 3 with matplotlib and jsonschema, for the plot tests")
execute_process(COMMAND ${TARNWICK_TEST_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/plot_test.py --list
                OUTPUT_VARIABLE tarnwick_plot_cases RESULT_VARIABLE tarnwick_plot_listed
                ERROR_VARIABLE tarnwick_plot_list_errors)
if(NOT tarnwick_plot_listed EQUAL 0 OR tarnwick_plot_cases STREQUAL "")
  message(FATAL_ERROR "The cases of the plot tests could not be listed by "
          "${TARNWICK_TEST_PYTHON} tests/plot_test.py --list (${tarnwick_plot_listed}): "
          "${tarnwick_plot_list_errors}Set TARNWICK_TEST_PYTHON to a Python 3.")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${CMAKE_CURRENT_SOURCE_DIR}/plot_test.py)
string(STRIP "${tarnwick_plot_cases}" tarnwick_plot_cases)
string(REPLACE "\n" ";" tarnwick_plot_cases "${tarnwick_plot_cases}")
foreach(plot_case ${tarnwick_plot_cases})
  add_test(NAME plot.${plot_case}
           COMMAND ${TARNWICK_TEST_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/plot_test.py ${plot_case}
                   $<TARGET_FILE:tarnwick> ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  # The plotter is loaded as a module: no bytecode cache beside it in tools/.
  set_tests_properties(plot.${plot_case} PROPERTIES LABELS plot SKIP_RETURN_CODE 77 TIMEOUT 120
                       ENVIRONMENT PYTHONDONTWRITEBYTECODE=1)
endforeach()
