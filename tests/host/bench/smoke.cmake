# Runs `panelhost bench --frames 5` and checks that it prints one JSON object
# holding every figure, with the compositor's pictures the same as
# render_gauge's.
execute_process(COMMAND ${PANELHOST} bench --frames 5 OUTPUT_VARIABLE out RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "panelhost bench exited with ${status}: ${out}")
endif()
string(STRIP "${out}" line)
foreach(key logic_ns_per_update threads frame_ms_still frame_ms_moving frame_ms_moving_one_thread frame_ms_reference ratio ratio_one_thread)
    string(JSON value ERROR_VARIABLE error GET "${line}" ${key})
    if(error)
        message(FATAL_ERROR "no ${key} in: ${line}")
    endif()
endforeach()
string(JSON same GET "${line}" same_pixels)
if(NOT same)
    message(FATAL_ERROR "the compositor's pictures differ from render_gauge's: ${line}")
endif()
