#pragma once

// The block-wise text scans use SSE2 where the processor has it (every x86-64 one), and a
// portable loop elsewhere.
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define MONDRIVAK_SSE2 1
#endif
