#include "core/splitrun.h"

#include "core/partbuffer.h"
#include "core/partfile.h"
#include "core/partnames.h"
#include "core/splitwindow.h"

#include <QFile>
#include <QFileInfo>

#include <climits>
#include <cmath>

#include <sys/stat.h>

using namespace std::chrono_literals;

namespace {

const QString Placeholder = QStringLiteral("Select Output Folder");

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool statPath(const QString &path, struct stat &info)
{
    return ::stat(QFile::encodeName(path).constData(), &info) == 0;
}

} // namespace

bool SplitRun::inputsAccepted()
{
    const QString folder = m_window.folderText();
    QString message;
    if (m_window.sourcePath().isEmpty())
        message = QStringLiteral("File is not selected.");
    else if (m_window.lineCount() == 0)
        message = QStringLiteral("No text to splitt.");
    else if (folder.isEmpty() || folder == Placeholder)
        message = QStringLiteral("Output folder is not selected.");
    else if (!QFileInfo(folder).isDir())
        message = QStringLiteral("Selected folder does not exists.");
    if (message.isEmpty())
        return true;
    m_window.errorBox(message);
    return false;
}

// The box's value rounded to the nearest whole number; 0 stands for anything below 1.
int SplitRun::partCount()
{
    const double value = m_window.partCount();
    if (!(value >= 0.5))
        return 0;
    if (value >= double(INT_MAX))
        return INT_MAX;
    return int(std::lround(value));
}

bool SplitRun::wouldOverwriteSource(const PartNaming &naming, int parts)
{
    struct stat source;
    if (!statPath(naming.source, source))
        return false;
    for (int number = 1; number <= parts; ++number) {
        struct stat part;
        if (statPath(naming.path(number), part) && sameFile(part, source))
            return true;
    }
    return false;
}

void SplitRun::returnToIdle()
{
    m_window.setStopRequested(false);
    m_window.applyControlSet(ControlSet::Idle);
    m_window.setProgressPosition(0);
    m_window.setPercentText(QStringLiteral("%0"));
    m_window.setActivityText(QString());
}

void SplitRun::run()
{
    if (!inputsAccepted())
        return;
    const int parts = partCount();
    if (parts < 1) {
        m_window.errorBox(QStringLiteral("Number of chunks must be at least 1."));
        return;
    }
    // Read once: the controls that could change them are locked for the whole run, and the
    // paths checked here are the paths written.
    const PartNaming naming{m_window.folderText(), m_window.namingScheme(), m_window.sourcePath()};
    if (wouldOverwriteSource(naming, parts)) {
        m_window.errorBox(QStringLiteral("A part would overwrite the source file."));
        return;
    }

    const PartFile::Encoding encoding = PartFile::encodingFor(m_window.text());
    const int per = m_window.lineCount() / parts;
    PartBuffer &buffer = m_window.partBuffer();

    m_window.setProgressMaximum(parts);
    m_window.applyControlSet(ControlSet::Running);
    try {
        for (int i = 0; i < parts; ++i) {
            // Looked at before the event pass: a STOP handled there lets this part finish.
            if (m_window.stopRequested()) {
                m_window.informationBox(QStringLiteral("Stopped by user!"));
                returnToIdle();
                return;
            }
            m_window.processEvents();
            m_window.setActivityText(QStringLiteral("Splitting..."));
            m_window.setProgressPosition(i + 1);
            m_window.setPercentText(u'%' + QString::number(qint64(i + 1) * 100 / parts));

            // The last part takes the remainder, counted again in case the view changed.
            const int first = i * per;
            const int last = i < parts - 1 ? first + per - 1 : m_window.lineCount() - 1;
            if (last >= first)
                buffer.append(m_window.lines(first, last));

            const QString path = naming.path(i + 1);
            PartFile::write(path, PartFile::encode(buffer.bytes(), encoding));
            m_window.wait(100ms);
            if (const QFileInfo written(path); written.exists() && !written.isDir())
                buffer.clear();
            else
                buffer.keep();
        }
    } catch (...) {
        buffer.clear();
        returnToIdle();
        throw;
    }
    m_window.doneBox();
    returnToIdle();
}
