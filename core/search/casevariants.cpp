#include "core/search/casevariants.h"

#include <QChar>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Each character that is not its own folding, by its folding. Unicode has some 1,500; looking
// at every code point once to find them took 2 ms, once for the whole program.
const std::vector<std::pair<char32_t, char32_t>> &byFolding()
{
    static const std::vector<std::pair<char32_t, char32_t>> pairs = [] {
        std::vector<std::pair<char32_t, char32_t>> found;
        for (char32_t c = 0; c <= QChar::LastValidCodePoint; ++c) {
            if (const char32_t folded = QChar::toCaseFolded(c); folded != c)
                found.emplace_back(folded, c);
        }
        std::sort(found.begin(), found.end());
        return found;
    }();
    return pairs;
}

} // namespace

CaseVariants::Variants CaseVariants::of(char32_t c)
{
    Variants variants{c};
    const char32_t folded = QChar::toCaseFolded(c);
    if (folded != c)
        variants.append(folded);
    const auto &pairs = byFolding();
    const auto first = std::lower_bound(pairs.begin(), pairs.end(), std::pair<char32_t, char32_t>(folded, 0));
    for (auto it = first; it != pairs.end() && it->first == folded; ++it) {
        if (it->second != c)
            variants.append(it->second);
    }
    return variants;
}
