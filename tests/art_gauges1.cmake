# The first instrument module's artwork, drawn from the built module.
velko_add_gtest(art_gauges1_tests art_gauges1_test.cpp LIBS velko_art_lib)
add_dependencies(art_gauges1_tests Velkogauges1)
