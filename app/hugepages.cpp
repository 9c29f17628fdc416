// The editor keeps a text in one block of memory as large as the text, and its line index
// in another that it grows step by step, each step a new block. Fresh memory costs a page
// fault for each 4 KB page the first time it is touched, and for a text of a gigabyte those
// faults took most of the load (four of every five seconds on a virtual machine). Blocks
// large enough to hold a 2 MB page ask the kernel for such pages instead, which the usual
// setting of transparent huge pages ("madvise") grants on request: a 100 MB load took half
// the time once the line index's steps below 32 MB got them too.
//
// This replaces the program's operator new; the library's operator delete frees it, since
// both go through malloc.

#include <cstdint>
#include <cstdlib>
#include <new>

#include <sys/mman.h>

namespace {

constexpr std::size_t Large = std::size_t(4) << 20;
constexpr std::uintptr_t HugePage = std::uintptr_t(2) << 20;

void adviseHugePages(void *block, std::size_t size)
{
    const auto begin = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t start = (begin + HugePage - 1) & ~(HugePage - 1);
    const std::uintptr_t end = (begin + size) & ~(HugePage - 1);
    if (end > start)
        madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
}

} // namespace

void *operator new(std::size_t size)
{
    for (;;) {
        if (void *block = std::malloc(size != 0 ? size : 1)) {
            if (size >= Large)
                adviseHugePages(block, size);
            return block;
        }
        const std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        handler();
    }
}
