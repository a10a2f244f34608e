// The OpenCL C API at the version every library of this folder is written against.
#pragma once

#define CL_TARGET_OPENCL_VERSION 120
#include <CL/cl.h>
