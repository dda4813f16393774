# With TARNWELL_WARNINGS_AS_ERRORS, a warning in one of the project's own source files fails the
# build (scripts/test.sh turns it on), under each framework's recommended warning flags. The
# framework's own module sources, compiled into the same targets, keep their warnings as they are.
function(tarnwell_own_warnings_as_errors_in directory)
    get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)

    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
            continue()
        endif()

        get_target_property(sources ${target} SOURCES)
        get_target_property(target_dir ${target} SOURCE_DIR)

        foreach(source IN LISTS sources)
            get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${target_dir}")
            string(FIND "${path}" "${PROJECT_SOURCE_DIR}/" position)
            string(FIND "${path}" "${PROJECT_BINARY_DIR}/" generated)
            if(position EQUAL 0 AND NOT generated EQUAL 0 AND path MATCHES "\\.(c|cc|cpp)$")
                set_property(SOURCE "${path}" TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS
                             $<$<CXX_COMPILER_ID:MSVC>:/WX>$<$<NOT:$<CXX_COMPILER_ID:MSVC>>:-Werror>)
            endif()
        endforeach()
    endforeach()

    get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        string(FIND "${subdirectory}/" "${PROJECT_SOURCE_DIR}/" position)
        if(position EQUAL 0)
            tarnwell_own_warnings_as_errors_in("${subdirectory}")
        endif()
    endforeach()
endfunction()

if(TARNWELL_WARNINGS_AS_ERRORS)
    cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL tarnwell_own_warnings_as_errors_in "${CMAKE_SOURCE_DIR}")
endif()
