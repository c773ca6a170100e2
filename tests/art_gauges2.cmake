# The second instrument module's artwork, drawn from the built module.
velko_add_gtest(art_gauges2_tests art_gauges2_test.cpp LIBS velko_art_lib)
add_dependencies(art_gauges2_tests Velkogauges2)
