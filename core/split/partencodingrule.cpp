#include "core/split/partencodingrule.h"

PartFile::Encoding PartEncodingRule::encodingOf(const TextOrigin &origin, const Looks &looks)
{
    using Encoding = PartFile::Encoding;
    if (origin.mark == TextOrigin::Mark::Unmarked && origin.readAs == TextEncoding::Utf8)
        return Encoding::Utf8;
    // The file's characters need a look only when some are known to lie beyond the code page:
    // those may have been deleted since. Typed text alone has none.
    const bool fileFits = origin.mark == TextOrigin::Mark::NoFile || origin.fitsCodePage || looks.fileFitsCodePage();
    return fileFits && looks.typedFitsCodePage() ? Encoding::Windows1252 : Encoding::Utf8WithMark;
}
