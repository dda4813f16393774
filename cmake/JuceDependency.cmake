# The framework: Debian's juce-modules-source by default, or a JUCE checkout named by
# TARNWELL_JUCE_DIR (for example JUCE 8). Where the two differ in what the build must do, the
# difference is handled in this file (and in Source/FrameworkCompat.h for the code).
if(TARNWELL_JUCE_DIR)
    add_subdirectory("${TARNWELL_JUCE_DIR}" "${CMAKE_BINARY_DIR}/JUCE" EXCLUDE_FROM_ALL)
    message(STATUS "Framework: the JUCE checkout in ${TARNWELL_JUCE_DIR}")
else()
    # Debian's config accepts only its exact version, so no version is asked for here.
    find_package(JUCE CONFIG REQUIRED)
    message(STATUS "Framework: Debian's JUCE ${JUCE_VERSION}")
endif()

# Debian's JUCE is patched to use the system's codecs instead of its bundled copies; a JUCE
# checkout bundles them and needs nothing here. Built for Windows with MinGW, Debian's JUCE links
# the same codecs, built as static libraries by scripts/build-windows-codecs.sh.
add_library(tarnwell_system_codecs INTERFACE)
if(NOT TARNWELL_JUCE_DIR AND ((UNIX AND NOT APPLE) OR WIN32))
    find_package(PkgConfig REQUIRED)
    set(tarnwell_codec_modules flac vorbis vorbisenc vorbisfile ogg libpng libjpeg zlib)
    if(WIN32)
        # Static libraries link each before those it uses, in the order of this list. MinGW's zlib
        # has an import library beside its static one: take the static libraries, so that the
        # programs and plug-ins need no codec DLL.
        set(tarnwell_codec_modules flac vorbisenc vorbisfile vorbis ogg libpng libjpeg zlib)
        set(tarnwell_library_suffixes "${CMAKE_FIND_LIBRARY_SUFFIXES}")
        set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
    endif()
    pkg_check_modules(TARNWELL_CODECS REQUIRED IMPORTED_TARGET ${tarnwell_codec_modules})
    target_link_libraries(tarnwell_system_codecs INTERFACE PkgConfig::TARNWELL_CODECS)
    if(WIN32)
        set(CMAKE_FIND_LIBRARY_SUFFIXES "${tarnwell_library_suffixes}")
    endif()
endif()

# The signal path must give the same bits on every machine: no fast-math, and no fused
# multiply-add contraction (clang contracts by default on arm64). Assuming that floating-point
# operations do not trap (clang's default) changes no result, but lets GCC turn the limits'
# comparisons into selects and so run the memoryless stages several samples at a time.
add_library(tarnwell_exact_math INTERFACE)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang|GNU")
    target_compile_options(tarnwell_exact_math INTERFACE -ffp-contract=off -fno-fast-math -fno-trapping-math)
elseif(MSVC)
    target_compile_options(tarnwell_exact_math INTERFACE /fp:precise)
endif()

# Debian patches its LV2 wrapper to define JucePlugin_LV2URI as the product name before the
# wrapper reads the URI that juce_add_plugin writes for it, so with Debian's JUCE the plug-in
# passes the URI itself. A JUCE checkout takes juce_add_plugin's LV2URI as it is.
function(tarnwell_set_lv2_uri target uri)
    if(NOT TARNWELL_JUCE_DIR)
        target_compile_definitions(${target} PUBLIC JucePlugin_LV2URI="${uri}")
    endif()
endfunction()

# The picture guide in docs/guide is drawn with Debian's JUCE on Linux. JUCE 8 lays text out
# differently, so only a build against Debian's JUCE redraws its pictures to the byte; under JUCE 8
# only the page's text, whose numbers come from the processor alone, must come out the same. Under
# Windows the pictures' text is drawn by GDI: there the files, the page and each picture's size
# must come out the same (tests/GuideIsCurrent.cmake).
if(TARNWELL_JUCE_DIR)
    set(TARNWELL_GUIDE_COMPARISON page)
elseif(WIN32)
    set(TARNWELL_GUIDE_COMPARISON layout)
else()
    set(TARNWELL_GUIDE_COMPARISON everything)
endif()
