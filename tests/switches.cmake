# The switch panel module (tests/switches/): its records and mouse areas in
# the host's own Host, and the low fuel light under hostile host values.
find_package(Threads REQUIRED)
velko_add_gtest(switches_tests
    switches/switches_test.cpp switches/lowfuel_test.cpp
    LIBS Velkoswitches_objects velko_frame velko_core Threads::Threads)
target_include_directories(switches_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/switches)
