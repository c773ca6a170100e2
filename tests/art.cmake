# The art generator (tests/art/): the stored forms of the bitmaps (BMP, .res,
# resource script), the canvas's see-through rule, the shared pictures, and
# each module's artwork drawn from the built module.
velko_add_gtest(art_tests
    art/resources_test.cpp art/canvas_test.cpp art/shared_test.cpp
    art/velkoswitches_test.cpp art/velkogauges1_test.cpp art/velkogauges2_test.cpp
    LIBS velko_art_lib)
target_include_directories(art_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/art)
add_dependencies(art_tests Velkoswitches Velkogauges1 Velkogauges2)

# The .res file beside the native module holds the very bytes that the
# resource compiler makes from the resource script for the Windows module,
# then the fixed part of the module's version block.
find_program(VELKO_WINDRES NAMES i686-w64-mingw32-windres REQUIRED)
configure_file(art/version_block.rc.in ${CMAKE_BINARY_DIR}/tests/version_block.rc @ONLY)
add_test(NAME art_res_matches_windres
         COMMAND ${CMAKE_COMMAND} -E env sh -c
                 "cat \"$1\" \"$4\" >\"$2.rc\" && \"$0\" \"$2.rc\" -O res -o \"$2\" && cmp \"$2\" \"$3\""
                 ${VELKO_WINDRES} ${CMAKE_BINARY_DIR}/art/Velkoswitches.rc
                 ${CMAKE_BINARY_DIR}/tests/Velkoswitches.windres.res ${VELKO_BIN_DIR}/Velkoswitches.gau.res
                 ${CMAKE_BINARY_DIR}/tests/version_block.rc)
