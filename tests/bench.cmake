# Speed: the retained compositor's pictures against render_gauge (a test),
# microbenchmarks of the gauges' callbacks and the value mapping, and the
# script runner's scaling (a benchmark program, built by ./test.sh and run
# by hand: bench_host). The one ctest of the bench command is a smoke test
# of its output, never of its timings.
if(NOT TARGET velko_host)
    return()
endif()
velko_add_gtest(compositor_tests compositor_test.cpp LIBS velko_host)
if(TARGET Velkogauges1 AND TARGET Velkogauges2 AND TARGET Velkoswitches)
    add_dependencies(compositor_tests Velkogauges1 Velkogauges2 Velkoswitches)
endif()
