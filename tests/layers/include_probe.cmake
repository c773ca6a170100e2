# cmake -DCOMPILER=... -DINCLUDES=a|b -DDEFINITIONS=x|y -DHEADER=core/host.h
#       -DEXPECTED=reached|not -DEVERY_LAYER=folder -DWORK=folder
#       -P include_probe.cmake
#
# Compiles a source holding only `#include "HEADER"` with the include folders
# and definitions given. EXPECTED reached: it must compile. EXPECTED not: it
# must fail because HEADER is not found, and for no other reason. HEADER must
# exist in EVERY_LAYER (the folder that reaches all layers): a header renamed
# away would make "not found" true for the wrong reason.
if(NOT EXISTS ${EVERY_LAYER}/${HEADER})
    message(FATAL_ERROR "${HEADER} is no header of any layer: the probe needs one that exists")
endif()
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/probe.cpp "#include \"${HEADER}\"\n")
string(REPLACE "|" ";" includes "${INCLUDES}")
string(REPLACE "|" ";" definitions "${DEFINITIONS}")
set(arguments -std=c++20 -fsyntax-only)
foreach(folder ${includes})
    list(APPEND arguments -I${folder})
endforeach()
foreach(definition ${definitions})
    list(APPEND arguments -D${definition})
endforeach()
execute_process(COMMAND ${COMPILER} ${arguments} ${WORK}/probe.cpp
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
string(REGEX MATCH "${HEADER}: No such file or directory" not_found "${output}")
if(EXPECTED STREQUAL "reached")
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "#include \"${HEADER}\" should compile with ${includes}:\n${output}")
    endif()
elseif(status EQUAL 0)
    message(FATAL_ERROR "#include \"${HEADER}\" compiled with ${includes}; it should not be reachable")
elseif(NOT not_found)
    message(FATAL_ERROR "#include \"${HEADER}\" failed, but not for want of the header:\n${output}")
else()
    message(STATUS "#include \"${HEADER}\" not reachable, as it should be")
endif()
