#include "core/split/partfile.h"

#include "core/encodings/transcoding/latin1pairs.h"
#include "core/encodings/transcoding/transcode.h"
#include "core/encodings/transcoding/wideblocks.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <type_traits>

using namespace Transcode;

static_assert(PartFile::EncodingSlack >= AsciiBlocks::Slack && PartFile::EncodingSlack >= WideBlocks::Slack);



QByteArray PartFile::encode(QByteArrayView utf8, Encoding encoding)
{
    QByteArray bytes(3 + utf8.size() * maxGrowth(encoding) + EncodingSlack, Qt::Uninitialized);
    char *out = bytes.data();
    if (encoding == Encoding::Utf8WithMark)
        out = std::copy_n("\xEF\xBB\xBF", 3, out);
    out = encodePiece(utf8, encoding, out);
    bytes.resize(out - bytes.constData());
    return bytes;
}

qsizetype PartFile::maxGrowth(Encoding encoding)
{
    return encoding == Encoding::Windows1252 ? Windows1252Writer::MaxGrowth : Utf8Writer::MaxGrowth;
}

namespace {

// The block fast paths of transcode(): whole blocks of ASCII and Latin-1 pairs (with their
// CR LFs) at a time, the code page's three-byte signs on their own, anything else a
// character or break at a time through the reader. Steps: how wide the blocks are, and how
// they are taken; the caller is compiled for the processor features they need, so that the
// whole loop is one function.
template <class Writer, PartFile::BlockSteps Steps>
[[gnu::always_inline]] inline char *encodeBlocks(QByteArrayView piece, char *out)
{
    constexpr bool toUtf8 = std::is_same_v<Writer, Utf8Writer>;
    const auto *p = reinterpret_cast<const unsigned char *>(piece.data());
    const unsigned char *const begin = p, *const end = p + piece.size();
    while (p < end) {
        if constexpr (Steps == PartFile::BlockSteps::Avx512) {
            if (end - p > WideBlocks::Size + WideBlocks::ReadPast) {
                if (const int taken = WideBlocks::take<toUtf8>(p, out)) {
                    p += taken;
                    continue;
                }
            }
        }
        // A block is read with the bytes either side of it.
        if (p > begin && end - p > AsciiBlocks::Size) {
            const int stop = Latin1Pairs::stopsIn(p);
            // The characters before the first that needs more than a copy or a pair's sum.
            // Few branches: which way a block goes is hard to foretell.
            const int n = stop == 0 ? AsciiBlocks::Size : __builtin_ctz(stop);
            if (n > 0) {
                if constexpr (toUtf8) {
                    // A whole block stored, whatever part of it counts: the slack takes the rest.
                    const int length = Latin1Pairs::wholeLength(p, n);
                    std::memcpy(out, p, AsciiBlocks::Size);
                    if (length > AsciiBlocks::Size)
                        out[AsciiBlocks::Size] = char(p[AsciiBlocks::Size]);
                    p += length;
                    out += length;
                } else if constexpr (Steps == PartFile::BlockSteps::Sse2) {
                    p += Latin1Pairs::toWindows1252(p, n, out);
                } else {
#if defined(__SSE2__)
                    out = Latin1Pairs::blockToWindows1252(p, n, out);
                    p += Latin1Pairs::wholeLength(p, n);
#endif
                }
                if (p[-1] == '\r')
                    *out++ = char(*p++);
                continue;
            }
        }
        if (const char32_t c = threeByteCharacterAt(p, end)) {
            if constexpr (toUtf8) {
                std::memcpy(out, p, 3);
                out += 3;
            } else {
                const int byte = Windows1252::fromUnicode(c);
                *out++ = byte < 0 ? '?' : char(byte);
            }
            p += 3;
            continue;
        }
        Utf8Reader reader(QByteArrayView(p, end - p));
        Writer writer(out);
        transcodeOne(reader, writer);
        p = reader.position();
        out = writer.cursor();
    }
    return out;
}

template <class Writer>
char *encodeSse2(QByteArrayView piece, char *out)
{
    return encodeBlocks<Writer, PartFile::BlockSteps::Sse2>(piece, out);
}

#if defined(__x86_64__)
template <class Writer>
__attribute__((target("ssse3"))) char *encodeSsse3(QByteArrayView piece, char *out)
{
    return encodeBlocks<Writer, PartFile::BlockSteps::Ssse3>(piece, out);
}

template <class Writer>
LINTREL_WIDE_TARGET char *encodeAvx512(QByteArrayView piece, char *out)
{
    return encodeBlocks<Writer, PartFile::BlockSteps::Avx512>(piece, out);
}
#endif

PartFile::BlockSteps widestBlockSteps()
{
    return PartFile::availableBlockSteps().constLast();
}

// Read by the writer's threads; changed by tests between runs.
std::atomic<PartFile::BlockSteps> blockSteps = widestBlockSteps();

template <class Writer>
char *encodeWith(QByteArrayView piece, char *out)
{
#if defined(__x86_64__)
    switch (blockSteps.load(std::memory_order_relaxed)) {
    case PartFile::BlockSteps::Avx512:
        return encodeAvx512<Writer>(piece, out);
    case PartFile::BlockSteps::Ssse3:
        return encodeSsse3<Writer>(piece, out);
    case PartFile::BlockSteps::Sse2:
        break;
    }
#endif
    return encodeSse2<Writer>(piece, out);
}

} // namespace

char *PartFile::encodePiece(QByteArrayView piece, Encoding encoding, char *out)
{
    return encoding == Encoding::Windows1252 ? encodeWith<Windows1252Writer>(piece, out)
                                             : encodeWith<Utf8Writer>(piece, out);
}

QList<PartFile::BlockSteps> PartFile::availableBlockSteps()
{
    QList<BlockSteps> steps{BlockSteps::Sse2};
#if defined(__x86_64__)
    if (Latin1Pairs::canShuffle())
        steps << BlockSteps::Ssse3;
    if (WideBlocks::available() && Latin1Pairs::canShuffle())
        steps << BlockSteps::Avx512;
#endif
    return steps;
}

void PartFile::useBlockSteps(BlockSteps steps)
{
    blockSteps.store(steps, std::memory_order_relaxed);
}

PartFile::BlockSteps PartFile::blockStepsInUse()
{
    return blockSteps.load(std::memory_order_relaxed);
}
