// Memory pages taken from the system ahead of use.
#pragma once

#include <cstddef>

namespace plat {

// Takes the whole pages of [p, p + bytes) from the system in one step, for
// memory that is about to be written from end to end (a copy's cells, a
// file's stream, a save's buffer): one call instead of a page fault per 4 KiB
// page, which in a virtual machine costs microseconds apiece. Contents stay as
// they are; the partial pages at either end, and all pages on systems that
// cannot do it, are left to fault as usual.
//
// Large asks, beside it, for the range to be backed by large pages where the
// system offers them (a buffer of many megabytes that stays: fewer pages to
// fault and to map); Normal leaves the page size to the system.
enum class PageGrain { Normal, Large };
void PrefaultPages(void* p, std::size_t bytes, PageGrain grain = PageGrain::Normal) noexcept;

}  // namespace plat
