# cmake --install puts the plug-ins where hosts look for them below the prefix. To install for
# one user only, point the folders at the user's own plug-in folders, for example
#   cmake -B build -DTARNWELL_VST3_INSTALL_DIR=$HOME/.vst3 -DTARNWELL_LV2_INSTALL_DIR=$HOME/.lv2
# -DTARNWELL_CLAP_INSTALL_DIR=$HOME/.clap and -DTARNWELL_VST3_PRESET_INSTALL_DIR=$HOME/.vst3/presets
# (scripts/install-user.sh does exactly this).
#
# On Windows the prefix stands for the system drive, and the folders below it are the ones Windows
# hosts look in: Program Files\Common Files\VST3 and ...\CLAP for the plug-ins, ProgramData\VST3
# Presets for the factory presets (every user's), and Program Files\<company>\<product> for the
# Standalone app and tarnwell.exe. A cross build installs into the Wine prefix that runs its
# programs (WINEPREFIX, or ~/.wine), where Windows hosts under Wine find the plug-ins; a build on
# Windows into the system drive. Windows installers and the zip follow the same layout
# (cmake/WindowsPackages.cmake).
if(WIN32)
    set(TARNWELL_VST3_INSTALL_DIR "Program Files/Common Files/VST3" CACHE PATH "Where the VST3 bundle is installed")
    set(TARNWELL_CLAP_INSTALL_DIR "Program Files/Common Files/CLAP" CACHE PATH "Where the CLAP plug-in is installed")
    set(TARNWELL_VST3_PRESET_INSTALL_DIR "ProgramData/VST3 Presets" CACHE PATH
        "Where VST3 presets are installed: the folder that holds one folder per company")
    set(TARNWELL_PROGRAM_INSTALL_DIR "Program Files/${TARNWELL_COMPANY_NAME}/${TARNWELL_PRODUCT_NAME}" CACHE PATH
        "Where the Standalone app and tarnwell.exe are installed")
    include(GNUInstallDirs)
    if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
        if(CMAKE_HOST_WIN32)
            set(system_drive "$ENV{SystemDrive}/")
            if(system_drive STREQUAL "/")
                set(system_drive "C:/")
            endif()
        elseif(DEFINED ENV{WINEPREFIX})
            set(system_drive "$ENV{WINEPREFIX}/drive_c")
        else()
            set(system_drive "$ENV{HOME}/.wine/drive_c")
        endif()
        set(CMAKE_INSTALL_PREFIX "${system_drive}" CACHE PATH "The system drive, below which everything is installed" FORCE)
    endif()
else()
    include(GNUInstallDirs)
    set(TARNWELL_PROGRAM_INSTALL_DIR "${CMAKE_INSTALL_BINDIR}")
    set(TARNWELL_VST3_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/vst3" CACHE PATH "Where the VST3 bundle is installed")
    set(TARNWELL_LV2_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/lv2" CACHE PATH "Where the LV2 bundle is installed")
    set(TARNWELL_CLAP_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/clap" CACHE PATH "Where the CLAP plug-in is installed")
    set(TARNWELL_VST3_PRESET_INSTALL_DIR "${CMAKE_INSTALL_DATADIR}/vst3/presets" CACHE PATH
        "Where VST3 presets are installed: the folder that holds one folder per company")
endif()
set(TARNWELL_AU_INSTALL_DIR "Library/Audio/Plug-Ins/Components" CACHE PATH "Where the Audio Unit is installed (macOS)")

function(tarnwell_install_bundle format destination)
    if(TARGET TarnWell_${format})
        # The artefact path holds generator expressions of its own: evaluate them too.
        install(DIRECTORY "$<TARGET_GENEX_EVAL:TarnWell_${format},$<TARGET_PROPERTY:TarnWell_${format},JUCE_PLUGIN_ARTEFACT_FILE>>"
            DESTINATION "${destination}"
            USE_SOURCE_PERMISSIONS
            COMPONENT plugins)
    endif()
endfunction()

# The factory presets: the VST3 files into <VST3 preset folder>/<company>/<product>/, where VST3
# hosts look for a plug-in's presets, and the LV2 preset bundle beside the plug-in's bundle.
function(tarnwell_install_presets vst3_folder lv2_bundle)
    if(TARGET TarnWell_VST3)
        install(DIRECTORY "${vst3_folder}/"
            DESTINATION "${TARNWELL_VST3_PRESET_INSTALL_DIR}/${TARNWELL_COMPANY_NAME}/${TARNWELL_PRODUCT_NAME}"
            COMPONENT plugins)
    endif()

    if(TARGET TarnWell_LV2)
        install(DIRECTORY "${lv2_bundle}" DESTINATION "${TARNWELL_LV2_INSTALL_DIR}" COMPONENT plugins)
    endif()
endfunction()

tarnwell_install_bundle(VST3 "${TARNWELL_VST3_INSTALL_DIR}")
tarnwell_install_bundle(LV2 "${TARNWELL_LV2_INSTALL_DIR}")
tarnwell_install_bundle(AU "${TARNWELL_AU_INSTALL_DIR}")

# The .clap is one file on Linux and Windows, a bundle on macOS.
if(TARGET TarnWell_CLAP)
    install(TARGETS TarnWell_CLAP
        LIBRARY DESTINATION "${TARNWELL_CLAP_INSTALL_DIR}" COMPONENT plugins
        BUNDLE DESTINATION "${TARNWELL_CLAP_INSTALL_DIR}" COMPONENT plugins)
endif()

if(TARGET TarnWell_Standalone AND UNIX AND NOT APPLE)
    # A program name without spaces, as Linux menus and shells expect.
    install(PROGRAMS "$<TARGET_FILE:TarnWell_Standalone>"
        DESTINATION "${TARNWELL_PROGRAM_INSTALL_DIR}"
        RENAME "${TARNWELL_PACKAGE_NAME}"
        COMPONENT plugins)
elseif(TARGET TarnWell_Standalone)
    # COMPONENT belongs to the kind of file before it: each needs its own.
    install(TARGETS TarnWell_Standalone
        RUNTIME DESTINATION "${TARNWELL_PROGRAM_INSTALL_DIR}" COMPONENT plugins
        BUNDLE DESTINATION "Applications" COMPONENT plugins)
endif()
