# A layer is a library whose headers only the targets that link it may include: its folder goes
# on their include path through a root of its own in the build tree, which holds that folder
# alone ("<root>/core/text" leads to core/text and nothing else). An include of a layer that
# a folder may not use then fails to compile, instead of waiting for a review.
#
#   lintrel_layer(TARGET FOLDER SOURCES files... USES targets...)
#
# FOLDER is the folder's path from the top of the sources ("core/text"), as includes name it.
function(lintrel_layer target folder)
    cmake_parse_arguments(PARSE_ARGV 2 LAYER "" "" "SOURCES;USES")
    add_library(${target} STATIC ${LAYER_SOURCES})
    set(root ${CMAKE_BINARY_DIR}/layers/${target})
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT EXISTS ${root}/${folder})
        file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
    endif()
    target_include_directories(${target} PUBLIC ${root})
    target_link_libraries(${target} PUBLIC ${LAYER_USES})
    set_property(GLOBAL APPEND PROPERTY LINTREL_LAYER_ROOTS ${root})
endfunction()
