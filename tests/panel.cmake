# Whole panels: the configuration reader, layout, mouse, drawing, animation
# and font (panel_tests), and the reference-image tests (velko_reference).
if(NOT TARGET velko_host)
    return()
endif()
velko_add_gtest(panel_tests panel_test.cpp LIBS velko_host)
foreach(dependency panelhost Velkoswitches Velkogauges1 Velkogauges2 velko_panel_background)
    if(TARGET ${dependency})
        add_dependencies(panel_tests ${dependency})
    endif()
endforeach()

# velko_reference run|update [CASE...] | list
add_executable(velko_reference reference_images.cpp stb_image_impl.cpp)
set_source_files_properties(stb_image_impl.cpp PROPERTIES COMPILE_OPTIONS "-w")
target_link_libraries(velko_reference PRIVATE velko_host)
set(VELKO_REFERENCE_WORK ${CMAKE_BINARY_DIR}/tests/reference)
target_compile_definitions(velko_reference PRIVATE
    VELKO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VELKO_WORK_DIR="${VELKO_REFERENCE_WORK}"
    VELKO_PANELHOST="$<TARGET_FILE:panelhost>"
    VELKO_SELF="$<TARGET_FILE:velko_reference>")
set_target_properties(velko_reference PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
file(MAKE_DIRECTORY ${VELKO_REFERENCE_WORK})
foreach(dependency panelhost Velkoswitches Velkogauges1 Velkogauges2 velko_panel_background)
    if(TARGET ${dependency})
        add_dependencies(velko_reference ${dependency})
    endif()
endforeach()
add_test(NAME reference_images COMMAND velko_reference run)
