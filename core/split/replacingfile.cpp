#include "core/split/replacingfile.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray UnfinishedMark = QByteArrayLiteral(".lintrel-unfinished-");
constexpr int RandomLetters = 6;

QByteArray randomLetters()
{
    static constexpr char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray letters(RandomLetters, Qt::Uninitialized);
    for (char &letter : letters)
        letter = Letters[QRandomGenerator::global()->bounded(int(sizeof Letters - 1))];
    return letters;
}

// "." + the target's name + the mark, the name cut short (between characters) where the
// whole would be longer than a name may be: a part's name may be near that length already.
QByteArray temporaryStem(const QByteArray &name)
{
    qsizetype keep = std::min<qsizetype>(name.size(), NAME_MAX - 1 - UnfinishedMark.size() - RandomLetters);
    while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name.at(keep)) & 0xC0) == 0x80)
        --keep;
    return '.' + name.first(keep) + UnfinishedMark;
}

bool isStream(mode_t mode)
{
    return S_ISCHR(mode) || S_ISFIFO(mode);
}

} // namespace

ReplacingFile::ReplacingFile(const QString &path)
    : m_path(path)
{
}

ReplacingFile::~ReplacingFile()
{
    discard();
    if (m_folder >= 0)
        ::close(m_folder);
}

bool ReplacingFile::open()
{
    const qsizetype slash = m_path.lastIndexOf(u'/');
    const QString folder = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : m_path.first(slash);
    m_name = QFile::encodeName(m_path.sliced(slash + 1));
    // Every later step names the folder through this, so that the temporary file is renamed
    // within the folder it was made in, even if the folder moves meanwhile.
    m_folder = ::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (m_folder < 0)
        return fail(errno);
    struct stat entry;
    if (::fstatat(m_folder, m_name.constData(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? createTemporary(nullptr) : fail(errno);
    if (S_ISDIR(entry.st_mode))
        return fail(EISDIR);
    if (S_ISREG(entry.st_mode)) {
        // A file the user may not write stays refused as when it was written in place, though
        // the folder would let it be replaced.
        if (::faccessat(m_folder, m_name.constData(), W_OK, AT_EACCESS) != 0)
            return fail(errno);
        return createTemporary(&entry);
    }
    // A character device or a pipe, itself or at the end of a link, is a reader waiting for
    // the bytes (/dev/null, a pipe another program reads): nothing there can be replaced
    // whole, and no file is overwritten by writing into it. Anything else at the name, a
    // link to a file, a folder or nothing above all, is replaced and never followed: a link
    // planted in the folder must not lead the part onto a file elsewhere.
    struct stat target;
    if (::fstatat(m_folder, m_name.constData(), &target, 0) == 0 && isStream(target.st_mode))
        return openInPlace();
    return createTemporary(nullptr);
}

bool ReplacingFile::createTemporary(const struct stat *replaced)
{
    const QByteArray stem = temporaryStem(m_name);
    // Readable by the owner only until it has the permissions of the file it replaces; a new
    // file gets those a new file gets (0666 less the umask), as when parts were made in place.
    const mode_t mode = replaced ? 0600 : 0666;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        m_temporaryName = stem + randomLetters();
        fd = ::openat(m_folder, m_temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        const int error = errno;
        m_temporaryName.clear();
        return fail(error);
    }
    // A file system without permissions to keep (FAT) refuses; the part is no less the part.
    if (replaced)
        ::fchmod(fd, replaced->st_mode & 07777);
    // Unbuffered: the writes are large already, and a buffer would copy every byte once more.
    if (!m_file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

bool ReplacingFile::openInPlace()
{
    // Opening a pipe waits for its reader, as it always did. No O_TRUNC: should the name
    // have become a file meanwhile, it is left as it was and replaced instead.
    const int fd = ::openat(m_folder, m_name.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? createTemporary(nullptr) : fail(errno);
    struct stat opened;
    if (::fstat(fd, &opened) != 0 || !isStream(opened.st_mode)) {
        ::close(fd);
        return createTemporary(nullptr);
    }
    if (!m_file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

bool ReplacingFile::commit()
{
    if (m_temporaryName.isEmpty()) {
        m_file.close();
        return m_file.error() == QFileDevice::NoError;
    }
    // The rename alone keeps a killed program from leaving a part cut short: the kernel holds
    // every byte written, and the name changes in one step. A power cut is another matter:
    // the rename may reach the disk before the bytes do. ext4 guards a part that replaces a
    // file by itself (auto_da_alloc: it starts the bytes' write-out before it commits the
    // rename); for a new name, the kernel writes the bytes within half a minute. Closing that
    // window costs the disk's whole time on the run's path: waiting for the bytes (fdatasync)
    // took 1000 parts of 100 KB from 0.2 s to 2.7 s, and even starting their write-out
    // (sync_file_range) took 8 GB in 3 parts from about GNU split's 9 s to 12 to 21 s, for the
    // writing thread then waits for the disk's queue instead of writing the next bytes.
    m_file.close();
    if (m_file.error() != QFileDevice::NoError)
        return false;
    if (::renameat(m_folder, m_temporaryName.constData(), m_folder, m_name.constData()) != 0)
        return fail(errno);
    m_temporaryName.clear();
    return true;
}

void ReplacingFile::discard()
{
    m_file.close();
    if (!m_temporaryName.isEmpty()) {
        ::unlinkat(m_folder, m_temporaryName.constData(), 0);
        m_temporaryName.clear();
    }
}

QString ReplacingFile::errorString() const
{
    return m_error.isEmpty() ? m_file.errorString() : m_error;
}

bool ReplacingFile::fail(int error)
{
    m_error = qt_error_string(error);
    return false;
}
