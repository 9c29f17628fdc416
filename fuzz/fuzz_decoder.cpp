// libFuzzer target: TextDecoder::decode, TextDecoder::lineCountOf and the way back through
// PartFile::encodingFor / PartFile::encode.
//
// Every input is a file's bytes. The checks below must hold for all of them; the first that
// does not prints what it expected and what it got, and aborts, so libFuzzer keeps the input.

#include "dumpbytes.h"
#include "core/partfile.h"
#include "core/textdecoder.h"
#include "core/textsink.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>

namespace {

constexpr char32_t Replacement = 0xFFFD;

void dump(const char *label, QByteArrayView bytes)
{
    dumpBytes(label, bytes, 512);
}

struct Shown
{
    const char *label;
    QByteArrayView bytes;
};

[[noreturn]] void fail(const char *what, QByteArrayView input, std::initializer_list<Shown> more = {})
{
    std::fprintf(stderr, "\n==== decoder check failed: %s\n", what);
    dump("input", input);
    for (const Shown &shown : more)
        dump(shown.label, shown.bytes);
    std::fflush(stderr);
    std::abort();
}

// ---------------------------------------------------------------------------------------
// A reference decoder written apart from core/transcode.h: whole code point sequences first,
// then the line breaks, then UTF-8.

// Windows-1252, 0x80 to 0x9F; the five bytes the code page leaves undefined keep the C1
// control of the same value. The rest is Latin-1.
constexpr std::array<char32_t, 32> CodePageHigh = {
    U'\u20AC', 0x81,      U'\u201A', U'\u0192', U'\u201E', U'\u2026', U'\u2020', U'\u2021',
    U'\u02C6', U'\u2030', U'\u0160', U'\u2039', U'\u0152', 0x8D,      U'\u017D', 0x8F,
    0x90,      U'\u2018', U'\u2019', U'\u201C', U'\u201D', U'\u2022', U'\u2013', U'\u2014',
    U'\u02DC', U'\u2122', U'\u0161', U'\u203A', U'\u0153', 0x9D,      U'\u017E', U'\u0178',
};

char32_t codePageCharacter(unsigned char byte)
{
    return byte >= 0x80 && byte < 0xA0 ? CodePageHigh[byte - 0x80] : char32_t(byte);
}

bool fitsCodePage(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return true;
    for (char32_t h : CodePageHigh) {
        if (h == c)
            return true;
    }
    return false;
}

// UTF-8 with one U+FFFD per maximal subpart of an ill-formed sequence (Unicode 3.9, table
// 3-7 for the ranges of the second byte).
std::u32string referenceUtf8(const unsigned char *p, size_t n)
{
    std::u32string out;
    size_t i = 0;
    while (i < n) {
        const unsigned lead = p[i];
        if (lead < 0x80) {
            out += char32_t(lead);
            ++i;
            continue;
        }
        size_t length;
        unsigned secondLow = 0x80, secondHigh = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead == 0xE0) {
            length = 3;
            secondLow = 0xA0;
        } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
            length = 3;
        } else if (lead == 0xED) {
            length = 3;
            secondHigh = 0x9F;
        } else if (lead == 0xF0) {
            length = 4;
            secondLow = 0x90;
        } else if (lead >= 0xF1 && lead <= 0xF3) {
            length = 4;
        } else if (lead == 0xF4) {
            length = 4;
            secondHigh = 0x8F;
        } else {
            out += Replacement;
            ++i;
            continue;
        }
        // How many bytes from i on form a well-formed start.
        size_t good = 1;
        while (good < length && i + good < n) {
            const unsigned b = p[i + good];
            const unsigned low = good == 1 ? secondLow : 0x80;
            const unsigned high = good == 1 ? secondHigh : 0xBF;
            if (b < low || b > high)
                break;
            ++good;
        }
        if (good < length) {
            out += Replacement;
        } else {
            const unsigned leadBits = length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07;
            char32_t c = lead & leadBits;
            for (size_t k = 1; k < length; ++k)
                c = (c << 6) | (p[i + k] & 0x3F);
            out += c;
        }
        i += good;
    }
    return out;
}

