#pragma once

#include <QtGlobal>

class QString;

// Size in bytes of whatever entry the path names; 0 when there is none (or the path is empty).
qint64 FileSizeOf(const QString &path);
