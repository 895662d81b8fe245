# Fails when a file that names the product's version names another one than project() in CMakeLists.txt:
# the Debian changelog and the README, which are kept in the source tree as they are, and the manual pages
# written out from their templates (a version typed into a template instead of @PROJECT_VERSION@).
# Run as: cmake -DVERSION=x.y.z -DSOURCE_DIR=<source tree> "-DMAN_PAGES=<page>;<page>" -P VersionAgrees.cmake
foreach(setting VERSION SOURCE_DIR)
    if(NOT DEFINED ${setting} OR "${${setting}}" STREQUAL "")
        message(FATAL_ERROR "${setting} is not set")
    endif()
endforeach()

set(disagreements)
set(checked)
set(version_shape "^[0-9]+(\\.[0-9]+)+$")

# The newest entry of a Debian changelog is its first line: "quivelpr (VERSION) stable; urgency=...".
set(changelog packaging/linux/changelog)
file(STRINGS ${SOURCE_DIR}/${changelog} newest LIMIT_COUNT 1 ENCODING UTF-8)
if(newest MATCHES "^quivelpr \\(([^)]*)\\) ")
    list(APPEND checked "${changelog}: ${CMAKE_MATCH_1}")
    if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
        list(APPEND disagreements "${changelog}: its newest entry is ${CMAKE_MATCH_1}")
    endif()
else()
    list(APPEND disagreements "${changelog}: the first line names no version of quivelpr: ${newest}")
endif()

# The README names the package's file (quivelpr_VERSION_amd64.deb) and may name the product or the
# companion with a version. A placeholder or a pattern there (<version>, *) names no version.
file(READ ${SOURCE_DIR}/README.md readme)
string(REGEX MATCHALL "quivelpr_[^_ `]+_|QUIVEL[ -]PR[ -][0-9][0-9.]*|quivel-sync [0-9][0-9.]*" mentions
       "${readme}")
foreach(mention IN LISTS mentions)
    string(REGEX REPLACE "^(quivelpr_|QUIVEL[ -]PR[ -]|quivel-sync )" "" named "${mention}")
    string(REGEX REPLACE "[_.]$" "" named "${named}")
    if(NOT named MATCHES "${version_shape}")
        continue()
    endif()
    list(APPEND checked "README.md: ${named}")
    if(NOT named STREQUAL VERSION)
        list(APPEND disagreements "README.md: \"${mention}\" names ${named}")
    endif()
endforeach()

# A manual page's title line: .TH NAME 1 "year" "QUIVEL PR VERSION" "section".
foreach(page IN LISTS MAN_PAGES)
    file(STRINGS ${page} title REGEX "^\\.TH " LIMIT_COUNT 1 ENCODING UTF-8)
    get_filename_component(name ${page} NAME)
    if(title MATCHES "\"QUIVEL PR ([^\"]*)\"")
        list(APPEND checked "${name}: ${CMAKE_MATCH_1}")
        if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
            list(APPEND disagreements "manual page ${name}: its title names ${CMAKE_MATCH_1}")
        endif()
    else()
        list(APPEND disagreements "manual page ${name}: its title line names no version: ${title}")
    endif()
endforeach()

if(disagreements)
    list(JOIN disagreements "\n  " text)
    message(FATAL_ERROR "project() says ${VERSION}, but\n  ${text}\n"
                        "Make them say the version of project() in CMakeLists.txt.")
endif()
list(JOIN checked "\n  " text)
message(STATUS "every file names ${VERSION}:\n  ${text}")
