#pragma once
// The heap of the program's start. Building the main window fills a few megabytes of heap, and
// the kernel gives the process each new 4 KiB page of it on the first write, one page fault at a
// time. In a virtual machine a page fault costs some microseconds, and the hundreds of them come
// to several milliseconds before the first frame. PrepareStartHeap grows the heap once, by
// StartHeapGrowth, and asks the kernel for huge pages there (transparent huge pages, where the
// system allows them for a program that asks), so that the window's objects land on a few large
// pages. The heap also grows and is trimmed in steps of that size from then on.
//
// Call it first thing in main, before any thread starts. It does nothing a second time, nor under
// a sanitizer's allocator, nor where the heap cannot grow (malloc then maps its memory itself).
#include <cstddef>

namespace kmStartHeap {

inline constexpr std::size_t StartHeapGrowth = std::size_t(8) << 20;

void PrepareStartHeap();

// Gives the heap back the blocks that PrepareStartHeap kept below the huge pages.
void ReleaseStartHeapBlocks();

} // namespace kmStartHeap
