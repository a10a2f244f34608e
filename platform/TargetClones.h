// Compiling a hot function for the processor at hand: TARNEL_TARGET_CLONES(targets...) makes
// gcc build the function once per named target (the last one "default") and pick the
// processor's own when the program loads; TARNEL_INLINE pulls a helper into each copy
// (TARNEL_LAMBDA_INLINE a lambda, after its parameters).
#pragma once

// ThreadSanitizer builds take the default clone only: the clone resolver runs before the
// sanitizer's runtime is ready and crashes the program at start-up.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define TARNEL_TARGET_CLONES(...) __attribute__((target_clones(__VA_ARGS__)))
#else
#define TARNEL_TARGET_CLONES(...)
#endif
#define TARNEL_INLINE [[gnu::always_inline]] inline
#define TARNEL_LAMBDA_INLINE __attribute__((always_inline))
