# Run by cmake --install: writes share/applications/zenivo.desktop for the
# prefix being installed to. Paths are quoted and escaped as desktop entries
# want, so a prefix with spaces, quotes or % still starts the viewer.
function(desktop_exec_argument path out)
  if(path MATCHES "[\n\r]")
    message(FATAL_ERROR "a desktop entry cannot name a path with a line break: ${path}")
  endif()
  string(REPLACE "\\" "\\\\" path "${path}")
  foreach(c "\"" "`" "$")
    string(REPLACE "${c}" "\\${c}" path "${path}")
  endforeach()
  string(REPLACE "%" "%%" path "${path}")
  # The entry's own string escaping doubles every backslash once more.
  string(REPLACE "\\" "\\\\" path "${path}")
  set(${out} "\"${path}\"" PARENT_SCOPE)
endfunction()

foreach(dir BINDIR DATADIR)
  if(IS_ABSOLUTE "${ZENIVO_${dir}}")
    set(full_${dir} "${ZENIVO_${dir}}")
  else()
    set(full_${dir} "${CMAKE_INSTALL_PREFIX}/${ZENIVO_${dir}}")
  endif()
endforeach()
desktop_exec_argument("${full_BINDIR}/zenivo" ZENIVO_PROGRAM)
desktop_exec_argument("${full_DATADIR}/zenivo" ZENIVO_SAMPLES)

set(entry "$ENV{DESTDIR}${full_DATADIR}/applications/zenivo.desktop")
message(STATUS "Installing: ${entry}")
configure_file("${ZENIVO_DESKTOP_TEMPLATE}" "${entry}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry}")
