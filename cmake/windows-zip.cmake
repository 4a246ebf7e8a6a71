# The Windows build's archive: `cpack -G ZIP` in the build tree packs the
# program, the checker, the study engine, the README, the licence, a short readme for cmd.exe
# and PowerShell, and the sample run, all in one folder that is unpacked and
# used as it is.
install(TARGETS topmoist topmoist-check topmoist-batch RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
              ${PROJECT_SOURCE_DIR}/cmake/windows/README-Windows.txt
        DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/examples/sample.prj DESTINATION sample)
install(FILES ${PROJECT_SOURCE_DIR}/examples/inputs/sample.in
              ${PROJECT_SOURCE_DIR}/examples/inputs/sample.met
        DESTINATION sample/inputs)
# The program never creates "output", so the sample brings it along.
install(DIRECTORY DESTINATION sample/output)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME topmoist)
set(CPACK_PACKAGE_VENDOR "topmoist developers")
set(CPACK_PACKAGE_FILE_NAME topmoist-${PROJECT_VERSION}-windows-x86_64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
