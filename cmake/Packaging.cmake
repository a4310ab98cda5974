# Installation and the Debian package.
#
#   cmake --install build/release --prefix /usr/local
#   cd build/release && cpack -G DEB        # gkdxf_<version>_<arch>.deb
#
# Installs both programs, their manual pages gkdxf(1) and gkdxf-batch(1)
# (compressed, as Debian keeps them), the README, the licence as Debian's
# machine-readable copyright file and the changelog.

include(GNUInstallDirs)

foreach(program gkdxf gkdxf-batch)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

set(gkdxf_manpages "")
foreach(page gkdxf.1 gkdxf-batch.1)
  set(compressed ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${compressed}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
                     COMMAND gzip -9 -n -c ${CMAKE_SOURCE_DIR}/man/${page} > ${compressed}
                     DEPENDS ${CMAKE_SOURCE_DIR}/man/${page}
                     COMMENT "Compressing the manual page ${page}")
  list(APPEND gkdxf_manpages ${compressed})
endforeach()
add_custom_target(gkdxf_manpages ALL DEPENDS ${gkdxf_manpages})
install(FILES ${gkdxf_manpages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# /usr/share/doc/gkdxf/copyright: LICENSE in Debian's machine-readable format,
# its text after the copyright line as the licence paragraph ("." for an empty
# line, every line indented by one blank).
file(STRINGS ${CMAKE_SOURCE_DIR}/LICENSE gkdxf_license_lines)
list(GET gkdxf_license_lines 2 gkdxf_copyright_line)
string(REGEX REPLACE "^Copyright \\(c\\) " "" gkdxf_copyright_holder "${gkdxf_copyright_line}")
list(SUBLIST gkdxf_license_lines 4 -1 gkdxf_license_lines)
set(gkdxf_license_paragraph "")
foreach(line IN LISTS gkdxf_license_lines)
  if(line STREQUAL "")
    string(APPEND gkdxf_license_paragraph " .\n")
  else()
    string(APPEND gkdxf_license_paragraph " ${line}\n")
  endif()
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/doc/copyright
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: gkdxf\n"
     "\n"
     "Files: *\n"
     "Copyright: ${gkdxf_copyright_holder}\n"
     "License: Expat\n"
     "\n"
     "License: Expat\n"
     "${gkdxf_license_paragraph}")
install(FILES ${CMAKE_BINARY_DIR}/doc/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The changelog, compressed as Debian keeps it (its first entry is this
# version's; configuring stops when they disagree).
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/debian/changelog gkdxf_changelog_top LIMIT_COUNT 1)
if(NOT gkdxf_changelog_top MATCHES "^gkdxf \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog: the first entry is not version ${PROJECT_VERSION}")
endif()
set(gkdxf_changelog ${CMAKE_BINARY_DIR}/doc/changelog.gz)
add_custom_command(OUTPUT ${gkdxf_changelog}
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
                   COMMAND gzip -9 -n -c ${CMAKE_SOURCE_DIR}/packaging/debian/changelog > ${gkdxf_changelog}
                   DEPENDS ${CMAKE_SOURCE_DIR}/packaging/debian/changelog
                   COMMENT "Compressing the changelog")
add_custom_target(gkdxf_changelog ALL DEPENDS ${gkdxf_changelog})
install(FILES ${gkdxf_changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME gkdxf)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "gkdxf maintainers")
set(CPACK_PACKAGE_CONTACT "gkdxf maintainers <maintainers@gkdxf.invalid>")
# The synopsis and every line of the description under 80 columns (Debian's
# policy: a line of the description is shown indented by one blank).
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "DXF coordinates from Gauss-Krueger zones 5-7 to the 16 deg 30' grid")
set(CPACK_PACKAGE_DESCRIPTION
    "gkdxf rewrites the coordinates of DXF drawings from the Gauss-Krueger grid
of zones 5, 6 and 7 on the Bessel ellipsoid (meridians 15, 18 and 21 degrees,
scale 0.9999) into the Gauss-Krueger grid with central meridian 16 deg 30',
scale 0.9997 and false easting 2 500 000 m. gkdxf is the interactive console
tool; gkdxf-batch converts drawings, folders and point lists from the command
line, also from standard input to standard output.")
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION science)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # Depends from the libraries the programs use
endif()
include(CPack)
