# The first instrument module's artwork, drawn from the built module.
if(TARGET velko_art_lib AND TARGET Velkogauges1)
    velko_add_gtest(art_gauges1_tests art_gauges1_test.cpp LIBS velko_art_lib)
    add_dependencies(art_gauges1_tests Velkogauges1)
endif()
