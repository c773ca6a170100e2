# The first instrument module: its records and callbacks, linked with the
# frame and driven by the fake host of fake_panels.h.
velko_add_gtest(gauges1_test
    gauges1_test.cpp airspeed_test.cpp pressures_test.cpp altimeter_test.cpp tachometer_test.cpp
    LIBS Velkogauges1_objects velko_frame velko_mapping)
