// Compiling a hot loop for the processor at hand: PIXMORPH_VECTOR_CLONES makes gcc build a
// function three times (AVX-512, AVX2 and the baseline instruction set) and pick the
// processor's own when the program loads; PIXMORPH_INLINE pulls a helper into each copy.
#pragma once

#include "platform/TargetClones.h"

#define PIXMORPH_VECTOR_CLONES TARNEL_TARGET_CLONES("arch=x86-64-v4", "avx2", "default")
#define PIXMORPH_INLINE TARNEL_INLINE
