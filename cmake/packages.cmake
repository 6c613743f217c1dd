# The packages `cpack` makes from the install rules, named by the project's
# version: a .deb on Linux (cpack -G DEB), a zip on Windows (cpack -G ZIP).
set(CPACK_PACKAGE_NAME bmpconv)
set(CPACK_PACKAGE_VENDOR "bmpconv developers")
set(CPACK_PACKAGE_CONTACT "bmpconv developers" CACHE STRING "The packages' maintainer")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "256-colour BMP to raw bitplanes, tiles and palettes")
set(CPACK_PACKAGE_DESCRIPTION "\
planeconv and tileconv turn one 256-colour BMP into raw bitplanes or 16x16
tiles and a 12-bit or 24-bit palette, through dialogs in the terminal.
bmpconv does the same from the command line, for build scripts, on many
files at once and from indexed PNG too.")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_RESOURCE_FILE_README "${PROJECT_SOURCE_DIR}/README.md")
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB)
endif()

# Debian: bmpconv_VERSION_ARCH.deb, installing into /usr, its Depends
# computed from the libraries the programs load.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)

include(CPack)
