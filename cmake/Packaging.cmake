# The Debian package (cpack -G DEB in the build folder, or the "package"
# target): everything the install rules put in place except the live
# configuration file (component "config"), plus the maintainer scripts that
# make the group, the configuration and the configured boards' udev rules,
# and take them away again on purge.
set(ZT_PACKAGE_VERSION "1.0.0" CACHE STRING "Version of the Debian package")
set(ZT_PACKAGE_MAINTAINER "ZTBoard developers <ztboard@example.org>" CACHE STRING
    "Maintainer field of the Debian package")
# Rules for the Board<n> rows: numbered before the rules that act on the
# uaccess tag (73-seat-late.rules).
set(ZT_LOCAL_RULES "/etc/udev/rules.d/71-ztboard-boards.rules")

set(zt_deb ${CMAKE_BINARY_DIR}/packaging/deb)
# Where the package puts things, for its test (tests/package), which is
# configured before these settings exist.
set(zt_instrumented "")
if(ZT_SANITIZE OR ZT_TSAN)
  set(zt_instrumented " with sanitizers")
endif()
file(WRITE ${CMAKE_BINARY_DIR}/packaging/layout
     "workdir='${ZT_WORKDIR}'\nprogdir='${ZT_PROGDIR}'\ngroup='${ZT_GROUP}'\n"
     "buildtype='${CMAKE_BUILD_TYPE}'\ninstrumented='${zt_instrumented}'\n")
foreach(f postinst postrm conffiles changelog)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/deb/${f}.in ${zt_deb}/${f} @ONLY)
endforeach()

# Debian wants the change log and the manual page compressed, reproducibly.
find_program(GZIP gzip REQUIRED)
function(zt_gzip src out)
  add_custom_command(OUTPUT ${out} COMMAND ${GZIP} -9nc ${src} > ${out} DEPENDS ${src})
endfunction()
zt_gzip(${zt_deb}/changelog ${zt_deb}/changelog.gz)
zt_gzip(${CMAKE_SOURCE_DIR}/packaging/deb/ztboard-udev-rules.8 ${zt_deb}/ztboard-udev-rules.8.gz)
zt_gzip(${CMAKE_SOURCE_DIR}/packaging/deb/ztrecord.1 ${zt_deb}/ztrecord.1.gz)
set(zt_deb_gz ${zt_deb}/changelog.gz ${zt_deb}/ztboard-udev-rules.8.gz ${zt_deb}/ztrecord.1.gz)
add_custom_command(OUTPUT ${zt_deb}/ztboard.metainfo.xml
  COMMAND ${CMAKE_COMMAND} -DRULES=${CMAKE_BINARY_DIR}/packaging/70-ztboard.rules
          -DOUT=${zt_deb}/ztboard.metainfo.xml -P ${CMAKE_SOURCE_DIR}/packaging/deb/metainfo.cmake
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/70-ztboard.rules ${CMAKE_SOURCE_DIR}/packaging/deb/metainfo.cmake)
add_custom_target(package_docs ALL DEPENDS ${zt_deb_gz} ${zt_deb}/ztboard.metainfo.xml)
# The rules are made in another folder: a file there is no rule here, so the
# order comes from the targets.
add_dependencies(package_docs builtin_udev_rules)
install(FILES ${zt_deb}/changelog.gz ${CMAKE_SOURCE_DIR}/packaging/deb/copyright
        DESTINATION /usr/share/doc/ztboard)
install(FILES ${zt_deb}/ztboard-udev-rules.8.gz DESTINATION /usr/share/man/man8)
install(FILES ${zt_deb}/ztrecord.1.gz DESTINATION /usr/share/man/man1)
install(FILES ${zt_deb}/ztboard.metainfo.xml DESTINATION /usr/share/metainfo)
# Config/ is group-writable and set-group-id on purpose (see Install.cmake).
install(FILES ${CMAKE_SOURCE_DIR}/packaging/deb/lintian-overrides
        DESTINATION /usr/share/lintian/overrides RENAME ztboard)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ztboard)
set(CPACK_PACKAGE_VERSION ${ZT_PACKAGE_VERSION})
set(CPACK_PACKAGE_CONTACT ${ZT_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "board driver service for interactive whiteboards")
set(CPACK_PACKAGE_DESCRIPTION "Runs in the background on the user's X11 desktop and makes an interactive
whiteboard or infrared touch frame attached over USB act as the desktop's
pointing device, and turns the board's keys and pen buttons into commands
for the whiteboard software. Includes the calibration program, the udev
rules that give the logged-in user the built-in boards, and
ztboard-udev-rules, which writes them for boards added in the configuration.")
# Only the package's own files: the live configuration is made on the
# machine, never replaced by an upgrade.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};Unspecified;/")
# The destinations are absolute: they must land in CPack's staging tree, and
# the install step's group code must see DESTDIR set and leave this system
# alone.
set(CPACK_SET_DESTDIR ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# groupadd and groupdel in the maintainer scripts.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "passwd")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "udev")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${zt_deb}/postinst ${zt_deb}/postrm ${zt_deb}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# A package is made of a build for use, never of a debug or instrumented one.
if(zt_instrumented OR NOT CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  file(WRITE ${zt_deb}/refuse.cmake
       "message(FATAL_ERROR \"no package of a ${CMAKE_BUILD_TYPE} build${zt_instrumented}: "
       "configure with -DCMAKE_BUILD_TYPE=RelWithDebInfo (or Release)\")\n")
  set(CPACK_PROJECT_CONFIG_FILE ${zt_deb}/refuse.cmake)
endif()
include(CPack)
