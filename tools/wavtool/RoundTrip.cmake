# Runs wavtool encode/answer and decode for every modem and checks the frames come back; then
# the messages for files without a frame.
foreach(modem f2f 4k bell202)
  set(file ${OUT}/wavtool-${modem})
  execute_process(COMMAND ${WAVTOOL} encode --modem ${modem} --command GetTerminalType -o ${file}-command.wav
                  RESULT_VARIABLE rc OUTPUT_QUIET)
  if(rc)
    message(FATAL_ERROR "encode ${modem} failed")
  endif()
  execute_process(COMMAND ${WAVTOOL} decode --modem ${modem} ${file}-command.wav OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(rc OR NOT out MATCHES "command 4d00[0-9a-f][0-9a-f]00091b030000")
    message(FATAL_ERROR "decode of the ${modem} command gave: ${out}")
  endif()
  execute_process(COMMAND ${WAVTOOL} answer --modem ${modem} --frame 6d000900091b00000317aa549c -o ${file}-answer.wav
                  RESULT_VARIABLE rc OUTPUT_QUIET)
  execute_process(COMMAND ${WAVTOOL} decode --modem ${modem} ${file}-answer.wav OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(rc OR NOT out MATCHES "answer 6d000900091b00000317aa549c")
    message(FATAL_ERROR "decode of the ${modem} answer gave: ${out}")
  endif()
endforeach()

# Files that hold no frame, or are no WAV file at all, get a message and status 1, never a crash.
execute_process(COMMAND ${WAVTOOL} decode --modem bell202 ${OUT}/wavtool-f2f-answer.wav
                ERROR_VARIABLE err RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 1 OR NOT err MATCHES "no frame found")
  message(FATAL_ERROR "an F2F answer read as Bell-202 gave ${rc}: ${err}")
endif()
foreach(case "${OUT}|a directory" "${OUT}/missing.wav|no such file" "${CMAKE_CURRENT_LIST_FILE}|not a WAV file")
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 path)
  list(GET parts 1 expected)
  execute_process(COMMAND ${WAVTOOL} decode --modem f2f ${path} ERROR_VARIABLE err RESULT_VARIABLE rc OUTPUT_QUIET)
  if(NOT rc EQUAL 1 OR NOT err MATCHES "${expected}")
    message(FATAL_ERROR "decode of ${path} gave ${rc}: ${err}")
  endif()
endforeach()
