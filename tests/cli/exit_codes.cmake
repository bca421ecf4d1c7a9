# Exit status 0 for success, 1 for an error result, 2 for a usage error, and
# the error sentence on stderr only.
function(expect_exit code)
    execute_process(COMMAND ${CLI} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL code)
        message(FATAL_ERROR "qnlv-cli ${ARGN}: exit ${rc}, expected ${code}\n${out}\n${err}")
    endif()
    set(last_err "${err}" PARENT_SCOPE)
    set(last_out "${out}" PARENT_SCOPE)
endfunction()

expect_exit(0 decode FFFB9064 --length 16000)
expect_exit(2 decode FFFB90 --length 16000)
expect_exit(2 dump)
expect_exit(2 dump --bogus x.m3d)
expect_exit(2 frobnicate)
expect_exit(2 export /nonexistent/file.m3d --descending)
expect_exit(1 dump /nonexistent/file.m3d)
if(NOT last_err MATCHES "^qnlv-cli: cannot read /nonexistent/file.m3d: no such file\n$")
    message(FATAL_ERROR "unexpected stderr: ${last_err}")
endif()
if(NOT last_out STREQUAL "")
    message(FATAL_ERROR "a failed table dump printed: ${last_out}")
endif()
expect_exit(0 help convert)

# Standard output appended to the catalogue being read is refused before a
# byte is written, so the catalogue keeps its size.
set(own ${CMAKE_CURRENT_BINARY_DIR}/own-output.m3d)
file(COPY_FILE ${CMAKE_CURRENT_LIST_DIR}/../../examples/demo.m3d ${own})
file(SIZE ${own} before)
foreach(command "expand '${own}' %T%" "find '${own}' ''" "dump '${own}' --json")
    execute_process(COMMAND sh -c "\"${CLI}\" ${command} >> '${own}'" RESULT_VARIABLE rc
                    ERROR_VARIABLE err)
    file(SIZE ${own} after)
    if(NOT rc EQUAL 1 OR NOT err MATCHES "itself; send it to another file" OR
       NOT after EQUAL before)
        message(FATAL_ERROR "qnlv-cli ${command} >> itself: exit ${rc}, ${after} bytes\n${err}")
    endif()
endforeach()
file(REMOVE ${own})
