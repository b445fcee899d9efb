#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

void prepare_heap_for_large_buffers()
{
    // Blocks up to the allocator's largest threshold from the heap, freed
    // blocks kept for the next one, and the heap reserved (not yet used) in
    // one step large enough for a national run.
    constexpr int reserve = 512 << 20;
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, reserve);
    mallopt(M_TOP_PAD, reserve);
    // A block the heap must grow for, so that it grows by the reserve now.
    void* first = std::malloc(1 << 20);
    const auto begin = reinterpret_cast<std::uintptr_t>(first);
    const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
    std::free(first);
    constexpr std::uintptr_t huge_page = 2u << 20;
    const std::uintptr_t start = (begin + huge_page - 1) & ~(huge_page - 1);
    const std::uintptr_t stop = end & ~(huge_page - 1);
    // Only advice: a refusal changes nothing but the speed.
    if (stop > start) madvise(reinterpret_cast<void*>(start), stop - start, MADV_HUGEPAGE);
}
