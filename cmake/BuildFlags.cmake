# The distribution's build flags (hardening: _FORTIFY_SOURCE, stack
# protector, relro and BIND_NOW, PIE), as Debian packages build with them.
# They come from dpkg-buildflags; where it is absent the same flags are
# added by hand, so a build off Debian is hardened all the same.
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
mark_as_advanced(DPKG_BUILDFLAGS)
set(distro_flags)
if(DPKG_BUILDFLAGS)
  foreach(kind CPPFLAGS CFLAGS CXXFLAGS LDFLAGS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
        ${DPKG_BUILDFLAGS} --get ${kind}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      set(distro_flags)
      break()
    endif()
    # dpkg-buildflags maps the folder it runs in; ours are mapped below. No
    # -g: the package is stripped and ships no debug symbols.
    string(REGEX REPLACE "-f(file|debug)-prefix-map=[^ ]*" "" flags "${flags}")
    string(REGEX REPLACE "(^| )-g( |$)" " " flags "${flags}")
    set(${kind} "${flags}")
    list(APPEND distro_flags ${kind})
  endforeach()
endif()
if(NOT distro_flags)
  message(STATUS "dpkg-buildflags gave no flags; using the usual hardening flags")
  set(CPPFLAGS "-Wdate-time -D_FORTIFY_SOURCE=2")
  set(CFLAGS "-O2 -fstack-protector-strong -Wformat -Werror=format-security")
  set(CXXFLAGS "${CFLAGS}")
  set(LDFLAGS "-Wl,-z,relro -Wl,-z,now")
endif()
# No build folder in the binaries: two builds of one commit in two places
# give the same bytes.
# (Options, not flag strings: the folders may hold spaces.)
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=.)
string(APPEND CMAKE_C_FLAGS " ${CPPFLAGS} ${CFLAGS}")
string(APPEND CMAKE_CXX_FLAGS " ${CPPFLAGS} ${CXXFLAGS}")
foreach(kind EXE SHARED MODULE)
  string(APPEND CMAKE_${kind}_LINKER_FLAGS " ${LDFLAGS}")
endforeach()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
