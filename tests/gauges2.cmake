# The second instrument module (tests/gauges2/): its records and callbacks in
# the host's own Host, and its callbacks under hostile host values.
find_package(Threads REQUIRED)
velko_add_gtest(gauges2_tests
    gauges2/gauges2_test.cpp gauges2/fuel_test.cpp gauges2/manpress_test.cpp gauges2/cht_test.cpp
    gauges2/wiskey_test.cpp gauges2/inclinometer_test.cpp
    LIBS Velkogauges2_objects velko_frame velko_core Threads::Threads)
target_include_directories(gauges2_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/gauges2)
