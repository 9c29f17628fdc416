#include "ui/window/textfiledialog.h"

#include <QMimeDatabase>

TextFileDialog::TextFileDialog(QWidget *parent)
    : QFileDialog(parent, QStringLiteral("Open Text Files"))
{
    setObjectName(QStringLiteral("openDialog"));
    setFileMode(QFileDialog::ExistingFile);
    // Hundreds of patterns would make the filter list as wide as the screen: its name says it.
    setOption(QFileDialog::HideNameFilterDetails);
    setNameFilters({textFilesFilter(), allFilesFilter()});
    setDefaultSuffix(QStringLiteral("txt"));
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
