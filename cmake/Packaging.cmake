# What `cmake --install` puts in place besides the executables (their install() lines are in
# their own folders), and the Debian package CPack builds from it (scripts/package.sh).
#
#   bin/                                 velquin-program-manager, velquin-cli, velquin-devsim
#   share/applications/                  the desktop entry
#   share/icons/hicolor/<size>/apps/     the icon, SVG and PNG
#   share/metainfo/                      the AppStream metainfo
#   share/velquin-program-manager/       read-only defaults that seed a user's data folder
#   lib/udev/rules.d/                    access to the device's hidraw node for the seat's user
#   share/man/man1/                      a manual page for each executable
include(GNUInstallDirs)

# Installing (and packaging) takes what is built: scripts/package.sh builds the three
# executables first instead of the whole tree with its tests.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(VELQUIN_APP_ID org.velquin.ProgramManager)
set(VELQUIN_ICON_NAME velquin-program-manager)
set(pkg ${PROJECT_SOURCE_DIR}/packaging)

install(FILES ${pkg}/${VELQUIN_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${pkg}/${VELQUIN_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${pkg}/icons/${VELQUIN_ICON_NAME}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${pkg}/icons/${VELQUIN_ICON_NAME}-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${VELQUIN_ICON_NAME}.png)
endforeach()
# The program looks for these beside its bin folder (../share/velquin-program-manager).
install(DIRECTORY ${pkg}/defaults/ DESTINATION share/velquin-program-manager
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# udev reads lib/udev/rules.d below the prefix (/usr/lib on a merged /usr).
install(FILES ${pkg}/60-velquin.rules DESTINATION lib/udev/rules.d)
# A Debian package carries its copyright and a compressed changelog in its doc folder.
install(FILES ${pkg}/debian/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velquin-program-manager)
set(changelog_gz ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.Debian.gz)
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/packaging)
execute_process(COMMAND gzip -9nc ${pkg}/debian/changelog OUTPUT_FILE ${changelog_gz}
                RESULT_VARIABLE gzip_result)
if(gzip_result EQUAL 0)
  install(FILES ${changelog_gz} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velquin-program-manager)
endif()

# A manual page for each executable, made by help2man from the executable's own --help and
# --version, so the page says what the program says. Built by the "manpages" target, which
# scripts/package.sh builds with the executables.
find_program(VELQUIN_HELP2MAN help2man)
if(VELQUIN_HELP2MAN)
  set(velquin_man_pages)
  foreach(entry
      "velquin-program-manager|keep clients, devices and listening-training programs"
      "velquin-cli|command-line companion of the Velquin Program Manager"
      "velquin-devsim|simulated Velquin device")
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 exe)
    list(GET entry 1 what)
    set(page ${CMAKE_CURRENT_BINARY_DIR}/man/${exe}.1)
    add_custom_command(OUTPUT ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
      COMMAND ${VELQUIN_HELP2MAN} --no-info --section=1 --name=${what}
              --output=${page} $<TARGET_FILE:${exe}>
      COMMAND gzip -9nf ${page}
      DEPENDS ${exe}
      COMMENT "Manual page of ${exe}"
      VERBATIM)
    list(APPEND velquin_man_pages ${page}.gz)
  endforeach()
  add_custom_target(manpages DEPENDS ${velquin_man_pages})
  install(FILES ${velquin_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 OPTIONAL)
else()
  add_custom_target(manpages)
  message(STATUS "help2man not found: the manual pages are not made (scripts/install-deps.sh --package installs it)")
endif()

# ---- Debian package --------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velquin-program-manager)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Velquin")
set(CPACK_PACKAGE_CONTACT "Velquin Program Manager maintainers <maintainers@velquin.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "practitioner's manager of listening-training programs")
set(CPACK_PACKAGE_DESCRIPTION
    "The desktop program with which a practitioner keeps clients, devices and\n\
listening-training programs and copies them into a Velquin device over USB.\n\
It comes with a command-line companion for administrators and scripts and a\n\
simulator of the device for training and demonstrations.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
# Dependencies come from the shared libraries the executables link (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so no linked library names it: the window system plugins of Qt.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# Qt's own texts (the standard buttons of message boxes) in the user's language; the
# program's texts are built in.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
