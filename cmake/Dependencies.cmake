# Every outside library of the build, found once, each as an imported target named
# <Name>::<Name> (or the name its own package gives it). Folders link these names and look for
# nothing themselves. Benchmark-only libraries that scripts/bench installs are optional: their
# targets exist only when the library was found.

find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)

# tarnel_pkg_config(<Name> [OPTIONAL] <module>...): the pkg-config modules as <Name>::<Name>.
function(tarnel_pkg_config name)
    cmake_parse_arguments(ARG "OPTIONAL" "" "" ${ARGN})
    set(need REQUIRED)
    if(ARG_OPTIONAL)
        set(need QUIET)
    endif()
    pkg_check_modules(${name} ${need} IMPORTED_TARGET GLOBAL ${ARG_UNPARSED_ARGUMENTS})
    if(TARGET PkgConfig::${name})
        add_library(${name}::${name} ALIAS PkgConfig::${name})
    endif()
endfunction()

# tarnel_imported(<Name> INCLUDE <header> LIBRARIES <library>... [SUFFIX <include suffix>]
#                 [OPTIONAL]): a library without a package file, from its header and libraries.
function(tarnel_imported name)
    cmake_parse_arguments(ARG "OPTIONAL" "INCLUDE;SUFFIX" "LIBRARIES" ${ARGN})
    find_path(${name}_INCLUDE_DIR ${ARG_INCLUDE} PATH_SUFFIXES ${ARG_SUFFIX})
    set(found ${${name}_INCLUDE_DIR})
    set(libraries "")
    foreach(library IN LISTS ARG_LIBRARIES)
        find_library(${name}_${library}_LIBRARY ${library})
        list(APPEND libraries ${${name}_${library}_LIBRARY})
        if(NOT ${name}_${library}_LIBRARY)
            set(found "")
        endif()
    endforeach()
    if(NOT found)
        if(NOT ARG_OPTIONAL)
            message(FATAL_ERROR "${name} not found (${ARG_INCLUDE}, ${ARG_LIBRARIES})")
        endif()
        return()
    endif()
    add_library(${name}::${name} INTERFACE IMPORTED GLOBAL)
    target_include_directories(${name}::${name} INTERFACE ${${name}_INCLUDE_DIR})
    target_link_libraries(${name}::${name} INTERFACE ${libraries})
endfunction()

# The libraries.
tarnel_pkg_config(Uring liburing)
tarnel_pkg_config(Fonts freetype2 fontconfig)
tarnel_pkg_config(TurboJPEG libturbojpeg)
tarnel_pkg_config(JPEG libjpeg)
tarnel_pkg_config(TinyXML tinyxml)
tarnel_pkg_config(JXR libjxr)
tarnel_pkg_config(CFITSIO cfitsio)
tarnel_pkg_config(LZ4 liblz4)
tarnel_pkg_config(AvCodec libavcodec libavutil)
tarnel_pkg_config(Swscale libswscale libavutil)
tarnel_pkg_config(OpenCL OpenCL)
tarnel_pkg_config(Mfx libmfx)
tarnel_imported(FreeImage INCLUDE FreeImage.h LIBRARIES freeimage)
tarnel_imported(GeoTIFF INCLUDE geotiff/xtiffio.h LIBRARIES geotiff)
find_package(PNG REQUIRED)
find_package(TIFF REQUIRED)
find_package(OpenJPEG CONFIG REQUIRED)
add_library(OpenJPEG::OpenJPEG INTERFACE IMPORTED GLOBAL)
target_include_directories(OpenJPEG::OpenJPEG INTERFACE ${OPENJPEG_INCLUDE_DIRS})
target_link_libraries(OpenJPEG::OpenJPEG INTERFACE openjp2)

# The CUDA runtime, where the toolkit is installed; the CUDA library builds without it.
find_package(CUDAToolkit QUIET)
if(TARGET CUDA::cudart)
    add_library(CudaRuntime::CudaRuntime INTERFACE IMPORTED GLOBAL)
    target_link_libraries(CudaRuntime::CudaRuntime INTERFACE CUDA::cudart)
endif()

if(TARNEL_VIEWER)
    find_package(Qt6 REQUIRED COMPONENTS Widgets)
endif()

# Test and benchmark frameworks, and what the benchmarks compare against.
if(TARNEL_TESTS)
    find_package(GTest REQUIRED)
endif()
if(TARNEL_BENCH)
    find_package(benchmark REQUIRED)
    tarnel_pkg_config(Zstd OPTIONAL libzstd)
    # Debian's per-module OpenCV packages ship neither a CMake package nor a pkg-config file.
    tarnel_imported(OpenCV OPTIONAL INCLUDE opencv2/imgproc.hpp SUFFIX opencv4
                    LIBRARIES opencv_imgproc opencv_core)
endif()
