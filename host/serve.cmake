# The live preview (panelhost serve): native only. velko_serve is everything
# but the network (tested without one); panelhost adds the HTTP server.
if(WIN32)
    return()
endif()

find_package(nlohmann_json 3 REQUIRED)
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
# Debian's cpp-httplib is a compiled library; its pkg-config flags say which
# features the library was built with, and the header must agree.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)

# The page, built into the program.
set(VELKO_WEB_DIR ${PROJECT_SOURCE_DIR}/web)
set(VELKO_WEB_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/serve_web.cpp)
add_custom_command(
    OUTPUT ${VELKO_WEB_SOURCE}
    COMMAND ${CMAKE_COMMAND} -DWEB_DIR=${VELKO_WEB_DIR} -DOUT=${VELKO_WEB_SOURCE}
            -P ${CMAKE_CURRENT_SOURCE_DIR}/embed_web.cmake
    DEPENDS ${VELKO_WEB_DIR}/index.html ${VELKO_WEB_DIR}/app.js ${VELKO_WEB_DIR}/style.css
            ${CMAKE_CURRENT_SOURCE_DIR}/embed_web.cmake
    COMMENT "Building the live preview page into the program")

add_library(velko_serve STATIC ${CMAKE_CURRENT_SOURCE_DIR}/serve.cpp ${VELKO_WEB_SOURCE})
target_include_directories(velko_serve PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} PRIVATE ${VELKO_STB_DIR})
target_link_libraries(velko_serve PUBLIC velko_host nlohmann_json::nlohmann_json)

target_sources(panelhost PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/serve_http.cpp)
target_link_libraries(panelhost PRIVATE velko_serve PkgConfig::HTTPLIB Threads::Threads)
target_compile_definitions(panelhost PRIVATE VELKO_LIVE_PREVIEW=1)
