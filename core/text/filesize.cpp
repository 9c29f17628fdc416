/*
 * Looks a path's size up through QFileInfo.
 */
#include "core/text/filesize.h"

#include <QFileInfo>

qint64 FileSizeOf(const QString &path)
{
    if (path.isEmpty())
        return 0;
    const QFileInfo info(path);
    // A dangling symbolic link gives 0 too.
    return info.exists() ? info.size() : 0;
}
