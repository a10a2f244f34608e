# Build conventions shared by every folder: warnings, sanitizers, and the helpers that turn a
# folder into a library, its tests, a benchmark or a fuzz target.

add_compile_options(-Wall -Wextra)
if(TARNEL_WERROR)
    add_compile_options(-Werror)
endif()

if(TARNEL_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
if(TARNEL_TSAN)
    set(TARNEL_BENCH OFF)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()
if(TARNEL_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "TARNEL_FUZZ needs clang")
    endif()
    set(TARNEL_TESTS OFF)
    set(TARNEL_VIEWER OFF)
    set(TARNEL_BENCH OFF)
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

if(TARNEL_TESTS)
    enable_testing()
    include(GoogleTest)
endif()

# Each test binary's main (platform/testing/TestMain.cpp) sets the time zone, locale, headless Qt
# and its temporary folder; scripts/test sets the sanitizer options.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/test-tmp ${CMAKE_BINARY_DIR}/xdg-runtime)

# tarnel_library(<target> [SHARED] [PUBLIC <deps>] [PRIVATE <deps>])
# Sources: every .cpp at the folder's top and in its detail/ folder. Headers are included from
# the project root ("platform/File.h").
function(tarnel_library target)
    cmake_parse_arguments(ARG "SHARED" "" "PUBLIC;PRIVATE" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
         ${CMAKE_CURRENT_SOURCE_DIR}/detail/*.cpp)
    if(ARG_SHARED)
        add_library(${target} SHARED ${sources})
    else()
        add_library(${target} STATIC ${sources})
    endif()
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
endfunction()

# tarnel_tests(<target> DEPS <libs> [TSAN] [PROPERTIES <test properties>])
# One GoogleTest binary from the folder's tests/*.cpp. TSAN marks it for the ThreadSanitizer
# build, which builds and runs nothing else. PROPERTIES are set on every test of the binary.
function(tarnel_tests target)
    cmake_parse_arguments(ARG "TSAN" "" "DEPS;PROPERTIES" ${ARGN})
    if(NOT TARNEL_TESTS OR (TARNEL_TSAN AND NOT ARG_TSAN))
        return()
    endif()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    add_executable(${target} ${sources})
    target_link_libraries(${target} PRIVATE ${ARG_DEPS} tarnel_test_support tarnel_test_main
                                            GTest::gmock)
    if(ARG_PROPERTIES)
        gtest_discover_tests(${target} DISCOVERY_TIMEOUT 120 PROPERTIES ${ARG_PROPERTIES})
    else()
        gtest_discover_tests(${target} DISCOVERY_TIMEOUT 120)
    endif()
endfunction()

# tarnel_fuzzer(<name> DEPS <libs>): fuzz/<name>.cpp, run by scripts/test on fuzz/corpus/<name>.
function(tarnel_fuzzer name)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    add_executable(fuzz_${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
    target_link_libraries(fuzz_${name} PRIVATE ${ARG_DEPS} tarnel_test_support)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
endfunction()

# tarnel_bench(<name> DEPS <libs>): bench/<name>.cpp with its own main, which runs through the
# shared reporter and prints its summary lines (tarnel_bench_support).
function(tarnel_bench name)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    add_executable(bench_${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
    target_link_libraries(bench_${name} PRIVATE ${ARG_DEPS} tarnel_bench_support
                                                tarnel_test_support)
endfunction()
