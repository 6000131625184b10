# Installs the "desktop" component (desktop entry and theme icons) into a scratch prefix and checks
# where the files land and how large the images are.
#   cmake -DBUILD_DIR=<build> -DPREFIX=<scratch> -P check_desktop_install.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --component desktop --prefix ${PREFIX}
    RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_VARIABLE _err)
if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "installing the desktop files failed: ${_err}")
endif()

set(_entry ${PREFIX}/share/applications/quillmere.desktop)
if(NOT EXISTS ${_entry})
    message(FATAL_ERROR "no desktop entry at ${_entry}")
endif()
file(STRINGS ${_entry} _icon REGEX "^Icon=")
if(NOT _icon STREQUAL "Icon=quillmere")
    message(FATAL_ERROR "the desktop entry names the icon '${_icon}', not Icon=quillmere")
endif()

set(_theme ${PREFIX}/share/icons/hicolor)
foreach(_side 16 22 24 32 48 64 128 256 512)
    set(_png ${_theme}/${_side}x${_side}/apps/quillmere.png)
    if(NOT EXISTS ${_png})
        message(FATAL_ERROR "no icon at ${_png}")
    endif()
    # A PNG's width and height are the big-endian words at bytes 16 and 20.
    file(READ ${_png} _head OFFSET 16 LIMIT 8 HEX)
    string(SUBSTRING ${_head} 0 8 _w)
    string(SUBSTRING ${_head} 8 8 _h)
    math(EXPR _w "0x${_w}")
    math(EXPR _h "0x${_h}")
    if(NOT _w EQUAL _side OR NOT _h EQUAL _side)
        message(FATAL_ERROR "${_png} is ${_w}x${_h}, not ${_side}x${_side}")
    endif()
endforeach()
if(NOT EXISTS ${_theme}/scalable/apps/quillmere.svg)
    message(FATAL_ERROR "no scalable icon under ${_theme}/scalable/apps")
endif()
message(STATUS "Desktop entry and icons install under ${PREFIX}/share")
