# Installs Okaylight the way Linux desktops expect: the binary, a desktop
# entry, hicolor icons and AppStream metadata. DESTDIR is honoured by
# `cmake --install`; `cpack -G DEB` packages the same tree.
include(GNUInstallDirs)

set(OKAYLIGHT_APP_ID app.okaylight.Okaylight)

install(TARGETS okaylight RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS okaylight_web_process LIBRARY DESTINATION lib/okaylight/web-process)
install(FILES data/${OKAYLIGHT_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The release in the AppStream metadata is the program's version (VERSION).
configure_file(data/${OKAYLIGHT_APP_ID}.metainfo.xml.in ${OKAYLIGHT_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${OKAYLIGHT_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY data/icons/hicolor
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

set(CPACK_PACKAGE_NAME okaylight)
set(CPACK_PACKAGE_VENDOR "Okaylight")
set(CPACK_PACKAGE_CONTACT "Okaylight developers <dev@okaylight.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Pre-call readiness check for camera, microphone, noise, speaker and network")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# WebKit reaches real microphones, outputs and V4L2 cameras only through these
# GStreamer plugins, and PipeWire's cameras through the last one; without them
# the page sees no device at all.
# libpulse and its GLib main-loop adapter: other applications' streams are
# muted through them while the checks listen. The calendars' libraries are
# named too, for builds made without shlibdeps; the calendar service itself
# is recommended: without it only ICS subscriptions are read.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "gstreamer1.0-pulseaudio, gstreamer1.0-plugins-good, libpulse0, libpulse-mainloop-glib0, libecal-2.0-2, libical3")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gstreamer1.0-pipewire, evolution-data-server")
include(CPack)
