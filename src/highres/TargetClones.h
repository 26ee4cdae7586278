#pragma once

// A loop compiled for AVX2 and for any x86-64, the version picked when the program loads.
// ThreadSanitizer builds take the plain version: the picker runs before the sanitizer's runtime
// is set up, and its instrumented code would crash there.
#if defined(__SANITIZE_THREAD__)
#define TAVRIC_TARGET_CLONES
#else
#define TAVRIC_TARGET_CLONES gnu::target_clones("avx2", "default")
#endif
