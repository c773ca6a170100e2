# Tests of the stand-in host (host/): mapping, bitmaps and resources, the
# script reader, the update cycle and mouse rules, and the switch panel
# module as the host loads it.
if(NOT TARGET velko_host)
    return()
endif()
velko_add_gtest(host_tests
    host_mapping_test.cpp
    host_bitmap_test.cpp
    host_update_test.cpp
    host_switches_test.cpp
    host_script_test.cpp
    LIBS velko_host)
# The switch panel tests load the built module.
if(TARGET Velkoswitches)
    add_dependencies(host_tests Velkoswitches panelhost)
endif()
