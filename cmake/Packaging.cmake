# What `cmake --install` puts where, and the Debian package that CPack makes of it
# (`cpack -G DEB` in the build folder, or tools/package-check.sh, which also checks it).
#
#   bin/klusvel                              the program
#   libexec/klusvel/klusvel-werkboeklezer    the workbook reader it starts (not a user command)
#   share/klusvel/                           what a new base folder is filled from at start:
#     db/klusvelx.db3                          the empty database
#     data/*.mp3                               the sound files
#     rapport/*.qr2                            the report layouts
#     Manual/kldtquickstart.pdf                the quick-start manual
#     eerder-geleverd.sha256                   earlier shipped versions of data/ and rapport/ files
#   share/applications, share/metainfo, share/icons/hicolor, share/man/man1, share/doc/klusvel
include(GNUInstallDirs)

set(KLUSVEL_APP_ID nl.klusvel.KlusvelDeskTop)
# The running program names its menu entry and icon by the same id.
target_compile_definitions(klusvel_shell PRIVATE KLUSVEL_APP_ID="${KLUSVEL_APP_ID}")
set(KLUSVEL_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(KLUSVEL_SHARE_DESTINATION ${CMAKE_INSTALL_DATADIR}/klusvel)
set(KLUSVEL_READER_DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/klusvel)
# Where the man page says the per-user base folder is.
set(KLUSVEL_USER_FOLDER "~/.local/share/klusvel/")

# Installed files and folders are readable by all and writable by root only, whatever the umask of
# the one who builds.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS klusvel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The program looks for the reader beside itself (a build folder) and else here, relative to its
# own folder, so a tree installed under any prefix finds it.
install(TARGETS klusvel-werkboeklezer RUNTIME DESTINATION ${KLUSVEL_READER_DESTINATION} COMPONENT reader)
# A stripped install (the package's) also drops the compiler's notes that nothing reads, as Debian's
# own packages do.
function(klusvel_strip_notes file component)
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${file}\" COMMAND_ERROR_IS_FATAL ANY)
  endif()" COMPONENT ${component})
endfunction()
klusvel_strip_notes(${CMAKE_INSTALL_BINDIR}/klusvel Unspecified)
klusvel_strip_notes(${KLUSVEL_READER_DESTINATION}/klusvel-werkboeklezer reader)
file(RELATIVE_PATH _reader_from_bindir ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${KLUSVEL_READER_DESTINATION})
target_compile_definitions(klusvel_spreadsheets PRIVATE KLUSVEL_READER_FROM_BINDIR="${_reader_from_bindir}")
# The installed programs resolve every library symbol at start, so their relocation tables can be
# made read-only before any of their code runs.
target_link_options(klusvel PRIVATE LINKER:-z,relro,-z,now)
target_link_options(klusvel-werkboeklezer PRIVATE LINKER:-z,relro,-z,now)

install(FILES ${CMAKE_BINARY_DIR}/db/klusvelx.db3 DESTINATION ${KLUSVEL_SHARE_DESTINATION}/db)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/dist/data/ DESTINATION ${KLUSVEL_SHARE_DESTINATION}/data)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/dist/rapport/ DESTINATION ${KLUSVEL_SHARE_DESTINATION}/rapport)
# The earlier versions of those files: a user's copy that is one of them is replaced by the new one.
install(FILES ${CMAKE_SOURCE_DIR}/dist/eerder-geleverd.sha256 DESTINATION ${KLUSVEL_SHARE_DESTINATION})

# The quick-start manual's install rule stands beside the target that makes it (quickstart_manual,
# tools/CMakeLists.txt): share/klusvel/Manual/kldtquickstart.pdf.

