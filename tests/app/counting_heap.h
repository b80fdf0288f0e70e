// A heap for tests: counts live blocks and refuses allocations on request.
#ifndef TESTS_APP_COUNTING_HEAP_H
#define TESTS_APP_COUNTING_HEAP_H

#include <cstdint>

extern int32_t liveHeapBlocks;
extern int32_t heapAllocations;
extern bool refuseHeapAllocations;

#endif
