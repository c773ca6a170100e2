# Robustness of the host: broken modules and hostile values through the real
# modules. (The gauges' own callbacks under hostile values are among each
# module's tests: tests/gauges1.cmake, tests/gauges2.cmake, tests/switches.cmake.)

# The host against broken modules: tiny libraries, each with one fault,
# beside an empty bitmap resource file, and a file that is no library.
if(TARGET velko_host AND TARGET panelhost)
    set(fixture_dir ${CMAKE_BINARY_DIR}/tests/fixtures)
    file(MAKE_DIRECTORY ${fixture_dir})
    file(WRITE ${fixture_dir}/not_a_module.gau "This is a text file, not a library.\n")
    file(WRITE ${fixture_dir}/not_a_module.gau.res "")
    set(fixture_targets)
    foreach(fault NO_LINKAGE NULL_TABLE CHAIN_LOOP VERSION)
        string(TOLOWER ${fault} fixture_name)
        set(target broken_${fixture_name})
        add_library(${target} MODULE fixtures/broken_module.cpp)
        target_compile_definitions(${target} PRIVATE BROKEN_${fault})
        target_compile_options(${target} PRIVATE -Wno-missing-field-initializers)
        target_link_libraries(${target} PRIVATE velko_host_interface)
        set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".gau" LIBRARY_OUTPUT_DIRECTORY ${fixture_dir}
                                                   CXX_VISIBILITY_PRESET hidden)
        add_custom_command(TARGET ${target} POST_BUILD COMMAND ${CMAKE_COMMAND} -E touch $<TARGET_FILE:${target}>.res)
        list(APPEND fixture_targets ${target})
    endforeach()
    velko_add_gtest(host_robustness_test host_robustness_test.cpp LIBS velko_host)
    target_compile_definitions(host_robustness_test PRIVATE VELKO_FIXTURE_DIR="${fixture_dir}")
    add_dependencies(host_robustness_test ${fixture_targets} panelhost)
    if(TARGET Velkoswitches)
        add_dependencies(host_robustness_test Velkoswitches)
    endif()
endif()
