# Robustness: the gauges' callbacks under hostile host values, and a long
# soak of the hour meter. Each module's sources are linked with the frame
# and driven by the fake host of fake_panels.h, as in the gauge tests.
set(property_modules
    "Velkogauges1|gauges1|property_gauges1_test.cpp hour_meter_soak_test.cpp"
    "Velkogauges2|gauges2|property_gauges2_test.cpp"
    "Velkoswitches|switches|property_switches_test.cpp")
find_package(Threads REQUIRED)
foreach(entry ${property_modules})
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 module)
    list(GET parts 1 module_dir)
    list(GET parts 2 test_sources)
    separate_arguments(test_sources)
    velko_add_gtest(property_${module_dir}_test ${test_sources} LIBS ${module}_objects velko_frame Threads::Threads)
endforeach()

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
