# The outputs quoted in README.md and readme.txt, each as the program prints
# it now; and the tool that checks and remakes them, on copies of the guides
# made stale.
add_test(NAME docs.quoted_outputs
         COMMAND ${PROJECT_SOURCE_DIR}/tools/quoted-outputs --check $<TARGET_FILE:tarnwick>)
add_test(NAME docs.quoted_outputs_tool
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/quoted_outputs_test.py $<TARGET_FILE:tarnwick>
                 ${PROJECT_SOURCE_DIR})
set_tests_properties(docs.quoted_outputs docs.quoted_outputs_tool PROPERTIES LABELS program
                     TIMEOUT 120)
