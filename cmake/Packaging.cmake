# The Linux desktop files (a menu entry and icons for the Standalone app, manual pages, the
# copyright file) and the Debian package made from everything `cmake --install` puts in place:
#   cpack --config build/CPackConfig.cmake       (scripts/package.sh)
# Windows builds make a zip and an installer of their own instead.
if(WIN32)
    include(WindowsPackages)
    return()
elseif(APPLE)
    return()
endif()

include(GNUInstallDirs)
set(desktop_dir "${CMAKE_BINARY_DIR}/desktop")
set(generated "")

# The icon in the freedesktop sizes, drawn by the artwork program.
if(TARGET tarnwell_artwork)
    foreach(size 16 22 24 32 48 64 128 256)
        set(icon "${desktop_dir}/icons/hicolor/${size}x${size}/apps/${TARNWELL_PACKAGE_NAME}.png")
        add_custom_command(OUTPUT "${icon}"
            COMMAND tarnwell_artwork icon ${size} "${icon}"
            DEPENDS tarnwell_artwork
            COMMENT "Drawing the ${size} px icon"
            VERBATIM)
        list(APPEND generated "${icon}")
    endforeach()
    install(DIRECTORY "${desktop_dir}/icons/" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons" COMPONENT desktop)
endif()

# tarnwell's manual page comes from its own help texts; the Standalone app's is written by hand.
if(TARGET tarnwell)
    set(manual "${desktop_dir}/man/tarnwell.1.gz")
    add_custom_command(OUTPUT "${manual}"
        COMMAND "${CMAKE_COMMAND}" -DPROGRAM=$<TARGET_FILE:tarnwell> "-DRUN_BUILT=${TARNWELL_EMULATOR}"
                -DARGUMENT=manpage -DOUTPUT=${manual}
                -P "${CMAKE_CURRENT_LIST_DIR}/scripts/gzip.cmake"
        DEPENDS tarnwell "${CMAKE_CURRENT_LIST_DIR}/scripts/gzip.cmake"
        COMMENT "Writing tarnwell's manual page"
        VERBATIM)
    list(APPEND generated "${manual}")
    install(FILES "${manual}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT tools)
endif()

if(TARGET TarnWell_Standalone)
    set(app_manual "${desktop_dir}/man/${TARNWELL_PACKAGE_NAME}.1.gz")
    set(app_manual_source "${PROJECT_SOURCE_DIR}/packaging/linux/${TARNWELL_PACKAGE_NAME}.1")
    add_custom_command(OUTPUT "${app_manual}"
        COMMAND "${CMAKE_COMMAND}" -DINPUT=${app_manual_source} -DOUTPUT=${app_manual}
                -P "${CMAKE_CURRENT_LIST_DIR}/scripts/gzip.cmake"
        DEPENDS "${app_manual_source}" "${CMAKE_CURRENT_LIST_DIR}/scripts/gzip.cmake"
        VERBATIM)
    list(APPEND generated "${app_manual}")
    install(FILES "${app_manual}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT desktop)

    configure_file("${PROJECT_SOURCE_DIR}/packaging/linux/${TARNWELL_PACKAGE_NAME}.desktop.in"
                   "${desktop_dir}/${TARNWELL_PACKAGE_NAME}.desktop" @ONLY)
    install(FILES "${desktop_dir}/${TARNWELL_PACKAGE_NAME}.desktop"
            DESTINATION "${CMAKE_INSTALL_DATADIR}/applications" COMPONENT desktop)
endif()

set(changelog "${desktop_dir}/changelog.gz")
add_custom_command(OUTPUT "${changelog}"
    COMMAND "${CMAKE_COMMAND}" -DINPUT=${PROJECT_SOURCE_DIR}/packaging/linux/changelog -DOUTPUT=${changelog}
            -P "${CMAKE_CURRENT_LIST_DIR}/scripts/gzip.cmake"
    DEPENDS "${PROJECT_SOURCE_DIR}/packaging/linux/changelog" "${CMAKE_CURRENT_LIST_DIR}/scripts/gzip.cmake"
    VERBATIM)
list(APPEND generated "${changelog}")

add_custom_target(tarnwell_desktop_files ALL DEPENDS ${generated})

install(FILES "${PROJECT_SOURCE_DIR}/packaging/linux/copyright" "${changelog}"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/${TARNWELL_PACKAGE_NAME}" COMPONENT desktop)

# The Debian package holds the build against Debian's framework: its copyright file describes
# that framework, and its codecs are Debian's libraries, which the package then depends on.
if(TARNWELL_JUCE_DIR)
    return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME "${TARNWELL_PACKAGE_NAME}")
set(CPACK_PACKAGE_VENDOR "${TARNWELL_COMPANY_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${TARNWELL_COMPANY_NAME} <${TARNWELL_COMPANY_EMAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tube-style saturation audio effect (VST3, LV2, CLAP, standalone)")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/scripts/strip-staging.cmake")
set(CPACK_POST_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/scripts/drop-ldconfig-calls.cmake")
# The toolchain's strip, which knows the target's binaries (a cross build's too).
set(CPACK_TARNWELL_STRIP "${CMAKE_STRIP}")
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/package")

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL plugins tools desktop)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# CPack asks dpkg for the architecture, which is the build machine's; a cross build names its own.
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TARNWELL_COMPANY_WEBSITE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Standalone app opens the JACK library at run time when the user picks JACK (which PipeWire
# serves too); without it the app runs on ALSA.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libjack-jackd2-0 | libjack-0.125")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "jackd2 | pipewire-jack")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tarn Well Tube Saturation warms, thickens and drives audio in two
saturation stages in series: Beauty, with five asymmetric curves rich in
even harmonics, and Beast, with five harder curves. Each stage has an
amount, a choice of curve and a low-pass tone filter; an output level
feeds a soft clip that keeps every sample below -1.2 dBFS.
.
This package holds the effect as a VST3, an LV2 and a CLAP plug-in for
audio workstations such as Ardour, Bitwig Studio, Carla, Qtractor and
REAPER, as a standalone
program with its own window, and tarnwell, a command-line program that
renders WAV, AIFF, FLAC, Ogg Vorbis and MP3 files through the same engine.")

include(CPack)
