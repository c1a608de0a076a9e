// The test programs' operator new and delete: this file is linked into every test program
// and is the one file of each that defines the counting replacements.
#include "tests/support/alloc_counter.h"

#include "bench/support/alloc_counter.h"

size_t AllocationsSoFar() { return static_cast<size_t>(alloc_count::AllocationsSoFar()); }
