# Robustness: the gauges' callbacks under hostile host values, and a long
# soak of the hour meter. Each module's sources are linked with the frame
# and driven by the fake host of fake_panels.h, as in the gauge tests.
set(property_modules
    "gauges1|module.cpp airspeed.cpp pressures.cpp altimeter.cpp tachometer.cpp|property_gauges1_test.cpp hour_meter_soak_test.cpp"
    "gauges2|module.cpp fuel.cpp manpress.cpp cht.cpp wiskey.cpp inclinometer.cpp|property_gauges2_test.cpp"
    "switches|module.cpp switches.cpp lowfuel.cpp|property_switches_test.cpp")
foreach(entry ${property_modules})
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 module_dir)
    list(GET parts 1 module_sources)
    list(GET parts 2 test_sources)
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${module_dir}/CMakeLists.txt)
        continue()
    endif()
    separate_arguments(module_sources)
    separate_arguments(test_sources)
    list(TRANSFORM module_sources PREPEND ${PROJECT_SOURCE_DIR}/${module_dir}/)
    velko_add_gtest(property_${module_dir}_test ${test_sources} ${module_sources} $<TARGET_OBJECTS:velko_frame>)
    target_include_directories(property_${module_dir}_test PRIVATE ${PROJECT_SOURCE_DIR}/${module_dir})
    find_package(Threads REQUIRED)
    target_link_libraries(property_${module_dir}_test PRIVATE Threads::Threads)
endforeach()
