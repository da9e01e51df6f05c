# Builds each probe (a file with one include that runs back up a layer) and expects the compiler to
# refuse it for that include and nothing else.
foreach(case IN ITEMS "layer_probe_platform_uses_kit:shell/theme.h"
                      "layer_probe_kit_uses_screen:browse/preview.h"
                      "layer_probe_screen_uses_app:app/app.h")
  string(REPLACE ":" ";" parts "${case}")
  list(GET parts 0 target)
  list(GET parts 1 header)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${target}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(result EQUAL 0)
    message(FATAL_ERROR "${target}: compiled, so its layer can include ${header}")
  endif()
  string(FIND "${output}" "${header}: No such file" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "${target}: failed for another reason:\n${output}")
  endif()
  message(STATUS "${target}: ${header} is out of reach")
endforeach()
