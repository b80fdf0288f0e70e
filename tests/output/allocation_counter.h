// Counts the process's heap calls by standing in for malloc and its relatives (glibc).
// Not available in sanitizer builds, whose runtimes own these functions.
#ifndef TESTS_OUTPUT_ALLOCATION_COUNTER_H
#define TESTS_OUTPUT_ALLOCATION_COUNTER_H

#include <cstddef>
#include <cstdint>

bool AllocationCountingAvailable();
// Blocks handed out so far (malloc, calloc, realloc, the aligned forms), on any thread.
uint64_t AllocationCount();
// Blocks handed out and not yet freed.
int64_t LiveBlockCount();
// Makes every allocation of exactly `bytes` bytes fail; 0 ends that.
void FailAllocationsOfSize(size_t bytes);

#endif
