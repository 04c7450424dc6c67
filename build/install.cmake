# install.cmake -- installation of nivora and its Debian package.
#
#   cmake --install out --prefix /some/prefix
#   cd out && cpack -G DEB
#
# The program finds its maps and help files relative to its working
# directory (data/n, data/s, doc), so the sample data is installed as one
# such directory, <prefix>/share/nivora, and the desktop entry starts the
# program there (its Path key).  The prefix is known only at install time
# (cmake --install --prefix, or /usr inside the package), so the desktop
# entry and the manual page, which name installed paths, are made from
# their templates in doc/ while installing.

include(GNUInstallDirs)

set(NIVORA_DATA_DESTINATION ${CMAKE_INSTALL_DATADIR}/nivora)
set(NIVORA_PACKAGE_MAINTAINER "nivora developers <nivora@example.org>"
    CACHE STRING "Maintainer field of the Debian package")

install(TARGETS nivora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The decoding worker, where the program (bin/../lib/nivora) and the Tcl
# extension (lib/nivora_grid<version>/../nivora, or from Debian's
# lib/tcltk/<triplet>/nivora_grid<version>/../../../nivora) both find it.
install(TARGETS nivora-decode RUNTIME DESTINATION lib/nivora)

# The renderer of saved charts and maps, which the program loads on its
# first save from bin/../lib/nivora.
install(TARGETS nivora_render LIBRARY DESTINATION lib/nivora)

# The install-time prefix, made absolute, for the install scripts below
# that write paths under it.
install(CODE [[
  set(nivora_prefix "${CMAKE_INSTALL_PREFIX}")
  if(NOT IS_ABSOLUTE "${nivora_prefix}")
    get_filename_component(nivora_prefix "${nivora_prefix}" ABSOLUTE)
  endif()
]])

# The Tcl extension nivora_grid with its package index, in a folder of its
# own where tclsh finds it: under a prefix of /usr (the Debian package) in
# Debian's architecture-dependent Tcl folder, lib/tcltk/<triplet>, which
# tcl_pkgPath lists; under any other prefix in lib, which TCLLIBPATH can
# name.  Which one is known only once the prefix is, at install time.
set(NIVORA_GRID_FOLDER nivora_grid${PROJECT_VERSION})
install(CODE "
  set(nivora_grid_files \"$<TARGET_FILE:nivora_grid>\" \"${NIVORA_GRID_PKGINDEX}\")
  set(nivora_grid_folder \"${NIVORA_GRID_FOLDER}\")
  set(nivora_triplet \"${CMAKE_LIBRARY_ARCHITECTURE}\")
  set(nivora_strip \"${CMAKE_STRIP}\")
")
install(CODE [[
  set(prefix "${nivora_prefix}")
  if(prefix STREQUAL "/usr" AND nivora_triplet)
    set(folder "${prefix}/lib/tcltk/${nivora_triplet}/${nivora_grid_folder}")
  else()
    set(folder "${prefix}/lib/${nivora_grid_folder}")
  endif()
  file(INSTALL DESTINATION "${folder}" TYPE FILE FILES ${nivora_grid_files})
  # Stripped as install(TARGETS) strips (cmake --install --strip, and
  # the package).
  list(GET nivora_grid_files 0 library)
  get_filename_component(library "${library}" NAME)
  if(CMAKE_INSTALL_DO_STRIP AND nivora_strip)
    execute_process(COMMAND "${nivora_strip}" --strip-unneeded
                            "$ENV{DESTDIR}${folder}/${library}"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
]])
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/n ${PROJECT_SOURCE_DIR}/data/s
        DESTINATION ${NIVORA_DATA_DESTINATION}/data
        FILES_MATCHING PATTERN "*.gif")
install(FILES ${PROJECT_SOURCE_DIR}/doc/legend.gif
              ${PROJECT_SOURCE_DIR}/doc/metadata.met
        DESTINATION ${NIVORA_DATA_DESTINATION}/doc)

# The worked example of the Tcl package, which the manual page names.
set(NIVORA_EXAMPLES_DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/nivora/examples)
install(FILES ${PROJECT_SOURCE_DIR}/doc/examples/extent-series.tcl
        ${PROJECT_SOURCE_DIR}/doc/examples/regional-september.sh
        DESTINATION ${NIVORA_EXAMPLES_DESTINATION})

if(UNIX AND NOT APPLE)
  # Icons of the desktop entry.
  foreach(size 32 64)
    install(FILES ${PROJECT_SOURCE_DIR}/doc/icons/nivora-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME nivora.png)
  endforeach()

  # Copyright and change log, as a Debian package carries them; the
  # copyright file names the sources of the bundled maps and their
  # licences.
  set(docdir ${CMAKE_CURRENT_BINARY_DIR}/package-doc)
  file(WRITE ${docdir}/changelog
"nivora (${PROJECT_VERSION}) unstable; urgency=medium

  * Release ${PROJECT_VERSION}.

 -- ${NIVORA_PACKAGE_MAINTAINER}  Thu, 01 Jan 2026 00:00:00 +0000
")
  install(FILES ${PROJECT_SOURCE_DIR}/doc/copyright
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/nivora)

  # Made at install time: the desktop entry, the manual page and the
  # compressed change log.  Each is written under a directory of its own
  # per destination, so that installs to different places at the same time
  # (a package build beside cmake --install) do not share a file.
  install(CODE "
    set(nivora_work \"${CMAKE_CURRENT_BINARY_DIR}/install-time\")
    set(nivora_desktop_template \"${PROJECT_SOURCE_DIR}/doc/nivora.desktop.in\")
    set(nivora_man_template \"${PROJECT_SOURCE_DIR}/doc/nivora.1\")
    set(nivora_changelog \"${docdir}/changelog\")
    set(nivora_bindir \"${CMAKE_INSTALL_BINDIR}\")
    set(nivora_datadir \"${CMAKE_INSTALL_DATADIR}\")
    set(nivora_mandir \"${CMAKE_INSTALL_MANDIR}\")
    set(nivora_examplesdir \"${NIVORA_EXAMPLES_DESTINATION}\")
    set(NIVORA_VERSION \"${PROJECT_VERSION}\")
  ")
  install(CODE [[
    set(prefix "${nivora_prefix}")
    set(NIVORA_PROGRAM "${prefix}/${nivora_bindir}/nivora")
    set(NIVORA_DATA_DIR "${prefix}/${nivora_datadir}/nivora")
    set(NIVORA_EXAMPLES_DIR "${prefix}/${nivora_examplesdir}")
    string(MD5 key "$ENV{DESTDIR}|${prefix}")
    set(work "${nivora_work}/${key}")
    file(MAKE_DIRECTORY "${work}")

    configure_file("${nivora_desktop_template}" "${work}/nivora.desktop" @ONLY)
    # In the manual page a backslash of the path would start an escape.
    string(REPLACE "\\" "\\e" NIVORA_DATA_DIR "${NIVORA_DATA_DIR}")
    string(REPLACE "\\" "\\e" NIVORA_EXAMPLES_DIR "${NIVORA_EXAMPLES_DIR}")
    configure_file("${nivora_man_template}" "${work}/nivora.1" @ONLY)
    foreach(page nivora.1 changelog)
      set(source "${work}/${page}")
      if(page STREQUAL "changelog")
        set(source "${nivora_changelog}")
      endif()
      # -n: no name or time stamp, so the same page gives the same bytes.
      execute_process(COMMAND gzip -9n -c "${source}"
                      OUTPUT_FILE "${work}/${page}.gz"
                      COMMAND_ERROR_IS_FATAL ANY)
    endforeach()

    file(INSTALL DESTINATION "${prefix}/${nivora_datadir}/applications"
         TYPE FILE FILES "${work}/nivora.desktop")
    file(INSTALL DESTINATION "${prefix}/${nivora_mandir}/man1"
         TYPE FILE FILES "${work}/nivora.1.gz")
    file(INSTALL DESTINATION "${prefix}/${nivora_datadir}/doc/nivora"
         TYPE FILE FILES "${work}/changelog.gz")
  ]])

  # The Debian package: the same layout under /usr.  CPack installs with
  # DESTDIR, so that the install-time prefix above is /usr and not its
  # staging directory.
  set(CPACK_PACKAGE_NAME nivora)
  set(CPACK_PACKAGE_VENDOR "nivora developers")
  set(CPACK_PACKAGE_CONTACT "${NIVORA_PACKAGE_MAINTAINER}")
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
      "viewer and analysis of polar sea-ice concentration, monthly and daily")
  set(CPACK_PACKAGE_DESCRIPTION
"nivora reads the published sea-ice concentration products of the Arctic
and the Southern Ocean, monthly and daily (the CDR versions 4 to 6, data
set 0051, the sea-ice index GeoTIFFs and the flat binaries), and shows
their maps: the concentration, its anomaly from the 1981-2010 mean or
its difference from another year, with the median ice edge and the 15%
contour.  A click on a cell gives its location and values; the point's
record, the extent and area of every year with their trends, and the
daily extent with its climatology are charted.  Maps are saved as
images, GeoTIFF, NetCDF or animated GIF, values and charts as CSV and
images.  Twelve bundled monthly maps of each hemisphere are included.")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_INSTALL_PREFIX /usr)
  set(CPACK_SET_DESTDIR ON)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION science)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${NIVORA_PACKAGE_MAINTAINER}")
  find_program(NIVORA_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(NIVORA_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS
        "libc6, libgcc-s1, libgif7, libstdc++6, libtcl8.6, libtk8.6, libx11-6, libnetcdf19, libtiff6, libgeotiff5")
  endif()
  set(CPACK_GENERATOR DEB)
  include(CPack)
endif()
