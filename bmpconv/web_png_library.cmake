# libspng and the parts of zlib it uses, compiled for the web build from
# Debian's source packages, which scripts/fetch-debian-sources.sh unpacks
# (checked against their .dsc) into BMPCONV_DEBIAN_SOURCES: emscripten's
# own ports would be fetched from the network, and Debian's emcc may not
# build them. Gives the target bmpconv_web_spng.
set(BMPCONV_DEBIAN_SOURCES "${PROJECT_SOURCE_DIR}/build/debian-sources" CACHE PATH
    "Where scripts/fetch-debian-sources.sh unpacked libspng and zlib")
file(GLOB spng_folder LIST_DIRECTORIES true "${BMPCONV_DEBIAN_SOURCES}/libspng-[0-9]*")
file(GLOB zlib_folder LIST_DIRECTORIES true "${BMPCONV_DEBIAN_SOURCES}/zlib-[0-9]*")
if(NOT EXISTS "${spng_folder}/spng/spng.c" OR NOT EXISTS "${zlib_folder}/deflate.c")
  message(FATAL_ERROR "The web build compiles libspng and zlib from Debian's sources, which are not in "
                      "BMPCONV_DEBIAN_SOURCES (${BMPCONV_DEBIAN_SOURCES}): run scripts/fetch-debian-sources.sh")
endif()
enable_language(C)

# What PNG reading and writing need of zlib: inflate, deflate (compress.c
# too) and the checksums.
add_library(bmpconv_web_zlib STATIC)
foreach(part adler32 compress crc32 deflate inffast inflate inftrees trees zutil)
  target_sources(bmpconv_web_zlib PRIVATE "${zlib_folder}/${part}.c")
endforeach()
target_include_directories(bmpconv_web_zlib SYSTEM PUBLIC "${zlib_folder}")
target_compile_definitions(bmpconv_web_zlib PRIVATE HAVE_UNISTD_H)

add_library(bmpconv_web_spng STATIC "${spng_folder}/spng/spng.c")
target_include_directories(bmpconv_web_spng SYSTEM PUBLIC "${spng_folder}/spng")
# SPNG_DISABLE_OPT: its SIMD paths are for x86 and Arm only.
target_compile_definitions(bmpconv_web_spng PUBLIC SPNG_STATIC PRIVATE SPNG_DISABLE_OPT)
target_link_libraries(bmpconv_web_spng PUBLIC bmpconv_web_zlib)
