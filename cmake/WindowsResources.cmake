# Windows resources of the executables: the icon "MAINICON" made from our SVG artwork at build time, a
# version resource and the application manifest. Windows builds only.
set(QUIVEL_COMPANY "Quivel" CACHE STRING "Company named in the executables' version resource")

# svg2ico runs on the build machine: a cross build makes it with the host's compiler and Qt, as a
# project of its own; a native build makes it as one of its targets.
if(CMAKE_CROSSCOMPILING)
    include(ExternalProject)
    set(_svg2ico_dir ${CMAKE_BINARY_DIR}/host-tools/svg2ico)
    set(_svg2ico_args -DCMAKE_BUILD_TYPE=Release)
    if(CMAKE_CXX_COMPILER_LAUNCHER)
        list(APPEND _svg2ico_args -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER})
    endif()
    ExternalProject_Add(svg2ico_host
        SOURCE_DIR ${PROJECT_SOURCE_DIR}/tools/svg2ico
        BINARY_DIR ${_svg2ico_dir}
        CMAKE_ARGS ${_svg2ico_args}
        INSTALL_COMMAND ""
        BUILD_ALWAYS ON
        BUILD_BYPRODUCTS ${_svg2ico_dir}/svg2ico)
    set(QUIVEL_SVG2ICO ${_svg2ico_dir}/svg2ico)
    set(_svg2ico_target svg2ico_host ${QUIVEL_SVG2ICO})
else()
    add_subdirectory(${PROJECT_SOURCE_DIR}/tools/svg2ico ${CMAKE_BINARY_DIR}/host-tools/svg2ico)
    set(QUIVEL_SVG2ICO $<TARGET_FILE:svg2ico>)
    set(_svg2ico_target svg2ico)
endif()

set(QUIVEL_APP_ICO ${CMAKE_BINARY_DIR}/resources/QuivelPR.ico)
add_custom_command(OUTPUT ${QUIVEL_APP_ICO}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/resources
    COMMAND ${QUIVEL_SVG2ICO} ${PROJECT_SOURCE_DIR}/resources/icons/app.svg ${QUIVEL_APP_ICO}
    DEPENDS ${PROJECT_SOURCE_DIR}/resources/icons/app.svg ${_svg2ico_target}
    COMMENT "Rendering QuivelPR.ico from app.svg"
    VERBATIM)
add_custom_target(quivel_app_icon DEPENDS ${QUIVEL_APP_ICO})

# The installer's welcome picture, from the same artwork (scripts/package-windows uses it).
set(QUIVEL_WIZARD_BMP ${CMAKE_BINARY_DIR}/resources/wizard.bmp)
add_custom_command(OUTPUT ${QUIVEL_WIZARD_BMP}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/resources
    COMMAND ${QUIVEL_SVG2ICO} --wizard ${PROJECT_SOURCE_DIR}/resources/icons/app.svg ${QUIVEL_WIZARD_BMP}
    DEPENDS ${PROJECT_SOURCE_DIR}/resources/icons/app.svg ${_svg2ico_target}
    COMMENT "Rendering the installer's picture from app.svg"
    VERBATIM)
add_custom_target(quivel_installer_art ALL DEPENDS ${QUIVEL_WIZARD_BMP})

# quivel_windows_resources(TARGET DESCRIPTION [APPLICATION]): the version resource; APPLICATION adds the
# icon and the manifest.
function(quivel_windows_resources target description)
    cmake_parse_arguments(ARG "APPLICATION" "" "" ${ARGN})
    set(QUIVEL_RC_NAME ${target})
    set(QUIVEL_RC_FILE ${target}.exe)
    set(QUIVEL_RC_DESCRIPTION ${description})
    set(QUIVEL_RC_EXTRA "")
    if(ARG_APPLICATION)
        configure_file(${PROJECT_SOURCE_DIR}/resources/windows/QuivelPR.manifest
                       ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest @ONLY)
        string(CONCAT QUIVEL_RC_EXTRA
            "MAINICON ICON \"${QUIVEL_APP_ICO}\"\n"
            "1 24 \"${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest\"\n")
        add_dependencies(${target} quivel_app_icon)
        set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc APPEND PROPERTY OBJECT_DEPENDS
                     ${QUIVEL_APP_ICO} ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
    endif()
    configure_file(${PROJECT_SOURCE_DIR}/resources/windows/version.rc.in
                   ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
endfunction()
