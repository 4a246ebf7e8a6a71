# Debian's own files of the package, which lintian asks for: the licence in
# the machine-readable copyright format and the package's changelog. The
# Debian revision (-1) makes this a packaging of the upstream release rather
# than a native package, so the changelog is changelog.Debian.gz.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/cmake/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(TOPMOIST_GZIP)
  set(topmoist_changelog ${PROJECT_BINARY_DIR}/debian/changelog.Debian)
  add_custom_command(OUTPUT ${topmoist_changelog}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/cmake/debian/changelog ${topmoist_changelog}
    COMMAND ${TOPMOIST_GZIP} -9 -n -f ${topmoist_changelog}
    DEPENDS ${PROJECT_SOURCE_DIR}/cmake/debian/changelog
    VERBATIM)
  add_custom_target(debian_changelog ALL DEPENDS ${topmoist_changelog}.gz)
  install(FILES ${topmoist_changelog}.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
# Tags that do not apply to a package made outside Debian's archive; each
# line there says why. .ci/package.sh fails on any other warning or error.
# They are the package's alone: `cmake --install` into a prefix of a user's
# own leaves them out, and CPack installs them after everything else.
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME topmoist
        COMPONENT debian EXCLUDE_FROM_ALL)
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};ALL;/"
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};debian;/")
