# Tests of the live preview's request handling (host/serve.*), without a
# network; they load the three built modules.
if(NOT TARGET velko_serve)
    return()
endif()
velko_add_gtest(serve_tests serve_test.cpp LIBS velko_serve)
foreach(module Velkogauges1 Velkogauges2 Velkoswitches)
    foreach(target ${module} ${module}_art)
        if(TARGET ${target})
            add_dependencies(serve_tests ${target})
        endif()
    endforeach()
endforeach()