std::u32string referenceUtf16(const unsigned char *p, size_t n, bool bigEndian)
{
    auto unitAt = [&](size_t i) -> char32_t {
        return bigEndian ? char32_t(p[i]) << 8 | p[i + 1] : char32_t(p[i + 1]) << 8 | p[i];
    };
    std::u32string out;
    const size_t units = n / 2;
    for (size_t u = 0; u < units; ++u) {
        const char32_t unit = unitAt(2 * u);
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        if (high && u + 1 < units) {
            const char32_t next = unitAt(2 * (u + 1));
            if (next >= 0xDC00 && next <= 0xDFFF) {
                out += 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
                ++u;
                continue;
            }
        }
        out += high || low ? Replacement : unit;
    }
    if (n % 2 != 0)
        out += Replacement;
    return out;
}

QByteArray toUtf8(const std::u32string &text);

// Bytes without a mark are UTF-8 when they are well-formed UTF-8: when reading them as UTF-8
// and writing that again gives the same bytes.
bool isWellFormedUtf8(const unsigned char *p, size_t n)
{
    return toUtf8(referenceUtf8(p, n)) == QByteArrayView(p, qsizetype(n));
}

std::u32string referenceCodePoints(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const size_t n = size_t(bytes.size());
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        return referenceUtf8(p + 3, n - 3);
    if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE)
        return referenceUtf16(p + 2, n - 2, false);
    if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF)
        return referenceUtf16(p + 2, n - 2, true);
    if (isWellFormedUtf8(p, n))
        return referenceUtf8(p, n);
    std::u32string out;
    for (size_t i = 0; i < n; ++i)
        out += codePageCharacter(p[i]);
    return out;
}

// CR, LF and CR LF each become one CR LF; LF CR is two breaks.
std::u32string withCrLfBreaks(const std::u32string &text)
{
    std::u32string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == U'\r') {
            out += U"\r\n";
            if (i + 1 < text.size() && text[i + 1] == U'\n')
                ++i;
        } else if (text[i] == U'\n') {
            out += U"\r\n";
        } else {
            out += text[i];
        }
    }
    return out;
}

// Plain UTF-8 encoding (Qt's own conversions treat a leading U+FEFF as a mark and drop it).
QByteArray toUtf8(const std::u32string &text)
{
    QByteArray out;
    out.reserve(qsizetype(text.size()) * 4);
    for (char32_t c : text) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | c >> 6);
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | c >> 12);
            out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | c >> 18);
            out += char(0x80 | (c >> 12 & 0x3F));
            out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF, nothing cut short.
bool isStrictUtf8(QByteArrayView text)
{
    return toUtf8(referenceUtf8(reinterpret_cast<const unsigned char *>(text.data()),
                                size_t(text.size())))
        == text;
}

// What a part holds for these lines: PartFile::encode ends the last line with a break when
// it has none (partfile.h: "every line break made CR LF, the last line ended by one too").
QByteArray withLastBreak(QByteArrayView lines)
{
    QByteArray ended = lines.toByteArray();
    if (!lines.isEmpty() && !lines.endsWith('\n') && !lines.endsWith('\r'))
        ended += "\r\n";
    return ended;
}

bool hasMark(QByteArrayView bytes)
{
    return bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE")
        || bytes.startsWith("\xFE\xFF");
}

// Keeps what the decoder tells a sink, in order.
class RecordingSink : public TextSink
{
public:
    void reserve(qsizetype bytes) override
    {
        ++reserveCalls;
        if (!text.isEmpty() || appendCalls > 0)
            reservedAfterAppend = true;
        reserved = bytes;
    }
    void append(QByteArrayView utf8) override
    {
        ++appendCalls;
        text.append(utf8);
    }
    void notePartEncoding(PartFile::Encoding encoding) override
    {
        ++partEncodingCalls;
        toldAfterReserve = toldAfterReserve || reserveCalls > 0;
        partEncoding = encoding;
    }

    QByteArray text;
    int partEncodingCalls = 0;
    bool toldAfterReserve = false;
    std::optional<PartFile::Encoding> partEncoding;
    qsizetype reserved = -1;
    int reserveCalls = 0;
    int appendCalls = 0;
    bool reservedAfterAppend = false;
};

