# GoogleTest for the unit tests: the system's (libgtest-dev, or its arm64 copy in that cross
# build), or where the target has none, as in the MinGW build for Windows, built here from the
# sources Debian's googletest package installs in /usr/src/googletest, static, with the same
# toolchain, and only when a test program needs it. Either way the tests link GTest::gtest.
set(TARNWELL_GOOGLETEST_SOURCES /usr/src/googletest CACHE PATH
    "GoogleTest's sources, built for a target that has no GoogleTest of its own (Debian's googletest package)")

find_package(GTest QUIET)
if(NOT TARGET GTest::gtest)
    if(NOT EXISTS "${TARNWELL_GOOGLETEST_SOURCES}/CMakeLists.txt")
        message(FATAL_ERROR "No GoogleTest for ${CMAKE_SYSTEM_NAME} ${CMAKE_SYSTEM_PROCESSOR} and no sources to build it "
                            "from in ${TARNWELL_GOOGLETEST_SOURCES}: install googletest (scripts/setup.sh --windows)")
    endif()
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_SHARED_LIBS OFF)
    add_subdirectory("${TARNWELL_GOOGLETEST_SOURCES}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
    if(NOT TARGET GTest::gtest) # GoogleTest 1.11 and later name it so themselves
        add_library(GTest::gtest ALIAS gtest)
    endif()
endif()
