# The layering of the project's own headers, run as `cmake -DROOT=<src> -DFOLDERS=<a,b,..>
# -DSEAMS=<x/y.h,..> -P check-model-includes.cmake`: a file under one of the FOLDERS of ROOT (the
# show and the policy) may include, in quotes, only headers of those folders, headers beside it,
# and the SEAMS (the platform's toolkit-free tables). The toolkit's, the renderers', a stage's, a
# platform variant's, the event loop's and the composition root's headers stop the build with one
# line per include. System headers in angle brackets are the include path's business
# (cmake/model-includes).

cmake_policy(VERSION 3.25)
get_filename_component(ROOT "${ROOT}" ABSOLUTE)

string(REPLACE "," ";" folders "${FOLDERS}")
string(REPLACE "," ";" seams "${SEAMS}")
set(wrong "")
foreach(folder ${folders})
  file(GLOB_RECURSE files ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
  foreach(file ${files})
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
      if(NOT header MATCHES "/")
        continue()  # beside the file
      endif()
      string(REGEX REPLACE "/.*" "" top "${header}")
      if(top IN_LIST folders OR header IN_LIST seams)
        continue()
      endif()
      file(RELATIVE_PATH shown ${ROOT} ${file})
      string(APPEND wrong "  ${shown} includes \"${header}\"\n")
    endforeach()
  endforeach()
endforeach()
if(wrong)
  string(REPLACE ";" ", " seams "${seams}")
  message(FATAL_ERROR "the show and the policy include no toolkit, renderer, stage, platform variant, event "
                      "loop or composition root header (of the platform only ${seams}):\n${wrong}")
endif()
