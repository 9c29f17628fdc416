#pragma once

#include "core/shared/failure.h"

#include <QString>
#include <QtGlobal>

#include <sys/stat.h>

// A text file opened for reading as a load opens it: a folder, a pipe, a device, a missing or
// unreadable file is refused with the message the user sees. It remembers what the file was
// when opened, so that a reader can tell later whether another program changed or replaced
// it while it was read.
class SourceFile
{
public:
    // Throws Failure (CannotOpen).
    explicit SourceFile(const QString &path);
    ~SourceFile();
    SourceFile(const SourceFile &) = delete;
    SourceFile &operator=(const SourceFile &) = delete;

    const QString &path() const { return m_path; }
    // The size when opened: 0 for the system's own files under /proc too, which report none.
    qint64 size() const { return m_opened.size; }

    // Up to max bytes from offset, from any thread; fewer only at the end. Throws Failure
    // (CannotRead).
    qsizetype readAt(qint64 offset, char *to, qsizetype max) const;
    // Tells the system that the file is read once from start to end, so that it reads ahead.
    void adviseSequential();

    // True when the file now has another size or modification time than when it was opened,
    // or when its path no longer names the same file (replaced, moved away or removed).
    bool hasChanged() const;

private:
    struct Identity
    {
        dev_t device = 0;
        ino_t inode = 0;
        qint64 size = 0;
        qint64 modifiedSeconds = 0;
        qint64 modifiedNanoseconds = 0;
        bool operator==(const Identity &) const = default;
    };
    static Identity identityOf(const struct stat &info);
    [[noreturn]] void fail(FileFailure::Kind kind, int error) const;
    template <typename ReadSome>
    qsizetype readFully(qsizetype max, ReadSome readSome) const;

    QString m_path;
    int m_fd = -1;
    Identity m_opened;
};
