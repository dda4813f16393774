# The CLAP format, which neither JUCE 7 nor JUCE 8 wraps: the community's clap-juce-extensions
# wraps the same processor and editor as a .clap beside the other formats. Its tree is read-only
# and lies outside the project, so it gets a binary folder of its own here.
option(TARNWELL_BUILD_CLAP "Build the CLAP plug-in with clap-juce-extensions" ON)
set(TARNWELL_CLAP_JUCE_EXTENSIONS_DIR "${PROJECT_SOURCE_DIR}/../shared/clap-juce-extensions" CACHE PATH
    "A clap-juce-extensions checkout with its clap and clap-helpers submodules")

if(TARNWELL_BUILD_CLAP)
    if(NOT EXISTS "${TARNWELL_CLAP_JUCE_EXTENSIONS_DIR}/cmake/ClapTargetHelpers.cmake")
        message(FATAL_ERROR "No clap-juce-extensions in ${TARNWELL_CLAP_JUCE_EXTENSIONS_DIR}: set "
                            "TARNWELL_CLAP_JUCE_EXTENSIONS_DIR, or -DTARNWELL_BUILD_CLAP=OFF to build without the CLAP")
    endif()
    get_filename_component(TARNWELL_CLAP_JUCE_EXTENSIONS_DIR "${TARNWELL_CLAP_JUCE_EXTENSIONS_DIR}" ABSOLUTE)
    add_subdirectory("${TARNWELL_CLAP_JUCE_EXTENSIONS_DIR}" "${CMAKE_BINARY_DIR}/clap-juce-extensions" EXCLUDE_FROM_ALL)
    # Its headers reach the processor's sources, which compile with the project's warnings: as
    # system headers, the third-party code's own warnings stay out of the project's build.
    set_property(TARGET clap clap-helpers clap_juce_extensions PROPERTY SYSTEM TRUE)
endif()

# Adds <target>_CLAP. Hosts show and automate the parameters in their own units (the extension's
# default is 0..1 for all), and get parameter events at the sample they fall on: the wrapper splits
# a block there, and a block without events reaches the processor whole, exactly as before.
# Sanitizer builds check every CLAP call that the test host makes and the plug-in answers.
function(tarnwell_add_clap target)
    if(NOT TARNWELL_BUILD_CLAP)
        return()
    endif()

    if(TARNWELL_SANITIZER)
        set(checking_level Maximal)
    else()
        set(checking_level Minimal)
    endif()

    clap_juce_extensions_plugin(TARGET ${target}
        CLAP_ID "${TARNWELL_CLAP_ID}"
        CLAP_FEATURES audio-effect distortion stereo
        CLAP_SUPPORT_URL "${TARNWELL_COMPANY_WEBSITE}"
        CLAP_USE_JUCE_PARAMETER_RANGES ALL
        CLAP_PROCESS_EVENTS_RESOLUTION_SAMPLES 1
        CLAP_CHECKING_LEVEL ${checking_level}
        CLAP_SUPPORTS_CUSTOM_FACTORY 1)
    # The factory presets for CLAP hosts' preset browsers (the processor loads them by id).
    target_sources(${target}_CLAP PRIVATE "${PROJECT_SOURCE_DIR}/Source/ClapPresetDiscovery.cpp")

    # The wrapper copies names into CLAP's fixed buffers with strncpy bounded by the buffer's size,
    # which GCC warns of; the plug-in's names are far shorter than the buffers.
    set_source_files_properties("${TARNWELL_CLAP_JUCE_EXTENSIONS_DIR}/src/wrapper/clap-juce-wrapper.cpp" PROPERTIES
        COMPILE_OPTIONS "$<$<CXX_COMPILER_ID:GNU>:-Wno-stringop-truncation>")
endfunction()
