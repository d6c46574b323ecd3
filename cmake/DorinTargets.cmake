# Common settings for every target of the project.
function(dorin_defaults target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
    # g++ 12 at -O3 reports overlapping copies inside std::string's own concatenation that cannot
    # happen (a known false positive of that version); it would break every optimised build.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        target_compile_options(${target} PRIVATE -Wno-restrict)
    endif()
endfunction()

# A library per folder: dorin_library(core SOURCES ... DEPS ...)
function(dorin_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    dorin_defaults(${name})
endfunction()

# A GoogleTest program registered with CTest under one or more labels.
function(dorin_test name)
    cmake_parse_arguments(ARG "" "" "LABEL;SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main)
    dorin_defaults(${name})
    include(GoogleTest)
    gtest_discover_tests(${name}
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
        DISCOVERY_TIMEOUT 60)
    # A list of labels does not survive the discovery script, so the discovered tests get them
    # from a file read after the tests' own.
    set(labels_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
    file(WRITE "${labels_file}"
        "foreach(test IN LISTS ${name}_TESTS)\n"
        "    set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${ARG_LABEL}\")\n"
        "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels_file}")
endfunction()
