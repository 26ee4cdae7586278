# What `cmake --install` puts on the system and what `make package` packs into the .deb: the three
# programs and tavric-count's live-input module, their manual pages (made from the programs' own
# --help and --version, so they follow them), the bash completion, the desktop entry, the icons and
# the AppStream metainfo.

find_program(TAVRIC_HELP2MAN help2man REQUIRED)
find_program(TAVRIC_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(TAVRIC_GZIP gzip REQUIRED)

set(TAVRIC_HOMEPAGE "https://github.com/tavric/tavric")
set(TAVRIC_MAINTAINER "The Tavric developers <tavric@users.noreply.github.com>")
set(packaging_source ${PROJECT_SOURCE_DIR}/packaging)
set(packaging_build ${PROJECT_BINARY_DIR}/packaging)
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/tavric)
file(MAKE_DIRECTORY ${packaging_build})

# Debian wants manual pages and changelogs compressed, without a time stamp in the gzip header.
function(tavric_gzip output input)
  add_custom_command(OUTPUT ${output}
    COMMAND ${TAVRIC_GZIP} -9nc ${input} > ${output}
    DEPENDS ${input}
    VERBATIM)
endfunction()

# The window answers --help without a display, so no display is named while help2man runs it.
function(tavric_manual_page program summary)
  set(page ${packaging_build}/${program}.1)
  add_custom_command(OUTPUT ${page}
    COMMAND env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM
            ${TAVRIC_HELP2MAN} --no-info --section=1 --name=${summary}
            --include=${packaging_source}/${program}.h2m --output=${page} $<TARGET_FILE:${program}>
    DEPENDS ${program} ${packaging_source}/${program}.h2m
    VERBATIM)
  tavric_gzip(${page}.gz ${page})
  set(tavric_generated ${tavric_generated} ${page}.gz PARENT_SCOPE)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()

set(tavric_generated)
tavric_manual_page(tavric "frequency counter for the sound card's line input")
tavric_manual_page(tavric-count "count the frequency in sound files second by second")
tavric_manual_page(tavric-display "draw one Tavric read-out into a PNG file")

# Icons: the SVG, and PNGs at the usual sizes rendered from it.
set(icon_svg ${PROJECT_SOURCE_DIR}/src/ui/icons/tavric.svg)
foreach(size 16 22 24 32 48 64 128 256)
  set(icon ${packaging_build}/icons/${size}x${size}/tavric.png)
  add_custom_command(OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${packaging_build}/icons/${size}x${size}
    COMMAND ${TAVRIC_RSVG_CONVERT} --width=${size} --height=${size} --output=${icon} ${icon_svg}
    DEPENDS ${icon_svg}
    VERBATIM)
  list(APPEND tavric_generated ${icon})
  install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The metainfo's newest release is this version.
configure_file(${packaging_source}/io.github.tavric.Tavric.metainfo.xml.in
               ${packaging_build}/io.github.tavric.Tavric.metainfo.xml @ONLY)

# Debian's copyright file holds the licence text, each line indented and empty lines as ".".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE TAVRIC_LICENSE_TEXT)
string(STRIP "${TAVRIC_LICENSE_TEXT}" TAVRIC_LICENSE_TEXT)
string(REGEX REPLACE "\n\n" "\n.\n" TAVRIC_LICENSE_TEXT "${TAVRIC_LICENSE_TEXT}")
string(REGEX REPLACE "\n" "\n " TAVRIC_LICENSE_TEXT " ${TAVRIC_LICENSE_TEXT}")
configure_file(${packaging_source}/copyright.in ${packaging_build}/copyright @ONLY)
configure_file(${packaging_source}/changelog.in ${packaging_build}/changelog @ONLY)
tavric_gzip(${packaging_build}/changelog.gz ${packaging_build}/changelog)
list(APPEND tavric_generated ${packaging_build}/changelog.gz)

add_custom_target(tavric_packaging_files ALL DEPENDS ${tavric_generated})

install(TARGETS tavric tavric-count tavric-display RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS tavric-count-live LIBRARY DESTINATION ${TAVRIC_INSTALL_MODULEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/src/ui/tavric.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${packaging_build}/io.github.tavric.Tavric.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${packaging_source}/tavric-count.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME tavric-count)
install(FILES ${packaging_build}/copyright ${packaging_build}/changelog.gz DESTINATION ${doc_dir})

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavric)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "${TAVRIC_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TAVRIC_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${TAVRIC_HOMEPAGE})
# The libraries' packages are found from the binaries; Qt's platform plugins and ALSA's route to
# PulseAudio and PipeWire are loaded at run time, so they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libasound2-plugins)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "frequency counter for the sound card's line input")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tavric records the line input of the sound card at 44100 samples per
second, counts how often the signal leaves a band you set, and shows the
frequency once a second on a large seven-segment read-out, from 10 Hz up to
40 MHz with an external divider. It has an input-level bar, prescaler and
calibration entry, a ten-reading average and a data recorder.
.
Its Tools menu chooses the input and its channel, and can take a reference
tone of known frequency on the other channel to correct the sound card's
clock. The Analysis window measures the same input with high-resolution
methods (auto, fit, reciprocal): each reading with its uncertainty, the
statistics of the run, trend, time error, histogram, Allan, modified Allan
and time deviations, and the input's spectrum with the measured tone and its
harmonics marked. Its plots zoom, pan, copy and save; it logs each reading
as csv and exports it all.
.
tavric-count runs recordings (WAV, FLAC, ...) through the same counter on
the command line, one reading per second of sound.")
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
