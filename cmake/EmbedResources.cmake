# Script mode (cmake -P): writes TABLE.cpp and TABLE.h in FOLDER from RESOURCES, a "|"-separated
# list of <id>=<file>. Each file becomes a byte array of exactly its size.
string(REPLACE "|" ";" resources "${RESOURCES}")
set(arrays "")
set(entries "")
set(index 0)
foreach(resource IN LISTS resources)
    string(FIND "${resource}" "=" cut)
    string(SUBSTRING "${resource}" 0 ${cut} id)
    math(EXPR start "${cut} + 1")
    string(SUBSTRING "${resource}" ${start} -1 file)
    file(READ "${file}" hex HEX)
    string(LENGTH "${hex}" digits)
    math(EXPR size "${digits} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
    if(size EQUAL 0)
        set(bytes "0")  # an array needs an element; the span stays empty
    endif()
    string(APPEND arrays "constexpr std::uint8_t kResource${index}[] = {\n    ${bytes}};\n")
    string(APPEND entries "    {${id}, std::span<const std::uint8_t>(kResource${index}, ${size})},\n")
    math(EXPR index "${index} + 1")
endforeach()

file(WRITE "${FOLDER}/${TABLE}.h.new" "// Generated from the resource files: do not edit.
#pragma once

#include <span>

#include \"platform/Resource.h\"

std::span<const platform::Resource> ${TABLE}();
")
file(WRITE "${FOLDER}/${TABLE}.cpp.new" "// Generated from the resource files: do not edit.
#include \"${TABLE}.h\"

#include <cstdint>

namespace {

${arrays}
constexpr platform::Resource kTable[] = {
${entries}};

}  // namespace

std::span<const platform::Resource> ${TABLE}() {
    return kTable;
}
")
foreach(extension h cpp)
    file(COPY_FILE "${FOLDER}/${TABLE}.${extension}.new" "${FOLDER}/${TABLE}.${extension}"
         ONLY_IF_DIFFERENT)
    file(REMOVE "${FOLDER}/${TABLE}.${extension}.new")
endforeach()
