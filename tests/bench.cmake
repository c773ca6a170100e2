# Speed: the retained compositor's pictures against render_gauge, the panel
# compositor's against render_panel, the drawing's fast paths against the
# plain sampler and the drawing of gauges in their boxes against a plain
# reference (tests),
# microbenchmarks of the gauges' callbacks and the value mapping, and the
# script runner's scaling (a benchmark program, built by ./test.sh and run
# by hand: bench_host). The ctests of the bench command are smoke tests of
# its output, never of its timings.
if(NOT TARGET velko_host)
    return()
endif()
velko_add_gtest(compositor_tests compositor_test.cpp LIBS velko_host)
velko_add_gtest(draw_tests draw_test.cpp LIBS velko_host)
velko_add_gtest(workers_tests workers_test.cpp LIBS velko_host)
velko_add_gtest(panel_compositor_tests panel_compositor_test.cpp LIBS velko_host)
velko_add_gtest(box_draw_tests box_draw_test.cpp LIBS velko_host)
if(TARGET Velkogauges1 AND TARGET Velkogauges2 AND TARGET Velkoswitches)
    add_dependencies(compositor_tests Velkogauges1 Velkogauges2 Velkoswitches)
    add_dependencies(box_draw_tests Velkogauges1 Velkogauges2 Velkoswitches)
    add_dependencies(panel_compositor_tests Velkogauges1 Velkogauges2 Velkoswitches)
endif()
if(TARGET velko_panel_background)
    add_dependencies(panel_compositor_tests velko_panel_background)
endif()

find_package(benchmark REQUIRED)
add_executable(bench_host bench_host.cpp)
target_link_libraries(bench_host PRIVATE velko_host benchmark::benchmark)
target_include_directories(bench_host PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
set_target_properties(bench_host PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
if(TARGET Velkogauges1 AND TARGET Velkogauges2 AND TARGET Velkoswitches)
    add_dependencies(bench_host Velkogauges1 Velkogauges2 Velkoswitches panelhost)
endif()

# `panelhost bench` runs and prints its JSON line (its figures are not checked).
add_test(NAME bench_smoke
         COMMAND ${CMAKE_COMMAND} -DPANELHOST=$<TARGET_FILE:panelhost> -P ${CMAKE_CURRENT_SOURCE_DIR}/bench/smoke.cmake)
# On the shipped panel at a scale where every gauge is drawn larger: it exits
# 1 when its panel frame is not render_panel's picture.
add_test(NAME bench_panel_smoke
         COMMAND panelhost bench --panel panel/panel.cfg --frames 3 --scale 2
         WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
