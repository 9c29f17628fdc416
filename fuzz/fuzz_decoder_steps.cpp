// libFuzzer target: TextDecoder::decode on inputs large enough to be taken in several steps,
// with the fuzzed bytes placed right at the end of the first step.
//
// The decoder reads its input a step (a few megabytes) at a time and hands the text on in
// pieces; a line break, a character or a run of ASCII that crosses from one step to the
// next must come out the same as anywhere else. Inputs this large are out of reach of the
// fuzzer itself, so each input is turned into one:
//
//   byte 0   k: the fuzzed tail starts k bytes before the end of the first step
//   byte 1   the mark (none, UTF-8, UTF-16 LE, UTF-16 BE) and what fills the step before
//            the tail: plain ASCII, ASCII lines ending in CR LF, or the input that grows
//            most when decoded (each byte or unit becoming three bytes of UTF-8)
//   rest     the tail
//
// The text must be the filler's text followed by the tail's text decoded on its own. The
// step is measured once at start-up, from the pieces a sink is given, so this target
// follows the decoder if its step changes.

#include "dumpbytes.h"
#include "core/textdecoder.h"
#include "core/textsink.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

namespace {

class RecordingSink : public TextSink
{
public:
    void reserve(qsizetype bytes) override
    {
        ++reserveCalls;
        reserved = bytes;
    }
    void append(QByteArrayView utf8) override
    {
        if (firstPiece < 0)
            firstPiece = utf8.size();
        ++pieces;
        text.append(utf8);
    }

    QByteArray text;
    qsizetype reserved = -1;
    qsizetype firstPiece = -1;
    int reserveCalls = 0;
    int pieces = 0;
};

qsizetype g_step = 0;

void dump(const char *label, QByteArrayView bytes)
{
    dumpBytes(label, bytes, 160);
}

enum class Mark { None, Utf8, Utf16Le, Utf16Be };
enum class Filler { Ascii, CrLfLines, Growing };

// The filler, a step long, and the text it decodes to. Where a filler cut to length ends
// and the tail begins, the decoder must be back in its starting state: no CR pending, and
// no byte or unit left that the tail could complete.
struct Filling
{
    QByteArray bytes;
    QByteArray text;
    int unitBytes = 1; // bytes per unit of input
    int textBytes = 1; // bytes of text per unit of input
};

Filling fillingOf(Mark mark, Filler filler, qsizetype size)
{
    const bool utf16 = mark == Mark::Utf16Le || mark == Mark::Utf16Be;
    Filling f;
    f.unitBytes = utf16 ? 2 : 1;
    f.textBytes = filler == Filler::Growing ? 3 : 1;
    const qsizetype units = size / f.unitBytes;
    f.bytes = QByteArray(units * f.unitBytes, Qt::Uninitialized);
    f.text = QByteArray(units * f.textBytes, Qt::Uninitialized);
    char *b = f.bytes.data();
    char *t = f.text.data();
    for (qsizetype u = 0; u < units; ++u) {
        char16_t unit;
        if (filler == Filler::Growing) {
            // U+20AC in the code page; U+FFFD in UTF-8 (FF is never a lead byte); in UTF-16
            // a lone low surrogate, which pairs with nothing that follows.
            unit = mark == Mark::None ? 0x80 : mark == Mark::Utf8 ? 0xFF : 0xDC00;
            std::memcpy(t, mark == Mark::None ? "\xE2\x82\xAC" : "\xEF\xBF\xBD", 3);
            t += 3;
        } else {
            unit = filler == Filler::CrLfLines ? u"abc\r\n"[u % 5] : u'a';
            *t++ = char(unit);
        }
        if (!utf16) {
            *b++ = char(unit);
        } else if (mark == Mark::Utf16Le) {
            *b++ = char(unit & 0xFF);
            *b++ = char(unit >> 8);
        } else {
            *b++ = char(unit >> 8);
            *b++ = char(unit & 0xFF);
        }
    }
    return f;
}

// Fillers by mark and kind, made once.
const Filling &cachedFilling(Mark mark, Filler filler)
{
    static std::map<std::pair<int, int>, Filling> made;
    const auto key = std::make_pair(int(mark), int(filler));
    auto found = made.find(key);
    if (found == made.end())
        found = made.emplace(key, fillingOf(mark, filler, g_step)).first;
    return found->second;
}

QByteArray markBytes(Mark mark)
{
    switch (mark) {
    case Mark::Utf8:
        return QByteArray("\xEF\xBB\xBF");
    case Mark::Utf16Le:
        return QByteArray("\xFF\xFE");
    case Mark::Utf16Be:
        return QByteArray("\xFE\xFF");
    case Mark::None:
        break;
    }
    return QByteArray();
}

// The step: the first piece a sink is given for a long run of ASCII.
qsizetype measureStep()
{
    constexpr qsizetype Probe = qsizetype(65) << 20;
    const QByteArray ascii(Probe, 'a');
    RecordingSink sink;
    TextDecoder::decode(ascii, sink);
    if (sink.text != ascii) {
        std::fprintf(stderr, "fuzz_decoder_steps: a run of ASCII does not decode to itself\n");
        std::abort();
    }
    if (sink.pieces < 2) {
        std::fprintf(stderr, "fuzz_decoder_steps: the decoder takes %lld bytes in one step; "
                             "the joints are tested at 4 MiB anyway\n",
                     static_cast<long long>(Probe));
        return qsizetype(4) << 20;
    }
    return sink.firstPiece;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    g_step = measureStep();
    std::fprintf(stderr, "fuzz_decoder_steps: the decoder's step is %lld bytes\n",
                 static_cast<long long>(g_step));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const Mark mark = static_cast<Mark>(data[1] & 3);
    const Filler filler = static_cast<Filler>((data[1] >> 2) % 3);
    const bool utf16 = mark == Mark::Utf16Le || mark == Mark::Utf16Be;
    qsizetype k = data[0];
    if (utf16)
        k &= ~qsizetype(1); // the tail starts on a unit
    const QByteArrayView tail(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));

