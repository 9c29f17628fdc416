#include "core/split/overwritecheck.h"

#include "core/split/partnames.h"

#include <QFile>

#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Up to here a look-up per part is quick; beyond, the folder's entries are fewer to look
// at than the parts (a text of millions of lines may be cut into millions of parts).
constexpr int ManyParts = 4096;

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool statPath(const QString &path, struct stat &info)
{
    return ::stat(QFile::encodeName(path).constData(), &info) == 0;
}

// Whether a name of the folder is that of part k for one of the runs of digits k in it.
bool isPartName(const PartNaming &naming, int parts, const QString &name)
{
    const auto isDigit = [&name](qsizetype at) { return name.at(at) >= u'0' && name.at(at) <= u'9'; };
    for (qsizetype at = 0; at < name.size();) {
        if (!isDigit(at)) {
            ++at;
            continue;
        }
        qsizetype end = at;
        while (end < name.size() && isDigit(end))
            ++end;
        bool ok = false;
        const int number = name.sliced(at, end - at).toInt(&ok);
        if (ok && number >= 1 && number <= parts && FileNameOf(naming.path(number)) == name)
            return true;
        at = end;
    }
    return false;
}

// Looks through the folder's entries for the source under a part's name; nothing when the
// folder cannot be listed.
std::optional<bool> sourceAmongEntries(const PartNaming &naming, int parts, const struct stat &source)
{
    DIR *folder = ::opendir(QFile::encodeName(naming.folder).constData());
    if (!folder)
        return std::nullopt;
    bool found = false;
    while (const dirent *entry = ::readdir(folder)) {
        struct stat info;
        if (::fstatat(::dirfd(folder), entry->d_name, &info, 0) == 0 && sameFile(info, source)
            && isPartName(naming, parts, QFile::decodeName(entry->d_name))) {
            found = true;
            break;
        }
    }
    ::closedir(folder);
    return found;
}

} // namespace

bool wouldOverwriteSource(const PartNaming &naming, int parts)
{
    struct stat source;
    if (!statPath(naming.source, source))
        return false;
    if (parts > ManyParts) {
        if (const std::optional<bool> found = sourceAmongEntries(naming, parts, source))
            return *found;
    }
    for (int number = 1; number <= parts; ++number) {
        struct stat part;
        if (statPath(naming.path(number), part) && sameFile(part, source))
            return true;
    }
    return false;
}
