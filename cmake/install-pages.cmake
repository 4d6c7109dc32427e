# Installs the manual pages with the project's version and the folder of the
# installed guide filled in, at install time, so that the pages name the
# prefix given to cmake --install.  Set by the install step:
# TARNWICK_SOURCE_DIR, TARNWICK_VERSION, TARNWICK_MANDIR and TARNWICK_DOCDIR
# (the last two relative to the prefix).
set(PROJECT_VERSION "${TARNWICK_VERSION}")
# A hyphen in a page is written \- (a minus, not a hyphenation point).
string(REPLACE "-" "\\-" TARNWICK_MANUAL_DOCDIR "${CMAKE_INSTALL_PREFIX}/${TARNWICK_DOCDIR}")
set(destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${TARNWICK_MANDIR}/man1")
foreach(page tarnwick.1 tarnwick-plot.1)
  message(STATUS "Installing: ${destination}/${page}")
  configure_file("${TARNWICK_SOURCE_DIR}/doc/${page}" "${destination}/${page}" @ONLY)
endforeach()
