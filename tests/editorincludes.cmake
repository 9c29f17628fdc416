# Run as a test (cmake -DEDITOR_DIR=... -DEDITOR_FILES=a.cpp;a.h;... -P editorincludes.cmake):
# fails when a file of the editor includes a header of the project other than the editor's own
# and core's text. The editor is linked to core's text alone; a header of the window's or of
# the split's in it would tie the text view to them, which the compiler cannot see while they
# share one include folder.
cmake_minimum_required(VERSION 3.21)

set(allowed core/document.h core/documenttext.h core/textencoding.h)
foreach(file IN LISTS EDITOR_FILES)
    if(file MATCHES "\\.h$")
        list(APPEND allowed "ui/${file}")
    endif()
endforeach()

set(strays "")
foreach(file IN LISTS EDITOR_FILES)
    file(STRINGS "${EDITOR_DIR}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" header "${line}")
        if(NOT header IN_LIST allowed)
            string(APPEND strays "  ${file} includes ${header}\n")
        endif()
    endforeach()
endforeach()
if(strays)
    message(FATAL_ERROR "The editor includes headers that are neither its own nor core's text:\n${strays}")
endif()
