// Compiling a hot loop for the processor at hand: PIXMORPH_VECTOR_CLONES makes gcc build a
// function three times (AVX-512, AVX2 and the baseline instruction set) and pick the
// processor's own when the program loads; PIXMORPH_INLINE pulls a helper into each copy.
#pragma once

// ThreadSanitizer builds take the default clone only: the clone resolver runs before the
// sanitizer's runtime is ready and crashes the program at start-up.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define PIXMORPH_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define PIXMORPH_VECTOR_CLONES
#endif
#define PIXMORPH_INLINE [[gnu::always_inline]] inline
