// libFuzzer target: FileNameOf, ExtensionOf, BaseNameOf and PartPath.
//
// The input is read as text: UTF-16 LE when it starts with FF FE (so names can hold lone
// surrogates), else UTF-8. Up to the first NUL is the source path, up to the second the
// output folder ("parts" when missing), and the rest the part number in decimal (1 when it
// is not a number). Every input is checked with all three naming schemes and a few extreme
// numbers as well as its own.

#include "core/split/partnames.h"

#include <QString>
#include <QStringView>

#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

void dump(const char *label, QStringView text)
{
    constexpr qsizetype Shown = 256;
    std::fprintf(stderr, "  %s (%lld code units):", label, static_cast<long long>(text.size()));
    for (qsizetype i = 0; i < text.size() && i < Shown; ++i)
        std::fprintf(stderr, " %04X", static_cast<unsigned>(text[i].unicode()));
    if (text.size() > Shown)
        std::fprintf(stderr, " ...");
    std::fprintf(stderr, "\n  %s as UTF-8: \"%s\"\n", label, text.toUtf8().constData());
}

struct Case
{
    QString path;
    QString folder;
    int number = 1;
};

[[noreturn]] void fail(const char *what, const Case &input, QStringView got = {})
{
    std::fprintf(stderr, "\n==== part name check failed: %s\n", what);
    dump("path", input.path);
    dump("folder", input.folder);
    std::fprintf(stderr, "  number: %d\n", input.number);
    dump("got", got);
    std::fflush(stderr);
    std::abort();
}

// Prefix and suffix by content alone: QString::startsWith and endsWith tell a null string
// from an empty one ("".endsWith(QString("")) is false when the first is null).
bool isPrefix(QStringView part, QStringView whole)
{
    return part.size() <= whole.size() && whole.first(part.size()) == part;
}

bool isSuffix(QStringView part, QStringView whole)
{
    return part.size() <= whole.size() && whole.last(part.size()) == part;
}

// A surrogate that is not half of a high-low pair.
bool unpairedAt(QStringView s, qsizetype i)
{
    const QChar c = s[i];
    if (c.isHighSurrogate())
        return i + 1 >= s.size() || !s[i + 1].isLowSurrogate();
    if (c.isLowSurrogate())
        return i == 0 || !s[i - 1].isHighSurrogate();
    return false;
}

qsizetype unpairedCount(QStringView s)
{
    qsizetype n = 0;
    for (qsizetype i = 0; i < s.size(); ++i)
        n += unpairedAt(s, i) ? 1 : 0;
    return n;
}

// Characters: a high-low surrogate pair counts once, anything else (a lone surrogate too)
// once per code unit.
qsizetype characterCount(QStringView s)
{
    qsizetype pairs = 0;
    for (qsizetype i = 0; i + 1 < s.size(); ++i) {
        if (s[i].isHighSurrogate() && s[i + 1].isLowSurrogate()) {
            ++pairs;
            ++i;
        }
    }
    return s.size() - pairs;
}

// piece is whole.mid(offset, piece.size()); it must not have cut a pair in two, which
// would leave it a lone surrogate that whole does not have at that place.
void checkCutsNoPair(const char *what, const Case &input, QStringView piece, QStringView whole,
                     qsizetype offset)
{
    for (qsizetype i = 0; i < piece.size(); ++i) {
        if (unpairedAt(piece, i) && !unpairedAt(whole, offset + i))
            fail(what, input, piece);
    }
}

Case caseOf(const uint8_t *data, size_t size)
{
    QString all;
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
        std::vector<char16_t> units;
        for (size_t i = 2; i + 1 < size; i += 2)
            units.push_back(char16_t(data[i] | data[i + 1] << 8));
        // Copied unit for unit: no conversion may drop a leading U+FEFF or mend a surrogate.
        all = QString(reinterpret_cast<const QChar *>(units.data()), qsizetype(units.size()));
    } else {
        all = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    }

    Case c;
    const qsizetype first = all.indexOf(QChar(0));
    c.path = first < 0 ? all : all.first(first);
    c.folder = QStringLiteral("parts");
    if (first >= 0) {
        const qsizetype second = all.indexOf(QChar(0), first + 1);
        c.folder = all.mid(first + 1, second < 0 ? -1 : second - first - 1);
        if (second >= 0) {
            bool ok = false;
            const int number = all.sliced(second + 1).toInt(&ok);
            if (ok)
                c.number = number;
        }
    }
    return c;
}

