# Without a terminal on stderr, scan prints its summary on stdout and nothing
# on stderr: no progress bar in logs and pipes.
execute_process(COMMAND ${CLI} scan ${DATA}/mp3 -o ${OUT} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
file(REMOVE ${OUT})
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "scan: exit ${rc}\n${out}\n${err}")
endif()
if(NOT err STREQUAL "")
    message(FATAL_ERROR "scan wrote to stderr without a terminal: ${err}")
endif()
if(NOT out MATCHES "files taken, 0 skipped \\(not MPEG audio\\), 0 unreadable\n")
    message(FATAL_ERROR "no summary: ${out}")
endif()
