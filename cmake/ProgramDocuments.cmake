# The documents an installation and each Debian package hold beside the programs: a manual page
# per program and, per package, its copyright file, its changelog and its lintian overrides.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(GZIP_PROGRAM gzip REQUIRED)

set(DORIN_MANUAL_PAGE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/make-manual-page.py)
set(DORIN_DEBIAN_FILES ${PROJECT_SOURCE_DIR}/dist/debian)

# dorin_manual_page(<program target> PAGE <roff page> COMPONENT <component> [HELP <argument>...])
# Builds the page (named as the program, with its section as extension: dist/man/dorin.1) into
# <build>/man/<page>.gz (the property DORIN_PAGE of the target <program>-manual-page) and installs it in <prefix>/share/man/man<section>. With HELP, the
# program is started with those arguments when the page is built, and its usage text stands for
# @SYNOPSIS@ and @OPTIONS@ in the page (see make-manual-page.py for the layout it reads).
function(dorin_manual_page program)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "PAGE;COMPONENT" "HELP")
    cmake_path(ABSOLUTE_PATH arg_PAGE OUTPUT_VARIABLE page)
    cmake_path(GET page FILENAME name)
    cmake_path(GET page EXTENSION LAST_ONLY section)
    string(SUBSTRING ${section} 1 -1 section)
    set(output ${PROJECT_BINARY_DIR}/man/${name}.gz)
    set(help)
    if(arg_HELP)
        set(help $<TARGET_FILE:${program}> ${arg_HELP})
    endif()
    add_custom_command(OUTPUT ${output}
        COMMAND Python3::Interpreter ${DORIN_MANUAL_PAGE_SCRIPT} ${page} ${output}
                ${PROJECT_VERSION} ${help}
        DEPENDS ${page} ${DORIN_MANUAL_PAGE_SCRIPT} $<$<BOOL:${arg_HELP}>:${program}>
        COMMENT "Manual page ${name}"
        VERBATIM)
    add_custom_target(${program}-manual-page ALL DEPENDS ${output})
    set_target_properties(${program}-manual-page PROPERTIES DORIN_PAGE ${output})
    # Every packaged program has its page, so these are what the packages need built.
    set_property(GLOBAL APPEND PROPERTY DORIN_PACKAGED_TARGETS ${program} ${program}-manual-page)
    install(FILES ${output} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section}
        COMPONENT ${arg_COMPONENT})
endfunction()

# dorin_package_documents(<package> COMPONENT <component>)
# Installs into <prefix>/share/doc/<package> the machine-readable copyright file and the
# changelog (gzip -9n) of dist/debian, and dist/debian/<package>.lintian-overrides, when there is
# one, as the package's lintian overrides. The changelog names the source package
# DORIN_SOURCE_PACKAGE and the version DORIN_PACKAGE_VERSION.
function(dorin_package_documents package)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "COMPONENT" "")
    set(folder ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package})
    set(built ${PROJECT_BINARY_DIR}/debian/${package})
    configure_file(${DORIN_DEBIAN_FILES}/changelog.in ${built}/changelog.Debian @ONLY)
    execute_process(COMMAND ${GZIP_PROGRAM} -9nkf ${built}/changelog.Debian COMMAND_ERROR_IS_FATAL ANY)
    install(FILES ${DORIN_DEBIAN_FILES}/copyright ${built}/changelog.Debian.gz
        DESTINATION ${folder} COMPONENT ${arg_COMPONENT})
    set(overrides ${DORIN_DEBIAN_FILES}/${package}.lintian-overrides)
    if(EXISTS ${overrides})
        install(FILES ${overrides} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
            RENAME ${package} COMPONENT ${arg_COMPONENT})
    endif()
endfunction()
