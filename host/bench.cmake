# Fast drawing and `panelhost bench`: the element drawing that render_gauge
# and the retained compositor share, the compositor, the drawing of a gauge
# at the size its box shows it (render_panel's) and its compositor, and the
# bench command.
# The bench's plain reference frame is drawn with cairo, natively only.
target_sources(velko_host PRIVATE
    ${CMAKE_CURRENT_SOURCE_DIR}/draw.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/compositor.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/box_draw.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/box_compositor.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/workers.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/bench.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/bench_reference.cpp)
find_package(Threads REQUIRED)
target_link_libraries(velko_host PUBLIC Threads::Threads)
if(NOT WIN32)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(VELKO_CAIRO REQUIRED IMPORTED_TARGET cairo)
    set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/bench_reference.cpp PROPERTIES
        COMPILE_DEFINITIONS VELKO_CAIRO_REFERENCE)
    target_link_libraries(velko_host PRIVATE PkgConfig::VELKO_CAIRO)
endif()
