// Copying a block of a keyed collection onto a shifted copy of itself, safe
// whatever the overlap of source and target: cells and rows use it.
#pragma once

#include <cstddef>
#include <vector>

namespace xls {

// Follows each chain of items whose targets hold further items of the block,
// and copies it from its end backwards, so every item is read before it is
// overwritten.
//   count            items of the collection before the copy (indexes 0..count-1;
//                    the copy may append items after them)
//   inBlock(i)       whether item i belongs to the block
//   nextInChain(i)   index of the stored item at item i's target when that
//                    target lies inside the block, else -1
//   copyOut(last)    copies the last item of a chain onto its target, which
//                    lies outside the block or holds no item yet
//   copyOver(from, to) copies item `from` onto item `to` of the block
//   chainDone(first) called once a chain is copied, with its first item
template <class InBlock, class NextInChain, class CopyOut, class CopyOver, class ChainDone>
void CopyChains(int count, InBlock inBlock, NextInChain nextInChain, CopyOut copyOut, CopyOver copyOver,
                ChainDone chainDone) {
    std::vector<char> done(static_cast<std::size_t>(count), 0);
    std::vector<int> chain;
    for (int i = 0; i < count; ++i) {
        if (done[static_cast<std::size_t>(i)] || !inBlock(i)) continue;
        chain.assign(1, i);
        for (;;) {
            const int j = nextInChain(chain.back());
            if (j < 0 || j >= count || done[static_cast<std::size_t>(j)]) break;
            chain.push_back(j);
        }
        const int lastIndex = chain.back();
        done[static_cast<std::size_t>(lastIndex)] = 1;
        copyOut(lastIndex);
        for (int k = static_cast<int>(chain.size()) - 2; k >= 0; --k) {
            const int from = chain[static_cast<std::size_t>(k)];
            copyOver(from, chain[static_cast<std::size_t>(k) + 1]);
            done[static_cast<std::size_t>(from)] = 1;
        }
        chainDone(chain.front());
    }
}

}  // namespace xls
