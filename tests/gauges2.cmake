# The second instrument module: its records and callbacks, linked with the
# frame and driven by the fake host of fake_panels.h.
if(EXISTS ${PROJECT_SOURCE_DIR}/gauges2/CMakeLists.txt)
    set(gauges2_dir ${PROJECT_SOURCE_DIR}/gauges2)
    velko_add_gtest(gauges2_test
        fuel_test.cpp manpress_test.cpp cht_test.cpp wiskey_test.cpp inclinometer_test.cpp
        ${gauges2_dir}/module.cpp ${gauges2_dir}/fuel.cpp ${gauges2_dir}/manpress.cpp ${gauges2_dir}/cht.cpp
        ${gauges2_dir}/wiskey.cpp ${gauges2_dir}/inclinometer.cpp
        $<TARGET_OBJECTS:velko_frame>)
    target_include_directories(gauges2_test PRIVATE ${gauges2_dir})
endif()
