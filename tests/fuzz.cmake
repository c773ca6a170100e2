# libFuzzer targets (clang only): the script reader and runner, the .res
# reader, the DIB decoder and the panel configuration reader.
# tests/fuzz/run-fuzz.sh configures a build with VELKO_FUZZ=ON, which
# compiles everything with coverage and the address and undefined-behaviour
# sanitizers, and links these targets with libFuzzer.
option(VELKO_FUZZ "Build the libFuzzer targets (clang)" OFF)
if(VELKO_FUZZ AND TARGET velko_host)
    set(fuzz_targets fuzz_script fuzz_res fuzz_dib)
    if(EXISTS ${PROJECT_SOURCE_DIR}/host/panel.h)
        list(APPEND fuzz_targets fuzz_panel)
    endif()
    foreach(target ${fuzz_targets})
        add_executable(${target} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${target}.cpp)
        target_link_libraries(${target} PRIVATE velko_host)
        target_link_options(${target} PRIVATE -fsanitize=fuzzer)
        set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VELKO_BIN_DIR})
    endforeach()
endif()
