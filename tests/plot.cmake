# The plotting companion tools/tarnwick-plot, the manual page and the install
# rules, each case of tests/plot_test.sh in a temporary folder of its own.
# A case whose tool (gnuplot, xmllint, groff, man) is missing is skipped.
foreach(plot_case examples falling empty_curve png names errors manual install)
  add_test(NAME plot.${plot_case}
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/plot_test.sh ${plot_case}
                   $<TARGET_FILE:tarnwick> ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  set_tests_properties(plot.${plot_case} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 60)
endforeach()
