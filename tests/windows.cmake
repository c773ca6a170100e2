# The checker of the Windows modules, run by tests/windows/run-e2e.sh.
add_executable(pe_check pe_check.cpp)
set_target_properties(pe_check PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
