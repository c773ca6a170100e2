# The first instrument module (tests/gauges1/): its records and callbacks in
# the host's own Host, its callbacks under hostile host values, and a
# thousand-hour soak of the hour meter.
find_package(Threads REQUIRED)
velko_add_gtest(gauges1_tests
    gauges1/gauges1_test.cpp gauges1/airspeed_test.cpp gauges1/pressures_test.cpp gauges1/altimeter_test.cpp
    gauges1/tachometer_test.cpp
    LIBS Velkogauges1_objects velko_frame velko_core Threads::Threads)
target_include_directories(gauges1_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/gauges1)
