#include "kmStartHeap.h"

#include <cstdint>
#include <cstdlib>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace kmStartHeap {

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool OwnAllocator = true;
#else
constexpr bool OwnAllocator = false;
#endif

constexpr std::uintptr_t HugePageSize = std::uintptr_t(2) << 20;
// Blocks below malloc's threshold for memory of its own mapping, so that they come from the heap.
constexpr std::size_t BlockSize = 120 * 1024;
constexpr int MaxBlocks = 2 * int(HugePageSize / BlockSize) + 2;

bool Prepared = false;
void* Blocks[MaxBlocks];
int BlockCount = 0;

std::uintptr_t Break()
{
    return reinterpret_cast<std::uintptr_t>(sbrk(0));
}

bool TakeBlock()
{
    if (BlockCount == MaxBlocks)
        return false;
    void* Block = std::malloc(BlockSize);
    if (!Block)
        return false;
    Blocks[BlockCount++] = Block;
    return true;
}

} // namespace

void PrepareStartHeap()
{
    if (OwnAllocator || Prepared)
        return;
    Prepared = true;
    if (mallopt(M_TOP_PAD, int(StartHeapGrowth)) == 0)
        return;
    // Blocks are taken until the heap has to grow: it then grows by the block and the pad at once.
    const std::uintptr_t Before = Break();
    if (Before == std::uintptr_t(-1))
        return;
    std::uintptr_t Top = Before;
    while (Top == Before && TakeBlock())
        Top = Break();
    if (Top == Before)
        return;
    // Huge pages cover whole aligned 2 MiB ranges that no page of has been written yet. The growth
    // wrote up to the end of the last block (where the heap's free top starts); the part of the
    // heap below the first such range is taken by blocks that are kept until the first frame is
    // painted, so that what the window makes comes from the huge pages. The blocks themselves
    // write one page each.
    auto LastBlockEnd = [] { return reinterpret_cast<std::uintptr_t>(Blocks[BlockCount - 1]) + BlockSize; };
    const std::uintptr_t Start = (LastBlockEnd() + HugePageSize) & ~(HugePageSize - 1);
    const std::uintptr_t End = Top & ~(HugePageSize - 1);
    if (End <= Start)
        return;
    madvise(reinterpret_cast<void*>(Start), End - Start, MADV_HUGEPAGE);
    while (LastBlockEnd() < Start && TakeBlock()) {
    }
}

void ReleaseStartHeapBlocks()
{
    for (int I = 0; I < BlockCount; ++I)
        std::free(Blocks[I]);
    BlockCount = 0;
}

} // namespace kmStartHeap
