#include "ui/window/textfiledialog.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeDatabase>

namespace {

const QString DefaultSuffix = QStringLiteral("txt");

} // namespace

TextFileDialog::TextFileDialog(QWidget *parent)
    : QFileDialog(parent, QStringLiteral("Open Text Files"))
{
    setObjectName(QStringLiteral("openDialog"));
    setFileMode(QFileDialog::ExistingFile);
    // Hundreds of patterns would make the filter list as wide as the screen: its name says it.
    setOption(QFileDialog::HideNameFilterDetails);
    setNameFilters({textFilesFilter(), allFilesFilter()});
    setDefaultSuffix(DefaultSuffix);
}

// The database is read once: it is the same for as long as the program runs.
QString TextFileDialog::textFilesFilter()
{
    static const QString filter = [] {
        QStringList patterns;
        for (const QMimeType &type : QMimeDatabase().allMimeTypes()) {
            if (type.inherits(QStringLiteral("text/plain")))
                patterns += type.globPatterns();
        }
        // *.txt is text/plain's own; a database without it would still find the plainest texts.
        patterns << QStringLiteral("*.txt");
        patterns.removeDuplicates();
        patterns.sort();
        return QStringLiteral("Text Files (%1)").arg(patterns.join(u' '));
    }();
    return filter;
}

QString TextFileDialog::allFilesFilter()
{
    return QStringLiteral("All Files (*)");
}

QString TextFileDialog::chosenFilter() const
{
    const QString shown = selectedNameFilter();
    for (const QString &filter : nameFilters()) {
        if (filter == shown || filter.startsWith(shown + QLatin1String(" (")))
            return filter;
    }
    return shown;
}

// Qt adds the suffix to every typed name without a dot, even one that names a file or a
// folder as it is: ChangeLog, /etc/services or a folder's name would be looked for as
// ChangeLog.txt, and the folder not entered.
void TextFileDialog::accept()
{
    const auto *name = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    const QString typed = name ? name->text() : QString();
    if (typed.isEmpty() || !QFileInfo(directory(), typed).exists())
        return QFileDialog::accept();
    // Left off once accepted: selectedFiles() adds it too.
    setDefaultSuffix(QString());
    QFileDialog::accept();
    if (isVisible())
        setDefaultSuffix(DefaultSuffix);
}
