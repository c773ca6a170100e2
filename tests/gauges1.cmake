# The first instrument module: its records and callbacks, linked with the
# frame and driven by the fake host of fake_panels.h.
velko_add_gtest(gauges1_test
    gauges1/gauges1_test.cpp gauges1/airspeed_test.cpp gauges1/pressures_test.cpp gauges1/altimeter_test.cpp
    gauges1/tachometer_test.cpp
    LIBS Velkogauges1_objects velko_frame velko_mapping)
target_include_directories(gauges1_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/gauges1)
