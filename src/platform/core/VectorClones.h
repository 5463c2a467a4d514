// Marks a function whose pixel or sample loops the compiler vectorises to be built twice on
// x86-64: for AVX2, and for the baseline the distribution targets. The loader picks the build the
// processor can run; elsewhere there is the one build. Not under the thread sanitizer, whose
// instrumentation of the loader's choice would run before the sanitizer has started.
#pragma once

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define MPOS_NO_VECTOR_CLONES
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define MPOS_NO_VECTOR_CLONES
#endif

#if defined(__x86_64__) && !defined(MPOS_NO_VECTOR_CLONES)
#define MPOS_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define MPOS_VECTOR_CLONES
#endif
