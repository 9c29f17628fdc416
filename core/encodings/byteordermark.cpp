/*
 * Compares the head with three marks, no two sharing a first byte.
 */
#include "core/encodings/byteordermark.h"

ByteOrderMark::Found ByteOrderMark::find(QByteArrayView head)
{
    if (head.startsWith("\xEF\xBB\xBF"))
        return {Encoding::Utf8, 3};
    if (head.startsWith("\xFF\xFE"))
        return {Encoding::Utf16Le, 2};
    if (head.startsWith("\xFE\xFF"))
        return {Encoding::Utf16Be, 2};
    // An empty head ends here too.
    return {Encoding::Windows1252, 0};
}
