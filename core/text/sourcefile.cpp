#include "core/text/sourcefile.h"

#include "core/shared/failure.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

SourceFile::SourceFile(const QString &path)
    : m_path(path)
{
    // Opening a pipe to read waits for a writer without O_NONBLOCK, and a folder opens
    // without complaint: only plain files go further.
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0)
        fail(FileFailure::Kind::CannotOpen, errno);
    struct stat info;
    if (::fstat(m_fd, &info) != 0)
        fail(FileFailure::Kind::CannotOpen, errno);
    if (S_ISDIR(info.st_mode))
        fail(FileFailure::Kind::CannotOpen, EISDIR);
    if (!S_ISREG(info.st_mode))
        throw Failure(FileFailure{FileFailure::Kind::CannotOpen, m_path, FileFailure::Cause::NotARegularFile, {}});
    m_opened = identityOf(info);
}

SourceFile::~SourceFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}


qsizetype SourceFile::readAt(qint64 offset, char *to, qsizetype max) const
{
    return readFully(max, [&](qsizetype done) {
        return ::pread(m_fd, to + done, size_t(max - done), off_t(offset + done));
    });
}

// Reads until `max` bytes or the file's end: a read may give fewer bytes than asked for, or
// none when a signal comes first.
template <typename ReadSome>
qsizetype SourceFile::readFully(qsizetype max, ReadSome readSome) const
{
    qsizetype done = 0;
    while (done < max) {
        const ssize_t n = readSome(done);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(FileFailure::Kind::CannotRead, errno);
        }
        done += n;
    }
    return done;
}


void SourceFile::adviseSequential()
{
    // Advice only: a system that ignores it reads the file all the same.
    ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

bool SourceFile::hasChanged() const
{
    // The open file shows a change of content; the path shows a file put in its place.
    struct stat open, named;
    if (::fstat(m_fd, &open) != 0 || ::stat(QFile::encodeName(m_path).constData(), &named) != 0)
        return true;
    return !(identityOf(open) == m_opened && identityOf(named) == m_opened);
}

SourceFile::Identity SourceFile::identityOf(const struct stat &info)
{
    return Identity{info.st_dev, info.st_ino, qint64(info.st_size), qint64(info.st_mtim.tv_sec),
                    qint64(info.st_mtim.tv_nsec)};
}

void SourceFile::fail(FileFailure::Kind kind, int error) const
{
    throw Failure(FileFailure{kind, m_path, FileFailure::Cause::System, qt_error_string(error)});
}
