# Runs wavtool encode/answer and decode for every modem and checks the frames come back.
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
