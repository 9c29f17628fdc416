#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

struct stat;

// A file that takes the place of the one at its path only once it is whole. Its bytes go to
// a hidden file beside the target, named ".NAME.lintrel-unfinished-XXXXXX", which commit()
// renames over the target: until then the target is as it was, whatever ends the writing,
// the program killed included. The hidden file is removed on every ending short of commit()
// but a kill, after which its name tells what it is.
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
    // Written with the usual calls once open() has succeeded.
    QFile &file() { return m_file; }
    // Puts the file in the target's place; on failure errorString() says why, and the
    // target is as it was.
    bool commit();
    void discard();
    QString errorString() const;

private:
    bool fail(int error);
    bool createTemporary(const struct stat *replaced);
    bool openInPlace();

    const QString m_path;
    int m_folder = -1; // the target's folder, where the target and the temporary file are
    QByteArray m_name; // the target's, in m_folder
    QByteArray m_temporaryName; // empty when none is left to remove or rename
    QFile m_file;
    QString m_error;
};
