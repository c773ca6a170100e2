# The first instrument module: its records and callbacks, linked with the
# frame and driven by the fake host of fake_panels.h.
if(EXISTS ${PROJECT_SOURCE_DIR}/gauges1/CMakeLists.txt)
    set(gauges1_dir ${PROJECT_SOURCE_DIR}/gauges1)
    velko_add_gtest(gauges1_test
        gauges1_test.cpp airspeed_test.cpp pressures_test.cpp altimeter_test.cpp tachometer_test.cpp
        ${gauges1_dir}/module.cpp ${gauges1_dir}/airspeed.cpp ${gauges1_dir}/pressures.cpp
        ${gauges1_dir}/altimeter.cpp ${gauges1_dir}/tachometer.cpp
        $<TARGET_OBJECTS:velko_frame>
        LIBS velko_mapping)
    target_include_directories(gauges1_test PRIVATE ${gauges1_dir})
endif()
