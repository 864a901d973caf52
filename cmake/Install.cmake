# Installing the collection like any Linux program (cmake --install, the
# layout of bin/ and share/), and the Debian package made from it by CPack.
include(GNUInstallDirs)

set(COLLECTION_PROGRAMS zenivo winquad woodbox photoplane ripplegen daynight
  texdump rawconvert skyboxgen texsamples quadsample earthmaps skyboximport)
install(TARGETS ${COLLECTION_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(man_pages)
foreach(program IN LISTS COLLECTION_PROGRAMS)
  set(page ${CMAKE_SOURCE_DIR}/packaging/man/${program}.1)
  if(EXISTS ${page})
    list(APPEND man_pages ${page})
  else()
    message(WARNING "no manual page packaging/man/${program}.1")
  endif()
endforeach()
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Sample data, drawn at build time by our tools through the same scripts that
# scripts/run uses, so an installed program and scripts/run see the same files.
set(samples ${CMAKE_BINARY_DIR}/samples)
set(sample_stamps)
# collection_samples(PROGRAM TOOLS tool... FILES pattern...): FILES are what
# is installed to share/PROGRAM of what scripts/prepare/PROGRAM makes.
function(collection_samples program)
  cmake_parse_arguments(S "" "" "TOOLS;FILES" ${ARGN})
  set(script ${CMAKE_SOURCE_DIR}/scripts/prepare/${program})
  set(stamp ${samples}/${program}.stamp)
  list(GET S_TOOLS 0 first_tool)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${samples}/${program}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${samples}/${program}
    COMMAND ${script} $<TARGET_FILE_DIR:${first_tool}> ${samples}/${program}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${script} ${S_TOOLS}
    COMMENT "Drawing the sample data of ${program}"
    VERBATIM)
  set(patterns)
  foreach(file IN LISTS S_FILES)
    list(APPEND patterns PATTERN ${file})
  endforeach()
  install(DIRECTORY ${samples}/${program}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/${program}
    FILES_MATCHING ${patterns})
  set(sample_stamps ${sample_stamps} ${stamp} PARENT_SCOPE)
endfunction()
collection_samples(zenivo TOOLS skyboxgen FILES "*")
collection_samples(winquad TOOLS quadsample FILES image2.jpg)
collection_samples(woodbox TOOLS texsamples FILES wood.raw Yoda.jpg)
collection_samples(photoplane TOOLS texsamples FILES wood.jpg)
collection_samples(daynight TOOLS earthmaps rawconvert FILES night.raw earth.raw)

# The viewer's icon, drawn by our own tool.
add_executable(zenivoicon ${CMAKE_SOURCE_DIR}/packaging/icon/zenivoicon.cpp)
target_link_libraries(zenivoicon PRIVATE pictures program_info)
set(icons)
foreach(size 48 64 128 256)
  set(icon ${CMAKE_BINARY_DIR}/icons/${size}x${size}/zenivo.png)
  add_custom_command(OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
    COMMAND zenivoicon ${icon} ${size}
    DEPENDS zenivoicon
    VERBATIM)
  list(APPEND icons ${icon})
  install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(install_data ALL DEPENDS ${sample_stamps} ${icons})

# The desktop entry names the installed viewer and samples, so it is written
# at install time, when the prefix is known (cmake --install --prefix, CPack).
install(CODE "
  set(ZENIVO_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(ZENIVO_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
  set(ZENIVO_DESKTOP_TEMPLATE \"${CMAKE_SOURCE_DIR}/packaging/zenivo.desktop.in\")
  include(\"${CMAKE_SOURCE_DIR}/packaging/desktop_entry.cmake\")
")

install(FILES ${CMAKE_SOURCE_DIR}/packaging/LICENSE ${CMAKE_SOURCE_DIR}/README.md
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zenivo-collection)

# What users install and package is a plain build: the sanitizer build runs
# everything else.
if(COLLECTION_TESTS AND NOT COLLECTION_SANITIZE)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  list(JOIN COLLECTION_PROGRAMS "," program_names)  # ENVIRONMENT is a ;-list itself
  set(install_test_env
    "BUILD_DIR=${CMAKE_BINARY_DIR}" "SOURCE_DIR=${CMAKE_SOURCE_DIR}" "CMAKE_COMMAND=${CMAKE_COMMAND}"
    "CPACK_COMMAND=${CMAKE_CPACK_COMMAND}" "COLLECTION_VERSION=${PROJECT_VERSION}"
    "COLLECTION_PROGRAMS=${program_names}" "LP_NUM_THREADS=2" ${COLLECTION_TEST_ENV})
  foreach(test install package)
    add_test(NAME install.${test} COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/install/${test}_test.py)
    # Alone: they install, package and start the viewer while nothing else runs.
    set_tests_properties(install.${test} PROPERTIES LABELS "install;e2e" TIMEOUT 900 PROCESSORS 2 RUN_SERIAL TRUE
      ENVIRONMENT "${install_test_env}")
  endforeach()
endif()

# The Debian package: cpack -G DEB in the release build (scripts/package).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zenivo-collection)
set(CPACK_PACKAGE_VENDOR "the zenivo collection developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "skybox viewer and five small OpenGL texture programs")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A skybox viewer (zenivo) and five small OpenGL programs, each showing one
graphics technique: a textured square (winquad), a textured cube (woodbox), a
picture on two planes (photoplane), ripple tables as C source (ripplegen) and
a day and night blend under a slider (daynight), with sample data and the
tools that draw and convert it.")
set(CPACK_PACKAGE_CONTACT "the zenivo collection developers <developers@zenivo.invalid>")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/packaging/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# No hand-written dependencies. zenivo opens libGL.so.1 and libGLU.so.1 with
# dlopen, which dpkg-shlibdeps cannot see in zenivo, but the GLUT programs and
# winquad link both, so libgl1 and libglu1-mesa are computed all the same
# (the package test checks that they stay in Depends).
include(CPack)
