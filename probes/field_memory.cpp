/*
 * Backs the tables with the C heap; release drops the byte count, which free does not need.
 */
#include "probes/field_memory.h"

#include <cstdlib>

namespace tamrisk {
namespace {

void* HeapAllocate(size_t bytes) { return std::calloc(1, bytes); }
void HeapRelease(void* block, size_t) { std::free(block); }

}  // namespace

TableAllocator HeapTableAllocator() { return {HeapAllocate, HeapRelease}; }

}  // namespace tamrisk
