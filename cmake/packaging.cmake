# Installation of the documentation and the Debian package.
#
# `cmake --install` puts the binary in bin/ (rule in app/CMakeLists.txt), the
# manual pages in share/man/man1 and share/man/man5, and the example
# configuration with the scheduler examples, the operators' guide, the
# licence and the changelog in share/doc/quorvane/. It writes nothing outside
# its prefix.
#
# `cpack` (run in the build tree) makes quorvane_<version>_<arch>.deb, which
# adds the system integration (component "system", never installed by
# `cmake --install`): the configuration /etc/quorvane/quorvane.yaml (a
# conffile), /etc/logrotate.d/quorvane, the systemd service and timer in
# /lib/systemd/system (left disabled), and the maintainer scripts of
# cmake/debian/ that make the user quorvane and its directories. Its Depends
# line is computed by dpkg-shlibdeps from the libraries the binary links
# against; only the data packages the binary reads at run time (time zones,
# CA certificates), which no linker can see, and adduser for the maintainer
# scripts are named here.
#
# Every generated file installed here is built by a target that the quorvane
# target depends on, so that `cpack` works after building quorvane alone.
include(GNUInstallDirs)

set(QV_DOCS_DIR ${PROJECT_SOURCE_DIR}/docs)
set(QV_DEBIAN_DIR ${PROJECT_SOURCE_DIR}/cmake/debian)
set(QV_MAINTAINER "The quorvane developers <quorvane@quorvane.org>"
  CACHE STRING "Maintainer of the Debian package: name <address>")

# Manual pages and the changelog are installed compressed, as Debian
# expects; gzip -n keeps the files the same from build to build.
find_program(QV_GZIP gzip REQUIRED)
set(QV_GZ_FILES)
foreach(src docs/quorvane.1 docs/quorvane.yaml.5 cmake/debian/changelog)
  get_filename_component(name ${src} NAME)
  set(out ${CMAKE_BINARY_DIR}/gz/${name}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/gz
    COMMAND ${QV_GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/${src} > ${out}
    DEPENDS ${PROJECT_SOURCE_DIR}/${src}
    COMMENT "Compressing ${name}")
  list(APPEND QV_GZ_FILES ${out})
endforeach()
add_custom_target(qv_compressed_docs ALL DEPENDS ${QV_GZ_FILES})
add_dependencies(quorvane qv_compressed_docs)

install(FILES ${CMAKE_BINARY_DIR}/gz/quorvane.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/gz/quorvane.yaml.5.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)
install(FILES
  ${QV_DOCS_DIR}/example.yaml
  ${QV_DOCS_DIR}/operators-guide.md
  ${QV_DOCS_DIR}/cron.example
  ${QV_DEBIAN_DIR}/copyright
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
# A package whose version has no Debian revision is native: its Debian
# changelog is changelog.gz.
install(FILES ${CMAKE_BINARY_DIR}/gz/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES
  ${QV_DOCS_DIR}/systemd/quorvane.service
  ${QV_DOCS_DIR}/systemd/quorvane.timer
  ${QV_DOCS_DIR}/systemd/crashmail-toss.service
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/systemd)

# The system integration, for the package only.
install(FILES ${QV_DOCS_DIR}/example.yaml DESTINATION /etc/quorvane RENAME quorvane.yaml
  COMPONENT system EXCLUDE_FROM_ALL)
install(FILES ${QV_DEBIAN_DIR}/quorvane.logrotate DESTINATION /etc/logrotate.d RENAME quorvane
  COMPONENT system EXCLUDE_FROM_ALL)
install(FILES
  ${QV_DOCS_DIR}/systemd/quorvane.service
  ${QV_DOCS_DIR}/systemd/quorvane.timer
  DESTINATION /lib/systemd/system
  COMPONENT system EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "quorvane")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The quorvane developers")
set(CPACK_PACKAGE_CONTACT "${QV_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "web feeds to FidoNet echomail gateway")
set(CPACK_PACKAGE_DESCRIPTION
  "quorvane fetches RSS, Atom and JSON feeds and writes every new item as an\n\
echomail message into FTN Type 2+ packets in the inbound directory of a\n\
tosser such as crashmail or hpt, and/or appends it to a plain-text digest.\n\
It runs once per call and is started by its systemd timer or by cron.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)

# One package holding the default component and the system integration.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Unspecified system)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QV_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "net")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Merged with the dependencies dpkg-shlibdeps finds: the time-zone database
# read through the date library, adduser for the maintainer scripts, and the
# CA bundle HTTPS feeds are checked against.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "tzdata, adduser")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ca-certificates")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "crashmail, binkd, logrotate")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${QV_DEBIAN_DIR}/conffiles ${QV_DEBIAN_DIR}/postinst ${QV_DEBIAN_DIR}/prerm ${QV_DEBIAN_DIR}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
