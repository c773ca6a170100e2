# The second instrument module: its records and callbacks, linked with the
# frame and driven by the fake host of fake_panels.h.
velko_add_gtest(gauges2_test
    gauges2/fuel_test.cpp gauges2/manpress_test.cpp gauges2/cht_test.cpp gauges2/wiskey_test.cpp
    gauges2/inclinometer_test.cpp
    LIBS Velkogauges2_objects velko_frame)
target_include_directories(gauges2_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/gauges2)
