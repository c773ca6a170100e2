# The layers' include roots (cmake/VelkoLayers.cmake): a one-line source that
# includes a header is compiled with exactly the include folders a library
# compiles with. Including a header of its own layer or of one below
# compiles; a header of a layer above (or beside) is not found.
#
# library, header, reached or not
set(velko_layer_probes
    "velko_common common/mapping.h reached"
    "velko_common core/host.h not"
    "velko_core core/host.h reached"
    "velko_core live/serve.h not"
    "velko_core draw/draw.h not"
    "velko_draw draw/render.h reached"
    "velko_draw panel/sheet.h not"
    "velko_panel panel/sheet.h reached"
    "velko_panel script/simulation.h not"
    "velko_variables replay/variables.h reached"
    "velko_variables core/host.h not"
    "velko_script script/script.h reached"
    "velko_script live/serve.h not"
    "velko_script bench/bench.h not"
    "velko_live bench/bench.h not"
    "velko_bench live/serve.h not")
foreach(probe ${velko_layer_probes})
    string(REGEX REPLACE "[ /.]" "_" probe_name "${probe}")
    string(REPLACE " " ";" probe "${probe}")
    list(GET probe 0 library)
    list(GET probe 1 header)
    list(GET probe 2 expected)
    add_test(NAME layers_${probe_name}
             COMMAND ${CMAKE_COMMAND}
                     -DCOMPILER=${CMAKE_CXX_COMPILER}
                     "-DINCLUDES=$<JOIN:$<TARGET_PROPERTY:${library},INCLUDE_DIRECTORIES>,|>"
                     "-DDEFINITIONS=$<JOIN:$<TARGET_PROPERTY:${library},COMPILE_DEFINITIONS>,|>"
                     -DEVERY_LAYER=${VELKO_LAYER_INCLUDE_cli} -DHEADER=${header} -DEXPECTED=${expected}
                     -DWORK=${CMAKE_BINARY_DIR}/tests/layers/${probe_name}
                     -P ${CMAKE_CURRENT_SOURCE_DIR}/layers/include_probe.cmake)
endforeach()
