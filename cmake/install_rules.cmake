# What `cmake --install` puts where.
#   POSIX:   the programs in bin/, their man pages in share/man/man1/,
#            bmpconv's bash completion, and the README, docs/ and licence in
#            share/doc/bmpconv/.
#   Windows: the .exe files, the README and the licence side by side.
#   web:     the site (programs and pages) in share/bmpconv/web/, and the
#            README, docs/ and licence as on POSIX.
# (GNUInstallDirs is included by the top CMakeLists.txt.)

set(bmpconv_programs planeconv tileconv)
if(TARGET bmpconv)
  list(APPEND bmpconv_programs bmpconv)
endif()

if(WIN32)
  install(TARGETS ${bmpconv_programs} RUNTIME DESTINATION .)
  install(FILES README.md LICENSE DESTINATION .)
  return()
endif()

if(BMPCONV_PLATFORM STREQUAL "web")
  # The programs beside their pages (platform/web/ installs those).
  install(TARGETS ${bmpconv_programs} RUNTIME DESTINATION "${BMPCONV_WEB_SITE_DESTINATION}")
  foreach(program ${bmpconv_programs})
    install(FILES "$<TARGET_FILE_DIR:${program}>/${program}.wasm" DESTINATION "${BMPCONV_WEB_SITE_DESTINATION}")
  endforeach()
else()
  install(TARGETS ${bmpconv_programs} RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
  if(TARGET bmpconv)
    install(FILES bmpconv/completion.bash DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions"
            RENAME bmpconv)
  endif()
endif()

install(FILES README.md LICENSE DESTINATION "${CMAKE_INSTALL_DOCDIR}")
install(DIRECTORY docs DESTINATION "${CMAKE_INSTALL_DOCDIR}" PATTERN man EXCLUDE)
