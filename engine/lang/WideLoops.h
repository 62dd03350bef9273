#pragma once
// The loops over whole columns run on several values an instruction, as wide as the processor
// allows. A build for any x86-64 processor may use only the narrowest vector instructions, so a
// function marked QM_WIDE_LOOPS is built twice, once more for processors with 256-bit vectors
// (AVX2), and the copy the processor runs is chosen once, as the program loads. Both copies work
// out the same numbers bit for bit: each operation is rounded as IEEE 754 says whatever the width,
// the order of the operations is the source's, and neither copy fuses a multiply with an add.
#if defined(__x86_64__) && defined(__linux__) && (defined(__clang__) || defined(__GNUC__)) && !defined(__AVX2__)
#define QM_WIDE_LOOPS __attribute__((target_clones("avx2", "default")))
#else
#define QM_WIDE_LOOPS
#endif
