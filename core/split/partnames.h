#pragma once

#include <QString>

enum class NamingScheme {
    OriginalNamePartIndex, // "Original File Name + Part + Index"
    PartIndex,             // "Part + Index"
    Index,                 // "Index"
};

// The text after the last "/", or the whole path when it has none.
QString FileNameOf(const QString &path);

// The text after the last dot of the file name; the whole file name when it has no dot or
// its only dot opens it (".profile").
QString ExtensionOf(const QString &path);

// The file name less its last four characters, whatever its extension: "report.html" gives
// "report." and "README" gives "RE". Names of three characters or fewer stay whole.
QString BaseNameOf(const QString &path);

// folder + "/" + the scheme's pieces. The folder is taken as written: "/" is added even
// after a folder that already ends with one.
QString PartPath(const QString &folder, NamingScheme scheme, int number, const QString &source);

// The names of one run's parts.
struct PartNaming
{
    QString folder;
    NamingScheme scheme = NamingScheme::PartIndex;
    QString source;

    QString path(int number) const { return PartPath(folder, scheme, number, source); }
};
