# Installation and the Debian package.
#
#   cmake --install build/release --prefix /usr/local
#   cd build/release && cpack -G DEB        # gkdxf_<version>_<arch>.deb
#
# Installs both programs, their manual pages gkdxf(1) and gkdxf-batch(1)
# (compressed, as Debian keeps them) and the README.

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

set(CPACK_PACKAGE_NAME gkdxf)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "gkdxf maintainers")
set(CPACK_PACKAGE_CONTACT "gkdxf maintainers <maintainers@gkdxf.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "converts DXF drawings from Gauss-Krueger zones 5 and 6 into the 16 deg 30' grid")
set(CPACK_PACKAGE_DESCRIPTION
    "gkdxf rewrites the coordinates of DXF drawings from the Gauss-Krueger grid of
zones 5 and 6 on the Bessel ellipsoid (meridians 15 and 18 degrees, scale 0.9999)
into the Gauss-Krueger grid with central meridian 16 deg 30', scale 0.9997 and
false easting 2 500 000 m. gkdxf is the interactive console tool; gkdxf-batch
converts drawings, folders and point lists from the command line.")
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
