# The second instrument module: its records and callbacks, linked with the
# frame and driven by the fake host of fake_panels.h.
velko_add_gtest(gauges2_test
    fuel_test.cpp manpress_test.cpp cht_test.cpp wiskey_test.cpp inclinometer_test.cpp
    LIBS Velkogauges2_objects velko_frame)
