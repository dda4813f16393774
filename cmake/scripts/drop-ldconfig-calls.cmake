# Run by CPack on each package it made. CPack's Debian generator adds maintainer scripts that call
# ldconfig whenever a shared object lies in a folder right below /usr/lib, and the .clap in
# /usr/lib/clap is one. A plug-in is not a library the dynamic linker looks up, so the calls do
# nothing but add scripts to the package; this takes them out again (the package is unpacked and
# built anew by dpkg-deb, its files and their sums unchanged).
find_program(DPKG_DEB dpkg-deb REQUIRED)

foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(NOT package MATCHES "\\.deb$")
        continue()
    endif()
    set(unpacked "${CPACK_TOPLEVEL_DIRECTORY}/ldconfig-free")
    file(REMOVE_RECURSE "${unpacked}")
    execute_process(COMMAND "${DPKG_DEB}" --raw-extract "${package}" "${unpacked}" RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "dpkg-deb cannot unpack ${package}")
    endif()

    set(changed FALSE)
    foreach(script IN ITEMS postinst postrm)
        set(path "${unpacked}/DEBIAN/${script}")
        if(EXISTS "${path}")
            file(STRINGS "${path}" lines)
            # Only the generator's own script: a shell line, then ldconfig's call on configure or remove.
            list(FILTER lines EXCLUDE REGEX "^#!/bin/sh$|^set -e$|^$|ldconfig|^fi$|^if ")
            if(lines STREQUAL "")
                file(REMOVE "${path}")
                set(changed TRUE)
            endif()
        endif()
    endforeach()

    if(changed)
        execute_process(COMMAND "${DPKG_DEB}" --root-owner-group --build "${unpacked}" "${package}"
                        OUTPUT_QUIET RESULT_VARIABLE result)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "dpkg-deb cannot build ${package} again")
        endif()
    endif()
    file(REMOVE_RECURSE "${unpacked}")
endforeach()
