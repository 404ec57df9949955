# What the package holds (the program, its man page, changelog, completion and format notes)
# and how CPack makes the Debian package of it.

# Installed files are world-readable whatever the umask of the build.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(TARGETS tallywick RUNTIME DESTINATION bin)
# The man page and the changelog take the project version; both go compressed, as Debian wants.
configure_file(${PROJECT_SOURCE_DIR}/docs/tallywick.1 tallywick.1 @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog changelog @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/docs/sealed-format.md sealed-format.md COPYONLY)
foreach(doc tallywick.1 changelog sealed-format.md)
  add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${doc}.gz
                     COMMAND gzip -9nc ${doc} > ${doc}.gz
                     DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${doc}
                     WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/tallywick.1.gz
                                              ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
                                              ${CMAKE_CURRENT_BINARY_DIR}/sealed-format.md.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/tallywick.1.gz DESTINATION share/man/man1)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/tallywick.bash-completion
        DESTINATION share/bash-completion/completions RENAME tallywick)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
              ${CMAKE_CURRENT_BINARY_DIR}/sealed-format.md.gz DESTINATION share/doc/tallywick)

# `cpack -G DEB` in the build directory makes the Debian package from the install rules.
set(CPACK_PACKAGE_NAME tallywick)
set(CPACK_PACKAGE_VENDOR "TALLYWICK maintainers")
set(CPACK_PACKAGE_CONTACT "TALLYWICK maintainers <maintainers@users.noreply.c-seed-72561912.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "private register of credit cards in a full-screen text program")
# The long description below the summary line; CPack indents it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "tallywick keeps, for each of your credit cards, its name, account number,\n"
    "expiration date, the issuer's address and telephone, credit line and annual\n"
    "fee in one text file, behind an 80x25 colour text screen with a menu: list,\n"
    "find, add and delete cards, print a lost-card letter, encode the file. Its\n"
    "command line exports the register as CSV, JSON, a Bitwarden vault or\n"
    "KeePass XML and imports cards from CSV.")
string(JOIN "" CPACK_DEBIAN_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
