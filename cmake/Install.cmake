# Installing the collection like any Linux program (cmake --install, the
# layout of bin/ and share/), and the Debian package made from it by CPack.
include(GNUInstallDirs)

# A relative prefix (cmake --install --prefix rel) names a folder under the
# one cmake runs in, where the files go; it is made absolute before anything
# is installed, so the desktop entry names the viewer by a path that works
# from anywhere.
install(CODE [[
  if(NOT IS_ABSOLUTE "${CMAKE_INSTALL_PREFIX}")
    execute_process(COMMAND pwd OUTPUT_VARIABLE cwd OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    cmake_path(ABSOLUTE_PATH CMAKE_INSTALL_PREFIX BASE_DIRECTORY "${cwd}" NORMALIZE)
    string(REGEX REPLACE "(.)/$" "\\1" CMAKE_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
    message(STATUS "Installing under ${CMAKE_INSTALL_PREFIX}")
  endif()
]])

set(COLLECTION_PROGRAMS zenivo winquad woodbox photoplane ripplegen daynight
  texdump rawconvert skyboxgen texsamples quadsample earthmaps skyboximport skyboxconvert skyboxlight)
install(TARGETS ${COLLECTION_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The date of the last commit stands for the build's date wherever one is
# written (manual pages, package timestamps), so two builds of one commit
# give the same bytes. SOURCE_DATE_EPOCH, where set, wins (a source tarball
# has no history).
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(COLLECTION_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  find_package(Git QUIET)
  set(COLLECTION_SOURCE_DATE_EPOCH "")
  if(GIT_EXECUTABLE)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE COLLECTION_SOURCE_DATE_EPOCH
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --absolute-git-dir
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE git_dir
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    # A new commit configures again, so the dates follow it.
    if(git_dir AND EXISTS "${git_dir}/logs/HEAD")
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${git_dir}/logs/HEAD")
    endif()
  endif()
endif()
if(NOT COLLECTION_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  # No history and no SOURCE_DATE_EPOCH: the date of this file, which is
  # still the same in two builds of one unpacked tree.
  file(TIMESTAMP ${CMAKE_SOURCE_DIR}/CMakeLists.txt COLLECTION_SOURCE_DATE_EPOCH "%s" UTC)
endif()
set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${COLLECTION_SOURCE_DATE_EPOCH})
string(TIMESTAMP COLLECTION_DATE "%Y-%m-%d" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")

# Manual pages: the version and date filled in, compressed as Debian wants
# them (gzip -9n: no name, no time stamp in the header).
find_program(GZIP_COMMAND gzip REQUIRED)
set(man_pages)
foreach(program IN LISTS COLLECTION_PROGRAMS)
  set(page ${CMAKE_SOURCE_DIR}/packaging/man/${program}.1)
  if(NOT EXISTS ${page})
    message(WARNING "no manual page packaging/man/${program}.1")
    continue()
  endif()
  configure_file(${page} ${CMAKE_BINARY_DIR}/man/${program}.1 @ONLY)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/${program}.1.gz
    COMMAND ${GZIP_COMMAND} -9nf -k ${program}.1
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/man
    DEPENDS ${CMAKE_BINARY_DIR}/man/${program}.1
    VERBATIM)
  list(APPEND man_pages ${CMAKE_BINARY_DIR}/man/${program}.1.gz)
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
foreach(size 16 24 32 48 64 128 256)
  set(icon ${CMAKE_BINARY_DIR}/icons/${size}x${size}/zenivo.png)
  add_custom_command(OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
    COMMAND zenivoicon ${icon} ${size}
    DEPENDS zenivoicon
    VERBATIM)
  list(APPEND icons ${icon})
  install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# The program's changelog, compressed like the manual pages. Its newest entry
# has to name this version, so a release cannot go out without one.
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/zenivo-collection)
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/changelog changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^zenivo-collection \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog: the newest entry is not for ${PROJECT_VERSION}: ${changelog_top}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog)
set(changelog ${CMAKE_BINARY_DIR}/doc/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/packaging/changelog ${CMAKE_BINARY_DIR}/doc/changelog
  COMMAND ${GZIP_COMMAND} -9nf ${CMAKE_BINARY_DIR}/doc/changelog
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog
  VERBATIM)
install(FILES ${changelog} ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION ${doc_dir})

# The viewer's AppStream entry, for software centres; it names the desktop
# entry and carries this version, released on the date of its changelog entry.
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/changelog changelog_trailer REGEX "^ -- " LIMIT_COUNT 1)
string(REGEX MATCH ", ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) " release "${changelog_trailer}")
set(day "${CMAKE_MATCH_1}")
set(year "${CMAKE_MATCH_3}")
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months "${CMAKE_MATCH_2}" month)
if(NOT release OR month LESS 0)
  message(FATAL_ERROR "packaging/changelog: no date in the newest entry's trailer: ${changelog_trailer}")
endif()
math(EXPR month "${month} + 1" OUTPUT_FORMAT DECIMAL)
string(LENGTH "${day}" day_digits)
if(day_digits EQUAL 1)
  set(day "0${day}")
endif()
if(month LESS 10)
  set(month "0${month}")
endif()
set(COLLECTION_RELEASE_DATE "${year}-${month}-${day}")
set(metainfo ${CMAKE_BINARY_DIR}/metainfo/invalid.zenivo.zenivo.metainfo.xml)
configure_file(${CMAKE_SOURCE_DIR}/packaging/zenivo.metainfo.xml.in ${metainfo} @ONLY)
install(FILES ${metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

add_custom_target(install_data ALL DEPENDS ${sample_stamps} ${icons} ${man_pages} ${changelog})

# The desktop entry names the installed viewer and samples, so it is written
# at install time, when the prefix is known (cmake --install --prefix, CPack).
install(CODE "
  set(ZENIVO_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(ZENIVO_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
  set(ZENIVO_DESKTOP_TEMPLATE \"${CMAKE_SOURCE_DIR}/packaging/zenivo.desktop.in\")
  include(\"${CMAKE_SOURCE_DIR}/packaging/desktop_entry.cmake\")
")

# The README and the pictures and pages it links, at the same relative
# places, so its links still work in share/doc; followed into the linked
# pages, which may link pictures of their own.
set(docs README.md)
set(doc_queue README.md)
while(doc_queue)
  list(POP_FRONT doc_queue doc)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${doc})
  file(READ ${CMAKE_SOURCE_DIR}/${doc} text)
  get_filename_component(doc_folder ${doc} DIRECTORY)
  # Brackets and semicolons would split CMake's lists in odd places.
  string(REGEX REPLACE "[][;]" "|" text "${text}")
  string(REGEX MATCHALL "\\|\\([^)# ]+[)# ]|src=\"[^\"#]+\"" links "${text}")
  foreach(link IN LISTS links)
    string(REGEX REPLACE "^(\\|\\(|src=\")(.*).$" "\\2" target "${link}")
    if(target MATCHES "^[a-zA-Z][a-zA-Z0-9+.-]*:" OR IS_ABSOLUTE "${target}")
      continue()  # a web address, or nothing of ours
    endif()
    if(doc_folder)
      set(target ${doc_folder}/${target})
    endif()
    cmake_path(NORMAL_PATH target)
    if(target MATCHES "^\\.\\./" OR NOT EXISTS ${CMAKE_SOURCE_DIR}/${target}
       OR IS_DIRECTORY ${CMAKE_SOURCE_DIR}/${target} OR target IN_LIST docs)
      continue()
    endif()
    list(APPEND docs ${target})
    if(target MATCHES "\\.md$")
      list(APPEND doc_queue ${target})
    endif()
  endforeach()
endwhile()
foreach(doc IN LISTS docs)
  get_filename_component(folder ${doc} DIRECTORY)
  install(FILES ${CMAKE_SOURCE_DIR}/${doc} DESTINATION ${doc_dir}/${folder})
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/packaging/LICENSE DESTINATION ${doc_dir})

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
# Reproducible: every time stamp in the archive is the last commit's (read by
# packaging/cpack_options.cmake when cpack runs), folders are 0755 whatever
# the umask, and the control files have Debian's permissions.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/packaging/cpack_options.cmake)
set(CPACK_COLLECTION_SOURCE_DATE_EPOCH ${COLLECTION_SOURCE_DATE_EPOCH})
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
