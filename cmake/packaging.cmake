# Linux package: `cpack -G DEB` in a Release build tree; Windows: the zip of
# scripts/build-windows.sh. Only what install() names goes in, so the development tools (reference
# portal, game simulator) stay out.

if(UNIX AND NOT APPLE)
    install(FILES ${CMAKE_SOURCE_DIR}/packaging/trelvik-telemetrie.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    # The desktop entry names the icon; the theme looks it up by that name.
    install(FILES ${CMAKE_SOURCE_DIR}/resources/logo.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps
            RENAME trelvik-telemetrie.png)
    set(CPACK_GENERATOR DEB)
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
elseif(WIN32 AND CMAKE_CROSSCOMPILING)
    # A native Windows build deploys with windeployqt instead (README).
    include(${CMAKE_CURRENT_LIST_DIR}/windows-deploy.cmake)
endif()

set(CPACK_PACKAGE_NAME trelvik-telemetrie)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "${TRELVIK_COMPANY}")
set(CPACK_PACKAGE_CONTACT "${TRELVIK_COMPANY}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${TRELVIK_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "Liest die Telemetrie von Euro Truck Simulator 2 und American Truck Simulator,\n\
lädt die Aufträge ins Firmenportal hoch, zeigt die Discord-Präsenz und sendet\n\
auf Wunsch einen Anti-AFK-Text.")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Trelvik Spedition")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so dpkg-shlibdeps cannot see them: the German Qt texts, fonts for the windows
# and the emoji in them, CA certificates for an https portal, a Secret Service to keep the API key.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "qt6-translations-l10n, fonts-dejavu-core, fonts-noto-color-emoji, ca-certificates")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gnome-keyring")

include(CPack)
