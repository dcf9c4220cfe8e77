# Message catalogues: compiled from the shipped .po into the build tree's LANG
# folder, in the places the lookup of the service finds them.
find_program(MSGFMT msgfmt REQUIRED)
# "DedevEzuruz" is looked up in LANG/<language>/, the fallback
# "en_US/DedevEzuruz" in LANG/<language>/en_US/.
set(ZT_MO_DIRS en_US en_US/en_US)
set(ZT_MO_FILES)
foreach(d ${ZT_MO_DIRS})
  set(mo ${CMAKE_BINARY_DIR}/LANG/${d}/DedevEzuruz.mo)
  add_custom_command(OUTPUT ${mo}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/LANG/${d}
    COMMAND ${MSGFMT} -o ${mo} ${CMAKE_SOURCE_DIR}/LANG/DedevEzuruz.po
    DEPENDS ${CMAKE_SOURCE_DIR}/LANG/DedevEzuruz.po)
  list(APPEND ZT_MO_FILES ${mo})
endforeach()
add_custom_target(catalogues ALL DEPENDS ${ZT_MO_FILES})

# Everything the service needs in its working directory. The programs are
# machine code, which belongs under /usr/lib: they live in ZT_PROGDIR and the
# working directory holds relative links to them, where the service and the
# tools start them.
set(ZT_PROGDIR "/usr/lib/ztboard" CACHE PATH "Folder of the service's programs")
set(ZT_SBINDIR "/usr/sbin" CACHE PATH "Folder of the administrator's tools")
install(TARGETS ZTBoardSer Orient_Run NotTouch_Run DESTINATION ${ZT_PROGDIR})
file(RELATIVE_PATH zt_progdir_rel ${ZT_WORKDIR} ${ZT_PROGDIR})
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging/links)
foreach(prog ZTBoardSer Orient_Run NotTouch_Run)
  file(CREATE_LINK ${zt_progdir_rel}/${prog} ${CMAKE_BINARY_DIR}/packaging/links/${prog} SYMBOLIC)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/links/${prog} DESTINATION ${ZT_WORKDIR})
endforeach()
# The desktop user's service and the calibration tools rewrite the file (by
# replacing it), so its folder must be writable for them: for the group of
# the boards' users, never for everybody (anybody could then rewrite another
# user's calibration or put a FIFO in the file's place). New files take the
# folder's group (set-group-id folder).
set(ZT_GROUP ztboard CACHE STRING "Group of the users who may change the boards' configuration")
install(DIRECTORY DESTINATION ${ZT_WORKDIR}/Config
        DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_WRITE
                              GROUP_EXECUTE WORLD_READ WORLD_EXECUTE SETGID)
# The file itself holds the calibration, so a package must not own it (an
# upgrade would put the shipped grid back): the package carries the shipped
# file as config.xml.default and ztboard-group.sh makes Config/config.xml of
# it when there is none. A plain install puts the file in place as well
# (component "config", which the package leaves out).
install(FILES ${CMAKE_SOURCE_DIR}/Config/config.xml DESTINATION ${ZT_WORKDIR}/Config COMPONENT config
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ GROUP_WRITE WORLD_READ)
install(FILES ${CMAKE_SOURCE_DIR}/Config/config.xml DESTINATION ${ZT_WORKDIR} RENAME config.xml.default)
install(PROGRAMS ${CMAKE_SOURCE_DIR}/packaging/ztboard-group.sh DESTINATION ${ZT_WORKDIR})
# Installing onto this system: the group is made and given the folder now.
# A package (DESTDIR set) runs ztboard-group.sh after installation instead.
install(CODE "
  if(\"\$ENV{DESTDIR}\" STREQUAL \"\")
    execute_process(COMMAND sh \"${CMAKE_SOURCE_DIR}/packaging/ztboard-group.sh\" \"${ZT_WORKDIR}\" \"${ZT_GROUP}\"
                    RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(WARNING \"the group ${ZT_GROUP} could not be given ${ZT_WORKDIR}/Config\")
    endif()
  endif()
")
install(DIRECTORY ${CMAKE_BINARY_DIR}/LANG DESTINATION ${ZT_WORKDIR})
# The logged-in user may open the built-in boards' nodes (rules made from the
# service's table at build time); the tool writes rules for configured ones.
install(FILES ${CMAKE_BINARY_DIR}/packaging/70-ztboard.rules DESTINATION /lib/udev/rules.d)
install(TARGETS ztboard-udev-rules DESTINATION ${ZT_SBINDIR})
# What a board sends, recorded by the user for whoever supports them.
install(TARGETS ztrecord DESTINATION /usr/bin)
configure_file(${CMAKE_SOURCE_DIR}/packaging/ztboard.desktop.in ${CMAKE_BINARY_DIR}/ztboard.desktop @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/ztboard.desktop DESTINATION /etc/xdg/autostart)