void checkDecoded(QByteArrayView input)
{
    const QByteArray text = TextDecoder::decode(input);

    // The sink is told the exact size first, then given the same text.
    RecordingSink sink;
    TextDecoder::decode(input, sink);
    if (sink.reserveCalls != 1 || sink.reservedAfterAppend)
        fail("the sink is not told the size exactly once, before the text", input);
    if (sink.reserved != sink.text.size()) {
        std::fprintf(stderr, "reserved %lld bytes, appended %lld\n",
                     static_cast<long long>(sink.reserved),
                     static_cast<long long>(sink.text.size()));
        fail("the size the sink is told is not the size of the text", input,
             {{"decoded", sink.text}});
    }
    if (sink.text != text)
        fail("decoding into a sink gives another text than decode()", input,
             {{"sink", sink.text}, {"decode()", text}});

    // A file without a mark is written as it was read, and the sink is told so, once, first.
    const bool unmarkedUtf8 = !hasMark(input)
        && isWellFormedUtf8(reinterpret_cast<const unsigned char *>(input.data()), size_t(input.size()));
    std::optional<PartFile::Encoding> told;
    if (!hasMark(input))
        told = unmarkedUtf8 ? PartFile::Encoding::Utf8 : PartFile::Encoding::Windows1252;
    if (sink.partEncoding != told || sink.partEncodingCalls > 1 || sink.toldAfterReserve)
        fail("the sink is not told the parts' encoding as the file was read", input);

    // The view's text is UTF-8, whatever came in.
    if (!isStrictUtf8(text))
        fail("decoded text is not well-formed UTF-8", input, {{"decoded", text}});
    if (!QByteArrayView(text).isValidUtf8())
        fail("decoded text is not UTF-8 by Qt's check", input, {{"decoded", text}});

    // Every line break is CR LF.
    qsizetype crLfs = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            if (i + 1 >= text.size() || text[i + 1] != '\n')
                fail("decoded text holds a CR not followed by LF", input, {{"decoded", text}});
            ++crLfs;
        } else if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
            fail("decoded text holds an LF not preceded by CR", input, {{"decoded", text}});
        }
    }

    // Lines: one per CR LF, and one more for text after the last break.
    const qsizetype expectedLines = crLfs + (!text.isEmpty() && !text.endsWith("\r\n") ? 1 : 0);
    if (TextDecoder::lineCountOf(text) != expectedLines) {
        std::fprintf(stderr, "lineCountOf gave %lld, expected %lld\n",
                     static_cast<long long>(TextDecoder::lineCountOf(text)),
                     static_cast<long long>(expectedLines));
        fail("lineCountOf disagrees with the CR LF count", input, {{"decoded", text}});
    }

    // The same text as the reference decoder.
    const std::u32string codePoints = withCrLfBreaks(referenceCodePoints(input));
    const QByteArray expected = toUtf8(codePoints);
    if (text != expected)
        fail("decoded text differs from the reference decoder", input,
             {{"decoded", text}, {"expected", expected}});

    // Without a mark the bytes are UTF-8 or the code page, and with no line break to
    // normalise they come back byte for byte (and the break that ends the last line), as
    // parts in the encoding they were read in.
    if (unmarkedUtf8 && !input.contains('\r') && !input.contains('\n')) {
        const QByteArray back = PartFile::encode(text, PartFile::Encoding::Utf8);
        if (back != withLastBreak(input))
            fail("UTF-8 text without breaks does not come back byte for byte", input,
                 {{"decoded", text}, {"encoded", back}});
    }
    if (!hasMark(input) && !unmarkedUtf8 && !input.contains('\r') && !input.contains('\n')) {
        if (codePoints.size() != size_t(input.size()))
            fail("code page text does not hold one character per byte", input, {{"decoded", text}});
        if (PartFile::encodingFor(text) != PartFile::Encoding::Windows1252)
            fail("code page text without breaks is not given the code page", input,
                 {{"decoded", text}});
        const QByteArray back = PartFile::encode(text, PartFile::Encoding::Windows1252);
        if (back != withLastBreak(input))
            fail("code page text without breaks does not come back byte for byte", input,
                 {{"decoded", text}, {"encoded", back}});
    }

    // A character the code page lacks means UTF-8. Text that fits is given the code page,
    // unless the code page bytes of the text or of one of its lines would begin like a mark
    // (and so be read back in another encoding).
    bool allFit = true;
    for (char32_t c : codePoints)
        allFit = allFit && fitsCodePage(c);
    const PartFile::Encoding encoding = PartFile::encodingFor(text);
    if (!allFit && encoding != PartFile::Encoding::Utf8WithMark)
        fail("text with a character outside the code page is given the code page", input,
             {{"decoded", text}});
    if (allFit && encoding != PartFile::Encoding::Windows1252) {
        bool lineLooksLikeMark = false;
        for (qsizetype at = 0; at < text.size() && !lineLooksLikeMark;) {
            const qsizetype end = text.indexOf("\r\n", at);
            const qsizetype next = end < 0 ? text.size() : end + 2;
            lineLooksLikeMark = hasMark(PartFile::encode(QByteArrayView(text).sliced(at, next - at),
                                                         PartFile::Encoding::Windows1252));
            at = next;
        }
        if (!lineLooksLikeMark)
            fail("text that fits the code page is given UTF-8", input, {{"decoded", text}});
    }

    // Encoding the view's text changes nothing but the form: UTF-8 gains only its mark, the
    // code page takes one byte per character.
    const QByteArray ended = withLastBreak(text);
    const QByteArray asUtf8 = PartFile::encode(text, PartFile::Encoding::Utf8WithMark);
    if (asUtf8 != QByteArray("\xEF\xBB\xBF") + ended)
        fail("UTF-8 part bytes are not the mark and the text", input,
             {{"decoded", text}, {"encoded", asUtf8}});
    const QByteArray written = PartFile::encode(text, encoding);
    if (encoding == PartFile::Encoding::Windows1252
        && written.size() != qsizetype(codePoints.size()) + (ended.size() - text.size()))
        fail("code page part bytes are not one per character", input,
             {{"decoded", text}, {"encoded", written}});

    // Round trip: the part file, read again, gives back the text; nothing is lost.
    // Except where code page bytes begin like a byte-order mark, or happen to be well-formed
    // UTF-8: a code page part holds the source's characters byte for byte, on purpose, and
    // reading it back goes by the mark, or takes the bytes for UTF-8.
    const bool codePagePart = encoding == PartFile::Encoding::Windows1252;
    const auto readsOtherwise = [codePagePart](QByteArrayView part) {
        return codePagePart
            && (hasMark(part)
                || isWellFormedUtf8(reinterpret_cast<const unsigned char *>(part.data()), size_t(part.size())));
    };
    const QByteArray reread = TextDecoder::decode(written);
    if (reread != ended && !readsOtherwise(written))
        fail("text written with the chosen encoding does not read back the same", input,
             {{"decoded", text}, {"encoded", written}, {"read back", reread}});

    // Text read as UTF-8 is written so and reads back the same, but for a U+FEFF at its start,
    // which the part's first bytes then take for a mark.
    if (unmarkedUtf8) {
        const QByteArray asRead = PartFile::encode(text, PartFile::Encoding::Utf8);
        if (TextDecoder::decode(asRead) != ended && !hasMark(asRead))
            fail("text read as UTF-8 and written so does not read back the same", input,
                 {{"decoded", text}, {"encoded", asRead}});
    }

    // A part starts at any line. Each line on its own, written with the encoding chosen for
    // the whole text, must read back the same, or the part that starts with it would not.
    // Past a mark both encodings read without state between characters, so only the first
    // bytes can make a line read back otherwise than it did within the whole text: a UTF-8
    // part always starts with its mark, and a code page part can only be taken for another
    // encoding when its first byte is EF, FF or FE (how every mark starts). Just those
    // lines, and the one after the first, are decoded on their own, as every decode() call
    // costs a millisecond or more under the sanitizers.
    qsizetype start = 0;
    int line = 0;
    while (start < text.size()) {
        const qsizetype end = text.indexOf("\r\n", start);
        const qsizetype next = end < 0 ? text.size() : end + 2;
        const QByteArrayView lineText = QByteArrayView(text).sliced(start, next - start);
        start = next;
        const QByteArray lineBytes = PartFile::encode(lineText, encoding);
        const auto first = static_cast<unsigned char>(lineBytes.isEmpty() ? 0 : lineBytes[0]);
        const bool startsLikeMark = encoding == PartFile::Encoding::Windows1252
            && (first == 0xEF || first == 0xFF || first == 0xFE);
        if (line++ != 1 && !startsLikeMark)
            continue;
        const QByteArray lineBack = TextDecoder::decode(lineBytes);
        if (lineBack != withLastBreak(lineText) && !readsOtherwise(lineBytes))
            fail("a part starting at this line does not read back the same", input,
                 {{"line", lineText}, {"encoded", lineBytes}, {"read back", lineBack}});
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    checkDecoded(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
