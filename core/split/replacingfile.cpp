#include "core/split/replacingfile.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>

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

// A file without a name is linked under one through its /proc entry: linking it by its
// descriptor alone (AT_EMPTY_PATH) needs a privilege users lack. Without /proc mounted, no
// such file is made.
bool canLinkUnnamed()
{
    static const bool procFds = ::access("/proc/self/fd", X_OK) == 0;
    return procFds;
}

std::atomic<bool> unnamedFiles = true;

// What O_TMPFILE gives on a file system that makes no file without a name, or a kernel that
// does not know the flag (it holds O_DIRECTORY).
bool hasNoUnnamedFiles(int error)
{
    return error == EOPNOTSUPP || error == EISDIR || error == ENOTDIR || error == EINVAL;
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

void ReplacingFile::useUnnamedFiles(bool use)
{
    unnamedFiles.store(use, std::memory_order_relaxed);
}

bool ReplacingFile::openFolder()
{
    const qsizetype slash = m_path.lastIndexOf(u'/');
    const QString folder = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : m_path.first(slash);
    m_folderPath = QFile::encodeName(folder);
    m_name = QFile::encodeName(m_path.sliced(slash + 1));
    // Every later step names the folder through this, so that the temporary file is renamed
    // within the folder it was made in, even if the folder moves meanwhile. Opened for each
    // file, not once for a run: a folder moved away between two parts takes no more parts.
    m_folder = ::open(m_folderPath.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return m_folder >= 0 || fail(errno);
}

bool ReplacingFile::open()
{
    if (!openFolder())
        return false;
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
    return createTemporary(&entry);
}

bool ReplacingFile::openAhead()
{
    if (!unnamedFiles.load(std::memory_order_relaxed) || !canLinkUnnamed() || !openFolder())
        return false;
    struct stat entry;
    if (::fstatat(m_folder, m_name.constData(), &entry, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT
        || ::fstat(m_folder, &entry) != 0)
        return false;
    m_folderDevice = entry.st_dev;
    m_folderNode = entry.st_ino;
    m_file = ::openat(m_folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (m_file < 0)
        return false;
    m_kind = Kind::Unnamed;
    return true;
}

bool ReplacingFile::stillFits() const
{
    struct stat folder, entry;
    return m_kind == Kind::Unnamed && ::stat(m_folderPath.constData(), &folder) == 0
        && folder.st_dev == m_folderDevice && folder.st_ino == m_folderNode
        && ::fstatat(m_folder, m_name.constData(), &entry, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

bool ReplacingFile::createTemporary(const struct stat *replaced)
{
    // Nothing at the name: a file without a name costs no name of its own, no rename and no
    // leftover, and linking it is the one step that names it. 1000 files of 100 KB on ext4,
    // the median of 7: 49 us each against 59 us for a hidden file renamed (creating each in
    // place, as GNU split does, takes 42 us).
    if (!replaced && unnamedFiles.load(std::memory_order_relaxed) && canLinkUnnamed()) {
        m_file = ::openat(m_folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (m_file >= 0) {
            m_kind = Kind::Unnamed;
            return true;
        }
        if (!hasNoUnnamedFiles(errno))
            return fail(errno);
    }
    // Readable by the owner only until it has the permissions of the file it replaces; a new
    // file gets those a new file gets (0666 less the umask), as when parts were made in place.
    const bool keepsMode = replaced && S_ISREG(replaced->st_mode);
    if (!createHidden(keepsMode ? 0600 : 0666))
        return false;
    // A file system without permissions to keep (FAT) refuses; the part is no less the part.
    if (keepsMode)
        ::fchmod(m_file, replaced->st_mode & 07777);
    return true;
}

bool ReplacingFile::createHidden(mode_t mode)
{
    const QByteArray stem = temporaryStem(m_name);
    for (int attempt = 0; m_file < 0 && attempt < 100; ++attempt) {
        m_hiddenName = stem + randomLetters();
        m_file = ::openat(m_folder, m_hiddenName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (m_file < 0 && errno != EEXIST)
            break;
    }
    if (m_file < 0) {
        const int error = errno;
        m_hiddenName.clear();
        return fail(error);
    }
    m_kind = Kind::Hidden;
    return true;
}

bool ReplacingFile::openInPlace()
{
    // Opening a pipe waits for its reader, as it always did. No O_TRUNC: should the name
    // have become a file meanwhile, it is left as it was and replaced instead.
    m_file = ::openat(m_folder, m_name.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (m_file < 0)
        return errno == ENOENT ? createTemporary(nullptr) : fail(errno);
    struct stat opened;
    if (::fstat(m_file, &opened) != 0 || !isStream(opened.st_mode)) {
        closeFile();
        return createTemporary(nullptr);
    }
    m_kind = Kind::InPlace;
    return true;
}

// A write cut short (a disk full midway) is tried again for the rest: that one fails at once
// and tells why, which the short one does not.
bool ReplacingFile::write(const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t written = ::write(m_file, data, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return fail(written < 0 ? errno : ENOSPC);
        data += written;
        size -= written;
    }
    return true;
}

bool ReplacingFile::commit()
{
    // The rename or the link alone keeps a killed program from leaving a part cut short: the
    // kernel holds every byte written, and the name changes in one step. A power cut is
    // another matter: the name may reach the disk before the bytes do. ext4 guards a part that
    // replaces a file by itself (auto_da_alloc: it starts the bytes' write-out before it
    // commits the rename); for a new name, the kernel writes the bytes within half a minute.
    // Closing that window costs the disk's whole time on the run's path: waiting for the bytes
    // (fdatasync) took 1000 parts of 100 KB from 0.2 s to 2.7 s, and even starting their
    // write-out (sync_file_range) took 8 GB in 3 parts from about GNU split's 9 s to 12 to
    // 21 s, for the writing thread then waits for the disk's queue instead of writing the
    // next bytes.
    switch (m_kind) {
    case Kind::None:
        return false;
    case Kind::InPlace: {
        const int file = m_file;
        m_file = -1;
        m_kind = Kind::None;
        return ::close(file) == 0 || fail(errno);
    }
    case Kind::Unnamed:
        return commitUnnamed();
    case Kind::Hidden:
        break;
    }
    // Closed first: a file system that reports a failed write only then (NFS) has a file of
    // each kind but the unnamed one.
    const int file = m_file;
    m_file = -1;
    if (::close(file) != 0)
        return fail(errno);
    return renameHidden();
}

bool ReplacingFile::commitUnnamed()
{
    if (!linkUnnamed(m_name)) {
        if (errno != EEXIST)
            return fail(errno);
        // A file came to the name since open(): it is replaced, as a rename replaces it, and a
        // rename needs a name to rename from.
        const QByteArray stem = temporaryStem(m_name);
        bool linked = false;
        for (int attempt = 0; !linked && attempt < 100; ++attempt) {
            m_hiddenName = stem + randomLetters();
            linked = linkUnnamed(m_hiddenName);
            if (!linked && errno != EEXIST)
                break;
        }
        if (!linked) {
            const int error = errno;
            m_hiddenName.clear();
            return fail(error);
        }
        if (!renameHidden())
            return false;
    }
    closeFile();
    return true;
}

bool ReplacingFile::linkUnnamed(const QByteArray &name) const
{
    char descriptor[32];
    std::snprintf(descriptor, sizeof descriptor, "/proc/self/fd/%d", m_file);
    return ::linkat(AT_FDCWD, descriptor, m_folder, name.constData(), AT_SYMLINK_FOLLOW) == 0;
}

bool ReplacingFile::renameHidden()
{
    if (::renameat(m_folder, m_hiddenName.constData(), m_folder, m_name.constData()) != 0) {
        const int error = errno;
        discard();
        return fail(error);
    }
    m_hiddenName.clear();
    m_kind = Kind::None;
    return true;
}

void ReplacingFile::closeFile()
{
    if (m_file >= 0)
        ::close(m_file);
    m_file = -1;
    m_kind = Kind::None;
}

void ReplacingFile::discard()
{
    closeFile();
    if (!m_hiddenName.isEmpty()) {
        ::unlinkat(m_folder, m_hiddenName.constData(), 0);
        m_hiddenName.clear();
    }
}

bool ReplacingFile::fail(int error)
{
    m_error = qt_error_string(error);
    return false;
}
