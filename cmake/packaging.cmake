# Debian packages (`cpack -G DEB` in a build configured with -DCMAKE_INSTALL_PREFIX=/usr; see
# scripts/package.sh): one package per program. The two share no code and no files, and a build
# machine that packs loader images needs ldrmux without the window toolkit zonewright pulls in.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qv-tools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "ldrmux and zonewright maintainers <maintainers@users.noreply.c-seed-c89cc2eb.example>")
set(CPACK_PACKAGE_HOMEPAGE_URL ${QV_HOMEPAGE})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ldrmux)
if(TARGET zonewright)
  list(APPEND CPACK_COMPONENTS_ALL zonewright)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_LDRMUX_PACKAGE_NAME ldrmux)
set(CPACK_DEBIAN_LDRMUX_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_LDRMUX_DESCRIPTION "pack, unpack and edit loader images
ldrmux builds loader images from a board's boot stages (471 and 472 stages
and up to three loader stages), enciphered with RC4 and closed by a CRC-32,
optionally with SHA-256 or SHA-512 ID blocks. It also unpacks images,
changes their version and inserts or removes a certificate. It is driven by
command-line options or by an INI job file.")

set(CPACK_DEBIAN_ZONEWRIGHT_PACKAGE_NAME zonewright)
set(CPACK_DEBIAN_ZONEWRIGHT_PACKAGE_SECTION x11)
set(CPACK_COMPONENT_ZONEWRIGHT_DESCRIPTION "edit the partition list of a board's parameter file
zonewright shows the mtdparts partition list of the CMDLINE line of a
board's parameter file, lets the user insert, delete, resize, rename, hide
and show partitions, and writes the list back into the file. Its window
speaks English or Chinese.")
# Its configuration is a conffile: dpkg asks before an upgrade replaces an edited one, and keeps it
# when the package is removed (not purged).
set(zonewright_conffiles ${PROJECT_BINARY_DIR}/packaging/zonewright/conffiles)
file(WRITE ${zonewright_conffiles} "${QV_ZONEWRIGHT_SYSTEM_CONFIG}\n")
set(CPACK_DEBIAN_ZONEWRIGHT_PACKAGE_CONTROL_EXTRA ${zonewright_conffiles})
# Control files as Debian has them (0644), whatever the umask was when they were written.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
