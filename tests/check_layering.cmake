# The layers below the app (core, data, features, l10n) never include a header of src/app: what
# they need of the app layer is handed in from there.
#   cmake -DSOURCE_DIR=<repo>/src -P check_layering.cmake
set(_offenders)
foreach(_layer core data features l10n)
    file(GLOB_RECURSE _files ${SOURCE_DIR}/${_layer}/*.h ${SOURCE_DIR}/${_layer}/*.cpp)
    foreach(_file IN LISTS _files)
        file(STRINGS ${_file} _lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]app/")
        if(_lines)
            file(RELATIVE_PATH _rel ${SOURCE_DIR} ${_file})
            list(APPEND _offenders "${_rel}: ${_lines}")
        endif()
    endforeach()
endforeach()
if(_offenders)
    list(JOIN _offenders "\n  " _text)
    message(FATAL_ERROR "Files below the app layer include app/ headers:\n  ${_text}")
endif()
message(STATUS "No file below the app layer includes an app/ header")
