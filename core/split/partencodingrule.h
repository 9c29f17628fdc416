#pragma once

#include "core/split/partfile.h"
#include "core/text/textorigin.h"

#include <functional>

// The encoding a run writes every part of a text in, decided here alone, from what the reading
// found of the text's file and from the text at START. A file without a mark keeps its own:
// UTF-8 as UTF-8, so that a part of a file whose lines end in CR LF is a slice of it, and the
// code page's as the code page's unless a character typed into it is not one of the code
// page's. A marked file, and typed text alone, go into the code page when all their characters
// are the code page's, else into UTF-8 with a mark, so that nothing is lost.
namespace PartEncodingRule {

// Looks at the text as it is now, each of which may go over the whole of it: asked only when
// its answer decides.
struct Looks
{
    // Every character of the file's still in the text is one of the code page's: those the
    // reading found beyond it may have been deleted since.
    std::function<bool()> fileFitsCodePage;
    // Every character typed into the text is one of the code page's.
    std::function<bool()> typedFitsCodePage;
};

PartFile::Encoding encodingOf(const TextOrigin &origin, const Looks &looks);

} // namespace PartEncodingRule
