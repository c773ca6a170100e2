# libFuzzer targets (clang only): the script reader and runner, the .res
# reader, the DIB decoder, the panel configuration reader and the flight log
# reader with its replay.
# tests/fuzz/run-fuzz.sh configures a build with VELKO_FUZZ=ON, which
# compiles everything with coverage and the address and undefined-behaviour
# sanitizers, and links these targets with libFuzzer.
option(VELKO_FUZZ "Build the libFuzzer targets (clang)" OFF)
if(VELKO_FUZZ)
    set(fuzz_libraries fuzz_script=velko_script fuzz_res=velko_core fuzz_dib=velko_core fuzz_panel=velko_common
        fuzz_flight_log=velko_replay)
    foreach(entry ${fuzz_libraries})
        string(REPLACE "=" ";" parts ${entry})
        list(GET parts 0 target)
        list(GET parts 1 library)
        add_executable(${target} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${target}.cpp)
        target_link_libraries(${target} PRIVATE ${library})
        target_link_options(${target} PRIVATE -fsanitize=fuzzer)
        set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VELKO_BIN_DIR})
    endforeach()
endif()