void checkNames(const Case &input)
{
    const QString &path = input.path;

    // The file name: the text after the last "/", or the whole path.
    const QString name = FileNameOf(path);
    if (name.contains(u'/'))
        fail("FileNameOf holds a /", input, name);
    if (!isSuffix(name, path))
        fail("FileNameOf is not the end of the path", input, name);
    if (name.size() != path.size() && path[path.size() - name.size() - 1] != u'/')
        fail("FileNameOf does not start right after a /", input, name);
    if (name.size() != path.size() && path.lastIndexOf(u'/') != path.size() - name.size() - 1)
        fail("FileNameOf does not start after the last /", input, name);
    checkCutsNoPair("FileNameOf cut a surrogate pair", input, name, path,
                    path.size() - name.size());

    // The extension: after the last dot of the name, or the whole name when it has no dot
    // but the one that opens it.
    const QString extension = ExtensionOf(path);
    if (!isSuffix(extension, name))
        fail("ExtensionOf is not a suffix of FileNameOf", input, extension);
    const qsizetype dotAt = name.size() - extension.size() - 1;
    if (extension.size() == name.size()) {
        if (name.lastIndexOf(u'.') >= 1)
            fail("ExtensionOf is the whole name though it has a dot past its start", input,
                 extension);
    } else {
        if (extension.contains(u'.'))
            fail("ExtensionOf holds a dot", input, extension);
        if (dotAt < 1 || name[dotAt] != u'.')
            fail("ExtensionOf does not follow a dot past the name's start", input, extension);
    }
    checkCutsNoPair("ExtensionOf cut a surrogate pair", input, extension, name,
                    name.size() - extension.size());

    // The base name: the file name less its last four characters; three or fewer stay.
    const QString base = BaseNameOf(path);
    if (!isPrefix(base, name))
        fail("BaseNameOf is not a prefix of FileNameOf", input, base);
    const qsizetype nameCharacters = characterCount(name);
    if (nameCharacters < 4) {
        if (base != name)
            fail("BaseNameOf of a name under four characters is not the whole name", input,
                 base);
    } else if (characterCount(base) != nameCharacters - 4) {
        std::fprintf(stderr, "name has %lld characters, base name %lld\n",
                     static_cast<long long>(nameCharacters),
                     static_cast<long long>(characterCount(base)));
        fail("BaseNameOf is not four characters shorter than FileNameOf", input, base);
    }
    checkCutsNoPair("BaseNameOf cut a surrogate pair", input, base, name, 0);

    // The part path, for every scheme.
    const QString head = input.folder + u'/';
    const QString tail = u'.' + extension;
    constexpr std::array<NamingScheme, 3> Schemes = {
        NamingScheme::OriginalNamePartIndex, NamingScheme::PartIndex, NamingScheme::Index};
    for (NamingScheme scheme : Schemes) {
        const QString part = PartPath(input.folder, scheme, input.number, path);
        if (!isPrefix(head, part))
            fail("PartPath does not start with the folder and /", input, part);
        if (!isSuffix(tail, part))
            fail("PartPath does not end with . and the extension", input, part);
        if (part.size() < head.size() + tail.size())
            fail("PartPath is shorter than folder, / and extension", input, part);

        QString pieces;
        if (scheme == NamingScheme::OriginalNamePartIndex)
            pieces = base;
        if (scheme != NamingScheme::Index)
            pieces += QStringLiteral("Part");
        pieces += QString::number(input.number);
        const QStringView middle =
            QStringView(part).sliced(head.size(), part.size() - head.size() - tail.size());
        if (middle != pieces) {
            dump("expected middle", pieces);
            fail("PartPath's part name is not the scheme's pieces", input, part);
        }

        // Lone surrogates in the result are those of the folder, base name and extension;
        // the pieces are joined with ASCII, so none is made or lost at a joint.
        const qsizetype expectedUnpaired = unpairedCount(input.folder)
            + (scheme == NamingScheme::OriginalNamePartIndex ? unpairedCount(base) : 0)
            + unpairedCount(extension);
        if (unpairedCount(part) != expectedUnpaired)
            fail("PartPath holds a lone surrogate its inputs did not", input, part);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Case input = caseOf(data, size);
    checkNames(input);
    for (int number : {0, -1, INT_MAX, INT_MIN}) {
        input.number = number;
        checkNames(input);
    }
    return 0;
}
