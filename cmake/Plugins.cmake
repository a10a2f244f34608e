# Build helpers of the GPU plug-in libraries: shared libraries whose only visible symbols are
# their C exports, files built into a module as numbered resources, and the CUDA toolchain.

# tarnel_plugin_library(<target> [PUBLIC <deps>] [PRIVATE <deps>]): a shared library from the
# folder's sources in which only symbols marked TSL_EXPORT (gpu/common/Export.h) are visible,
# and whose calls between its own functions bind inside it (-Bsymbolic), so two plug-ins in one
# process never use each other's code.
function(tarnel_plugin_library target)
    tarnel_library(${target} SHARED ${ARGN})
    set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden
                                               VISIBILITY_INLINES_HIDDEN ON)
    target_link_options(${target} PRIVATE -Wl,-Bsymbolic)
endfunction()

# tarnel_embed_resources(<target> TABLE <name> RESOURCES <id> <file> [<id> <file>]...): builds
# the files into <target> as the resource table <name>() (a std::span<const platform::Resource>
# declared in the generated header "<name>.h"). The bytes are generated again when a file
# changes.
function(tarnel_embed_resources target)
    cmake_parse_arguments(ARG "" "TABLE" "RESOURCES" ${ARGN})
    set(folder ${CMAKE_CURRENT_BINARY_DIR}/resources)
    set(source ${folder}/${ARG_TABLE}.cpp)
    set(inputs "")
    set(arguments "")
    list(LENGTH ARG_RESOURCES count)
    math(EXPR last "${count} - 1")
    foreach(index RANGE 0 ${last} 2)
        math(EXPR next "${index} + 1")
        list(GET ARG_RESOURCES ${index} id)
        list(GET ARG_RESOURCES ${next} file)
        cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
        list(APPEND inputs ${file})
        list(APPEND arguments "${id}=${file}")
    endforeach()
    string(REPLACE ";" "|" arguments "${arguments}")
    add_custom_command(
        OUTPUT ${source} ${folder}/${ARG_TABLE}.h
        COMMAND ${CMAKE_COMMAND} -DTABLE=${ARG_TABLE} -DFOLDER=${folder}
                "-DRESOURCES=${arguments}" -P ${CMAKE_SOURCE_DIR}/cmake/EmbedResources.cmake
        DEPENDS ${inputs} ${CMAKE_SOURCE_DIR}/cmake/EmbedResources.cmake
        COMMENT "Embedding the resources of ${ARG_TABLE}"
        VERBATIM)
    target_sources(${target} PRIVATE ${source})
    target_include_directories(${target} PRIVATE ${folder})
endfunction()

# The CUDA targets are built only where nvcc is found.
include(CheckLanguage)
check_language(CUDA)
if(CMAKE_CUDA_COMPILER)
    set(TARNEL_WITH_CUDA ON)
else()
    set(TARNEL_WITH_CUDA OFF)
endif()
message(STATUS "CUDA targets: ${TARNEL_WITH_CUDA}")