    // The step counts from the first byte after the mark; the filler is cut to end k bytes
    // before it. A filler ending in CR would join the tail's LF: its last unit becomes "a".
    const Filling &full = cachedFilling(mark, filler);
    const qsizetype units = (g_step - k) / full.unitBytes;
    QByteArray input = markBytes(mark);
    input.append(QByteArrayView(full.bytes).first(units * full.unitBytes));
    QByteArray fillerText = full.text.first(units * full.textBytes);
    if (units > 0 && fillerText.endsWith('\r')) {
        fillerText.back() = 'a';
        input[input.size() - (mark == Mark::Utf16Le ? 2 : 1)] = 'a';
    }
    input.append(tail);

    // What it must give: the filler's text, then the tail's. The tail is decoded after the
    // same mark. Without a mark, the whole input is UTF-8 or the code page's, so the tail is
    // decoded after a byte that is as the filler is: "a" for ASCII (which also keeps the
    // tail's first bytes from being a mark), 0x80 (U+20AC, no UTF-8) for the growing one.
    QByteArray tailText;
    if (mark == Mark::None && filler == Filler::Growing)
        tailText = TextDecoder::decode(QByteArray("\x80").append(tail)).sliced(3);
    else if (mark == Mark::None)
        tailText = TextDecoder::decode(QByteArray("a").append(tail)).sliced(1);
    else
        tailText = TextDecoder::decode(markBytes(mark).append(tail));
    const QByteArray expected = fillerText + tailText;

    RecordingSink sink;
    TextDecoder::decode(input, sink);

    const char *failure = nullptr;
    if (sink.text != expected)
        failure = "the text across a step's end is not the two halves' texts";
    else if (sink.reserveCalls != 1 || sink.reserved != sink.text.size())
        failure = "the sink is not told the text's exact size once";
    if (!failure)
        return 0;

    std::fprintf(stderr, "\n==== step check failed: %s\n", failure);
    std::fprintf(stderr, "  step %lld, tail starts %lld bytes before its end, mark %d, filler %d\n",
                 static_cast<long long>(g_step), static_cast<long long>(k), int(mark),
                 int(filler));
    std::fprintf(stderr, "  reserved %lld, got %lld bytes in %d pieces, expected %lld\n",
                 static_cast<long long>(sink.reserved), static_cast<long long>(sink.text.size()),
                 sink.pieces, static_cast<long long>(expected.size()));
    dump("tail", tail);
    qsizetype at = 0;
    while (at < sink.text.size() && at < expected.size() && sink.text[at] == expected[at])
        ++at;
    std::fprintf(stderr, "  first difference at text byte %lld (filler text is %lld bytes)\n",
                 static_cast<long long>(at), static_cast<long long>(fillerText.size()));
    const qsizetype from = at > 32 ? at - 32 : 0;
    dump("got from there less 32", QByteArrayView(sink.text).sliced(from));
    dump("expected from there less 32", QByteArrayView(expected).sliced(from));
    std::fflush(stderr);
    std::abort();
}
