# The Windows packages, made from what `cmake --install` puts in place (cmake/Install.cmake):
#   <build>/packages/tarn-well-tube-saturation-<version>-windows-x64.zip        to unpack by hand
#   <build>/packages/tarn-well-tube-saturation-<version>-windows-x64-setup.exe  an NSIS installer
# scripts/package-windows.sh builds and makes both (or, in a configured build,
#   cmake --build build-windows --target TarnWell_WindowsPackages).
# packaging/windows/make-packages.py does the work; the tests below unpack the zip, and install,
# load and uninstall with the installer under Wine, in a Wine prefix of their own.
find_program(TARNWELL_MAKENSIS makensis)
find_program(TARNWELL_PYTHON3 python3)
if(NOT TARNWELL_MAKENSIS OR NOT TARNWELL_PYTHON3)
    message(STATUS "makensis or python3 not found: no Windows packages (scripts/setup.sh --windows installs them)")
    return()
endif()

set(packaging_dir "${PROJECT_SOURCE_DIR}/packaging/windows")
set(package_config "${CMAKE_BINARY_DIR}/packaging/windows-packages.json")

# The codecs' prefix (the toolchain file's): their source packages, with the licences that the
# package ships, lie beside it.
get_filename_component(codecs_dir "${TARNWELL_WINDOWS_CODECS}" DIRECTORY)

set(clap_built false)
if(TARGET TarnWell_CLAP)
    set(clap_built true)
endif()

# What make-packages.py needs to know of this build. The folders are relative to the install prefix.
file(CONFIGURE OUTPUT "${package_config}" @ONLY CONTENT [[{
    "build": "@CMAKE_BINARY_DIR@",
    "source": "@PROJECT_SOURCE_DIR@",
    "product": "@TARNWELL_PRODUCT_NAME@",
    "company": "@TARNWELL_COMPANY_NAME@",
    "website": "@TARNWELL_COMPANY_WEBSITE@",
    "package": "@TARNWELL_PACKAGE_NAME@",
    "version": "@PROJECT_VERSION@",
    "clap": @clap_built@,
    "folders": {
        "vst3": "@TARNWELL_VST3_INSTALL_DIR@",
        "clap": "@TARNWELL_CLAP_INSTALL_DIR@",
        "vst3-presets": "@TARNWELL_VST3_PRESET_INSTALL_DIR@",
        "programs": "@TARNWELL_PROGRAM_INSTALL_DIR@"
    },
    "codecs": "@codecs_dir@",
    "makensis": "@TARNWELL_MAKENSIS@",
    "strip": "@CMAKE_STRIP@"
}
]])

set(make_packages "${TARNWELL_PYTHON3}" "${packaging_dir}/make-packages.py" "${package_config}")

add_custom_target(TarnWell_WindowsPackages
    COMMAND ${make_packages} "${CMAKE_BINARY_DIR}/packages"
    COMMENT "Making the Windows zip and installer"
    VERBATIM)
foreach(target TarnWell_VST3 TarnWell_CLAP TarnWell_Standalone TarnWell_Presets tarnwell)
    if(TARGET ${target})
        add_dependencies(TarnWell_WindowsPackages ${target})
    endif()
endforeach()

# The tests need no test framework of their own, so a build without the unit tests has them too.
# The first makes the packages from the built targets; the others check them. The installer's test
# loads the installed plug-ins with the test hosts where this build has them.
if(NOT (TARGET TarnWell_VST3 AND TARGET TarnWell_Standalone AND TARGET TarnWell_Presets AND TARGET tarnwell))
    return()
endif()
enable_testing()
set(tests_dir "${PROJECT_SOURCE_DIR}/tests/packaging")
set(test_packages "${CMAKE_BINARY_DIR}/packaging/test-packages")
set(package_name "${TARNWELL_PACKAGE_NAME}-${PROJECT_VERSION}-windows-x64")

# The packages' time, fixed for the tests, which check that every file carries it.
set(package_time 1767225600)
add_test(NAME package.windows.make COMMAND ${make_packages} "${test_packages}")
set_tests_properties(package.windows.make PROPERTIES FIXTURES_SETUP windows_packages TIMEOUT 600
    ENVIRONMENT "SOURCE_DATE_EPOCH=${package_time}")

set(vst3_bundle "$<TARGET_GENEX_EVAL:TarnWell_VST3,$<TARGET_PROPERTY:TarnWell_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>")
add_test(NAME package.windows.zip
    COMMAND "${tests_dir}/check-windows-zip.sh" "${test_packages}/${package_name}.zip" "${packaging_dir}/zip-files"
            "${PROJECT_VERSION}" "clap=${clap_built}" "strip=${CMAKE_STRIP}"
            "VST3/${TARNWELL_PRODUCT_NAME}.vst3=${vst3_bundle}"
            "${TARNWELL_PRODUCT_NAME}.exe=$<TARGET_FILE:TarnWell_Standalone>"
            "tarnwell.exe=$<TARGET_FILE:tarnwell>"
            "$<$<TARGET_EXISTS:TarnWell_CLAP>:CLAP/${TARNWELL_PRODUCT_NAME}.clap=$<TARGET_FILE:TarnWell_CLAP>>"
            "VST3 Presets/${TARNWELL_COMPANY_NAME}/${TARNWELL_PRODUCT_NAME}=$<TARGET_PROPERTY:TarnWell_Presets,TARNWELL_VST3_PRESETS>"
    COMMAND_EXPAND_LISTS)

set(hosts "")
if(TARGET tarnwell_testhost)
    list(APPEND hosts "testhost=$<TARGET_FILE:tarnwell_testhost>" "reference=$<TARGET_FILE:tarnwell_testhost_reference>")
endif()
if(TARGET tarnwell_claphost)
    list(APPEND hosts "claphost=$<TARGET_FILE:tarnwell_claphost>")
endif()
add_test(NAME package.windows.installer
    COMMAND "${tests_dir}/check-windows-installer.sh" "${test_packages}/${package_name}-setup.exe"
            "${CMAKE_BINARY_DIR}" "${CMAKE_BINARY_DIR}/packaging/installer-test" ${hosts})

set_tests_properties(package.windows.zip package.windows.installer PROPERTIES
    FIXTURES_REQUIRED windows_packages
    TIMEOUT 900
    ENVIRONMENT "TARNWELL_EMULATOR=${TARNWELL_EMULATOR};SOURCE_DATE_EPOCH=${package_time}")
