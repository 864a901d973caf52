# Fails when a file of pictures/ includes a header of GL, of a toolkit or
# the window system, or one of zenivo/ or tools/: the library reads and
# writes pictures for every program, so it may lean on common/ alone. Run as
#   cmake -DSOURCE_DIR=<source> -P check_includes.cmake
cmake_minimum_required(VERSION 3.20)
file(GLOB_RECURSE above RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/zenivo/*.h ${SOURCE_DIR}/tools/*.h)
set(above_names "")
foreach(header ${above})
  get_filename_component(name "${header}" NAME)
  list(APPEND above_names "${name}")
endforeach()
file(GLOB sources ${SOURCE_DIR}/pictures/*.h ${SOURCE_DIR}/pictures/*.cpp)
set(found "")
foreach(source ${sources})
  file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line ${includes})
    string(REGEX REPLACE "^[^\"<]*[\"<]([^\">]*)[\">].*$" "\\1" included "${line}")
    get_filename_component(name "${included}" NAME)
    if(included MATCHES "^(GL|GLES[0-9]*|EGL|wx|SDL2?|gtk|gdk|X11)/" OR included MATCHES "^(zenivo|tools)/"
       OR (NOT included MATCHES "^pictures/" AND name IN_LIST above_names))
      string(APPEND found "${source}: ${line}\n")
    endif()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "pictures/ includes headers it must not:\n${found}")
endif()
list(LENGTH sources count)
message(STATUS "none of the ${count} files of pictures/ includes GL, a toolkit, zenivo/ or tools/")
