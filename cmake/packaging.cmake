# Installation of the documentation and the Debian package.
#
# `cmake --install` puts the binary in bin/ (rule in app/CMakeLists.txt), the
# manual pages in share/man/man1 and share/man/man5, and the example
# configuration with the scheduler examples and the operators' guide in
# share/doc/quorvane/.
#
# `cpack` (run in the build tree) makes quorvane_<version>_<arch>.deb. Its
# Depends line is computed by dpkg-shlibdeps from the libraries the binary
# links against; only the data packages the binary reads at run time (time
# zones, CA certificates), which no linker can see, are named here.
include(GNUInstallDirs)

set(QV_DOCS_DIR ${PROJECT_SOURCE_DIR}/docs)

# Manual pages are installed compressed, as man(1) expects on Debian and the
# BSDs; gzip -n keeps the files the same from build to build.
find_program(QV_GZIP gzip REQUIRED)
set(QV_MAN_GZ)
foreach(page quorvane.1 quorvane.yaml.5)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/${page}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${QV_DOCS_DIR}/${page} ${CMAKE_BINARY_DIR}/man/${page}
    COMMAND ${QV_GZIP} -9 -n -f ${CMAKE_BINARY_DIR}/man/${page}
    DEPENDS ${QV_DOCS_DIR}/${page}
    COMMENT "Compressing manual page ${page}"
    VERBATIM)
  list(APPEND QV_MAN_GZ ${CMAKE_BINARY_DIR}/man/${page}.gz)
endforeach()
add_custom_target(qv_manpages ALL DEPENDS ${QV_MAN_GZ})
install(FILES ${CMAKE_BINARY_DIR}/man/quorvane.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/man/quorvane.yaml.5.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)
install(FILES
  ${QV_DOCS_DIR}/example.yaml
  ${QV_DOCS_DIR}/operators-guide.md
  ${QV_DOCS_DIR}/cron.example
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES
  ${QV_DOCS_DIR}/systemd/quorvane.service
  ${QV_DOCS_DIR}/systemd/quorvane.timer
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/systemd)

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "quorvane")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "the quorvane developers")
set(CPACK_PACKAGE_CONTACT "the quorvane developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "web feeds to FidoNet echomail gateway")
set(CPACK_PACKAGE_DESCRIPTION
  "quorvane fetches RSS, Atom and JSON feeds and writes every new item as an\n\
echomail message into FTN Type 2+ packets in the inbound directory of a\n\
tosser such as crashmail or hpt, and/or appends it to a plain-text digest.\n\
It runs once per call and is meant to be started by cron or a systemd timer.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "net")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Merged with the dependencies dpkg-shlibdeps finds: the time-zone database
# read through the date library, and the CA bundle HTTPS feeds are checked
# against.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "tzdata")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ca-certificates")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "crashmail, binkd")

include(CPack)
