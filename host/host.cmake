# The stand-in host: the library velko_host (everything but main) and the
# panelhost program. Both build natively and for Windows.

# The PNG encoder's header, copied into the build tree (not kept in the repository).
set(VELKO_STB_DIR ${CMAKE_CURRENT_BINARY_DIR}/stb)
configure_file(/usr/include/stb/stb_image_write.h ${VELKO_STB_DIR}/stb_image_write.h COPYONLY)

add_library(velko_host STATIC
    ${CMAKE_CURRENT_SOURCE_DIR}/bitmap.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/module.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/host.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/render.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/json.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/script.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tooltips.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/panel.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/panel_commands.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/panel_compositor.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/sheet.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/font.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/apng.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/stb_write.cpp)
target_include_directories(velko_host PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} PRIVATE ${VELKO_STB_DIR})
target_link_libraries(velko_host PUBLIC velko_mapping velko_host_interface ${CMAKE_DL_LIBS})
# Third-party code: compiled without our warning flags.
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/stb_write.cpp PROPERTIES COMPILE_OPTIONS "-w")

add_executable(panelhost ${CMAKE_CURRENT_SOURCE_DIR}/panelhost.cpp)
target_link_libraries(panelhost PRIVATE velko_host velko_version)
include(${CMAKE_CURRENT_SOURCE_DIR}/bench.cmake)
include(${CMAKE_CURRENT_SOURCE_DIR}/serve.cmake)
