/*
 * Builds part paths by string work alone, without touching the disk: PartPath() joins pieces cut
 * from the source's path, which the other helpers first reduce to its file name.
 */
#include "core/split/partnames.h"

QString FileNameOf(const QString &path)
{
    return path.sliced(path.lastIndexOf(u'/') + 1);
}

QString ExtensionOf(const QString &path)
{
    const QString name = FileNameOf(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot >= 1 ? name.sliced(dot + 1) : name;
}

QString BaseNameOf(const QString &path)
{
    const QString name = FileNameOf(path);
    // Four characters, not code units: a character beyond the BMP is never cut in half.
    qsizetype cut = name.size();
    for (int characters = 0; characters < 4; ++characters) {
        // Tested before each step, so "abc" stays whole, while a name of exactly four characters
        // ends the loop at 0 and gives an empty string.
        if (cut == 0)
            return name;
        --cut;
        if (cut > 0 && name.at(cut).isLowSurrogate() && name.at(cut - 1).isHighSurrogate())
            --cut;
    }
    return name.first(cut);
}

QString PartPath(const QString &folder, NamingScheme scheme, int number, const QString &source)
{
    QString name;
    if (scheme == NamingScheme::OriginalNamePartIndex)
        name = BaseNameOf(source);
    if (scheme != NamingScheme::Index)
        name += QLatin1String("Part");
    // With OriginalNamePartIndex, part 2 of "report.html" is "report.Part2.html", and of "README"
    // it is "REPart2.README".
    return folder + u'/' + name + QString::number(number) + u'.' + ExtensionOf(source);
}