# Menu entry, AppStream metadata and icon, all under the one id.
install(FILES ${KLUSVEL_PACKAGING_DIR}/${KLUSVEL_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${KLUSVEL_PACKAGING_DIR}/${KLUSVEL_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${KLUSVEL_PACKAGING_DIR}/${KLUSVEL_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The bitmap sizes are drawn from the SVG by the build.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(_icons)
foreach(_size 16 32 48 64 128 256)
  set(_png ${CMAKE_BINARY_DIR}/icons/${_size}x${_size}/${KLUSVEL_APP_ID}.png)
  add_custom_command(OUTPUT ${_png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${_size}x${_size}
    COMMAND ${RSVG_CONVERT} --width=${_size} --height=${_size} --output=${_png}
            ${KLUSVEL_PACKAGING_DIR}/${KLUSVEL_APP_ID}.svg
    DEPENDS ${KLUSVEL_PACKAGING_DIR}/${KLUSVEL_APP_ID}.svg
    COMMENT "Drawing the ${_size}x${_size} icon" VERBATIM)
  list(APPEND _icons ${_png})
  install(FILES ${_png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps)
endforeach()

# Man page and the package's own documents, compressed as Debian wants them (no time stamp inside).
function(klusvel_gzip in out)
  add_custom_command(OUTPUT ${out}
    COMMAND sh -c "gzip -9 -n -c \"$1\" > \"$2\"" sh ${in} ${out}
    DEPENDS ${in}
    COMMENT "Compressing ${out}" VERBATIM)
endfunction()
configure_file(${KLUSVEL_PACKAGING_DIR}/klusvel.1.in ${CMAKE_BINARY_DIR}/packaging/klusvel.1 @ONLY)
klusvel_gzip(${CMAKE_BINARY_DIR}/packaging/klusvel.1 ${CMAKE_BINARY_DIR}/packaging/klusvel.1.gz)
klusvel_gzip(${KLUSVEL_PACKAGING_DIR}/changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
set(_docs ${CMAKE_BINARY_DIR}/packaging/klusvel.1.gz ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/packaging/klusvel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${KLUSVEL_PACKAGING_DIR}/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/klusvel)
add_custom_target(packaging_files ALL DEPENDS ${_icons} ${_docs})

# Everything the package holds and nothing more (no tests, no benchmarks), so that it builds in
# parallel in a minute: `cmake --build build -j"$(nproc)" --target klusvel_package`. cpack and
# `make install` then install what is built and build nothing themselves: left to them, the whole
# tree would be built first, one file at a time.
add_custom_target(klusvel_package)
add_dependencies(klusvel_package klusvel klusvel-werkboeklezer shipped_db quickstart_manual packaging_files)
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# --- The Debian package ---------------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME klusvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Klusvel)
set(CPACK_PACKAGE_CONTACT "Klusvel <info@klusvel.nl>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "office program of the Klusvel work-order service")
# Lines of at most 76 characters: the package tools show them indented on 80 columns.
set(CPACK_PACKAGE_DESCRIPTION "\
Klusvel DeskTop is the office program of a work-order service for technical
service companies, with a Dutch user interface. Mechanics fill in work
orders on their devices; the office keeps the work orders, its clients and
its parts in a local SQLite database, takes in what the devices send through
a shared MariaDB or MySQL server, edits, prints, saves as PDF and mails the
work orders, runs hour and parts reports from layouts it can change, and
exports and imports spreadsheets.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://klusvel.nl")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries the two programs link come from dpkg-shlibdeps; what they load at run time or
# start as programs is named here: Qt's desktop (xcb) platform, its SQLite and MySQL drivers and
# its Dutch texts; the secret-store client that QtKeychain loads; the report's fonts; sound; the
# desktop's opener of files, mail addresses and web pages.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, libqt6sql6-sqlite, libqt6sql6-mysql, qt6-translations-l10n, libsecret-1-0, fonts-liberation, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, xdg-utils")
# What the program uses when it is there: a sendmail for mail sent at once (msmtp first, which hands
# the mail to the company's own mail server, the usual way from a desktop; lintian would rather see
# a full mail server first), the secret store itself, a PDF viewer for the manual and the reports,
# Wayland, and fonts for Chinese, Japanese, Korean and Thai text in a report; a spreadsheet program
# for the "Excel" commands.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "msmtp-mta | default-mta | mail-transport-agent, gnome-keyring | keepassxc, evince | okular | pdf-viewer, qt6-wayland, fonts-noto-cjk, fonts-tlwg-loma-otf")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libreoffice-calc | gnumeric")
include(CPack)
