#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

struct stat;

// A file that takes the place of the one at its path only once it is whole: until commit()
// the target is as it was, whatever ends the writing, the program killed included.
//
// A new name gets a file without a name (O_TMPFILE) that commit() links under it, so that a
// killed program leaves nothing behind. A file already at the name is replaced by a hidden
// file beside it, named ".NAME.lintrel-unfinished-XXXXXX", which commit() renames over it; so
// is every target on a file system that makes no file without a name. The hidden file is
// removed on every ending short of commit() but a kill, after which its name tells what it is.
//
// The name itself is replaced, never what it leads to: a symbolic link at the path gives way
// to the new file, and the file it pointed to is not touched. A name that leads to a
// character device or a pipe is the exception, written into where it is (see open()).
class ReplacingFile
{
public:
    explicit ReplacingFile(const QString &path);
    // Discards what commit() did not take.
    ~ReplacingFile();

    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    // Fails, with errorString() saying why, wherever writing the target itself would: a
    // missing folder, a folder at the path, a file the user may not write, a folder that
    // takes no new file.
    bool open();
    // As open(), for bytes written before the part may take its name: only where nothing is
    // at the name and a file without a name can be made; false, with nothing said, else.
    bool openAhead();
    // For a file opened ahead, once the part may take its name: whether it still can as
    // open() would have let it now, the path's folder being the one it was made in and
    // nothing being at the name. Else the caller discards it and writes the part anew.
    bool stillFits() const;
    // Writes all the bytes once open() has succeeded; false, errorString() saying why, when
    // they cannot all be written.
    bool write(const char *data, qsizetype size);
    // Puts the file in the target's place; on failure errorString() says why, and the
    // target is as it was.
    bool commit();
    void discard();
    QString errorString() const { return m_error; }

    // Whether new names get files without a name: false makes every file a hidden one, as
    // on a file system that has no such files. For tests, which cover both ways.
    static void useUnnamedFiles(bool use);

private:
    enum class Kind {
        None,
        Unnamed, // O_TMPFILE, for a name with nothing at it
        Hidden,  // .NAME.lintrel-unfinished-XXXXXX, renamed over the target
        InPlace, // the character device or pipe at the name
    };

    bool openFolder();
    bool fail(int error);
    bool createTemporary(const struct stat *replaced);
    bool createHidden(mode_t mode);
    bool openInPlace();
    // Gives the file without a name the name: false with errno set when it cannot.
    bool linkUnnamed(const QByteArray &name) const;
    bool commitUnnamed();
    bool renameHidden();
    void closeFile();

    const QString m_path;
    QByteArray m_folderPath;
    int m_folder = -1; // the target's folder, where the target and the temporary file are
    dev_t m_folderDevice = 0;
    ino_t m_folderNode = 0;
    QByteArray m_name; // the target's, in m_folder
    int m_file = -1;
    Kind m_kind = Kind::None;
    QByteArray m_hiddenName; // empty when none is left to remove or rename
    QString m_error;
};
