# Debian packages made by CPack from the install rules, one per component:
#   dorin            the desktop client, its data files, desktop entry, icon and metainfo
#   kalvera-service  the local service with its systemd user unit
# cd build/release && cpack   (the packages land in the build folder)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dorin)
set(CPACK_PACKAGE_VENDOR Kalvera)
set(CPACK_PACKAGE_CONTACT "Kalvera <podpora@kalvera.cz>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
# Both packages come from this one source tree.
set(CPACK_DEBIAN_PACKAGE_SOURCE dorin)
# Installed programs carry no debugging symbols, as Debian's do.
set(CPACK_STRIP_FILES ON)
# The libraries the executables link come from dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

if(DORIN_GUI)
    set(CPACK_COMPONENTS_ALL dorin service)
else()
    set(CPACK_COMPONENTS_ALL service)
endif()

set(CPACK_DEBIAN_DORIN_PACKAGE_NAME dorin)
# Loaded at run time, so dpkg-shlibdeps cannot see them: Qt's platform plugins (the desktop and
# offscreen), the fonts the windows are drawn with, and the libraries opened when first needed:
# PulseAudio's client library for the sounds, libcurl at the first exchange (7.85 brings the
# protocol list the exchanges restrict themselves to), libX11 with libXss for the session's idle
# time on X11, and libsecret, which QtKeychain opens to reach the desktop's keyring.
set(CPACK_DEBIAN_DORIN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, fonts-liberation2, libpulse0, libcurl4 (>= 7.85.0), libx11-6, libxss1, libsecret-1-0")
# Qt's own texts (the file dialog, standard buttons) in Czech; without them they are in English.
set(CPACK_DEBIAN_DORIN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
# The first line is the synopsis; Debian wants every line within 80 characters.
set(CPACK_COMPONENT_DORIN_DESCRIPTION "SMS Virnel: sending SMS through the Kalvera service
Desktop client for Czech users of the Kalvera service: write an SMS,
pick a recipient from the address book synchronised with the service,
send it and keep an archive.")

set(CPACK_DEBIAN_SERVICE_PACKAGE_NAME kalvera-service)
set(CPACK_COMPONENT_SERVICE_DESCRIPTION "Local stand-in of the Kalvera service for Dorin
HTTPS service with SQLite storage: accounts, address books, an outbox,
updates and the SMSmanager API, on loopback. Start it with:
systemctl --user start kalvera-service")

# Each package's copyright file, changelog and lintian overrides (cmake/ProgramDocuments.cmake).
set(DORIN_SOURCE_PACKAGE ${CPACK_DEBIAN_PACKAGE_SOURCE})
set(DORIN_PACKAGE_VERSION ${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
foreach(component IN LISTS CPACK_COMPONENTS_ALL)
    string(TOUPPER ${component} upper)
    dorin_package_documents(${CPACK_DEBIAN_${upper}_PACKAGE_NAME} COMPONENT ${component})
endforeach()

# What the packages hold that is built: cmake --build <tree> --target package-contents, then cpack.
get_property(packaged GLOBAL PROPERTY DORIN_PACKAGED_TARGETS)
add_custom_target(package-contents)
add_dependencies(package-contents ${packaged})

include(CPack)
