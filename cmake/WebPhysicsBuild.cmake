# Names the browser build's physics build: runs the reference races in the WebAssembly
# simulation under node and keeps the first 128 bits, in hex, of SHA-256 over their text,
# the same name the native verifier gives its own build.
#   cmake -DNODE=... -DRUNNER=...js -DRESOURCES=dir -DOUTPUT=file -P WebPhysicsBuild.cmake
execute_process(COMMAND ${NODE} ${RUNNER} ${RESOURCES}
  OUTPUT_VARIABLE text RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0 OR text STREQUAL "")
  message(FATAL_ERROR "the reference races did not run (${result}): ${errors}")
endif()
string(SHA256 digest "${text}")
string(SUBSTRING "${digest}" 0 32 build)
file(WRITE ${OUTPUT}.part "${build}\n")
file(RENAME ${OUTPUT}.part ${OUTPUT})
file(WRITE ${OUTPUT}.text "${text}")
