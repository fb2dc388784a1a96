# What `cmake --install` places, in the layout a Linux desktop expects, and the Debian package
# that CPack makes of it. Every installed name that a desktop matches is the identifier.

set(packaging_dir ${PROJECT_SOURCE_DIR}/packaging)
set(generated_dir ${PROJECT_BINARY_DIR}/packaging)

install(TARGETS brivane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

configure_file(${packaging_dir}/desktop-entry.in ${generated_dir}/${BRIVANE_IDENTIFIER}.desktop @ONLY)
install(FILES ${generated_dir}/${BRIVANE_IDENTIFIER}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${packaging_dir}/metainfo.xml.in ${generated_dir}/${BRIVANE_IDENTIFIER}.metainfo.xml @ONLY)
install(FILES ${generated_dir}/${BRIVANE_IDENTIFIER}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The bundle icons in the hicolor theme; 128x128@2x is the 256-pixel picture.
set(hicolor ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
foreach(icon IN ITEMS "32x32.png:32x32" "128x128.png:128x128" "128x128@2x.png:256x256")
  string(REPLACE ":" ";" icon ${icon})
  list(GET icon 0 file)
  list(GET icon 1 size)
  install(FILES ${PROJECT_SOURCE_DIR}/icons/${file} DESTINATION ${hicolor}/${size}/apps
          RENAME ${BRIVANE_IDENTIFIER}.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/icons/brivane.svg DESTINATION ${hicolor}/scalable/apps
        RENAME ${BRIVANE_IDENTIFIER}.svg)

# The resource folder of an installed program; the badge pictures, none shipped, go in badges/.
install(DIRECTORY DESTINATION ${CMAKE_INSTALL_DATADIR}/${PROJECT_NAME}/badges)

# Manual page and Debian changelog, compressed the way Debian ships them (no name, no time).
set(compressed)
foreach(doc IN ITEMS "brivane.1:brivane.1" "changelog:changelog.Debian")
  string(REPLACE ":" ";" doc ${doc})
  list(GET doc 0 source)
  list(GET doc 1 target)
  add_custom_command(OUTPUT ${generated_dir}/${target}.gz
                     COMMAND ${CMAKE_COMMAND} -E copy ${packaging_dir}/${source} ${generated_dir}/${target}
                     COMMAND gzip -9nf ${generated_dir}/${target}
                     DEPENDS ${packaging_dir}/${source} VERBATIM)
  list(APPEND compressed ${generated_dir}/${target}.gz)
endforeach()
add_custom_target(brivane_installed_docs ALL DEPENDS ${compressed})
install(FILES ${generated_dir}/brivane.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${generated_dir}/changelog.Debian.gz ${packaging_dir}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The package is not made for Debian's archive, so it closes no bug there.
install(FILES ${packaging_dir}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME ${PROJECT_NAME})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "client of a managed proxy service")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
     "Brivane logs you in to the proxy service, lets you pick one of your proxy"
     "servers and connects: it relays your web traffic through that server with a"
     "local forwarding proxy and points the desktop's proxy setting at it until you"
     "disconnect.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Brivane <packaging@brivane.app>")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Read at run time, not linked: the proxy schemas that GSettings writes, and the Secret Service
# client library, named even though the link already brings it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "gsettings-desktop-schemas, libsecret-1-0")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
