#pragma once

#include <QFileDialog>

// The dialog that opens a text. Its first filter, "Text Files", shows every file the desktop's
// shared MIME database calls text by its name: text/plain and its subtypes (logs, CSV, source,
// changelogs...), not only *.txt; "All Files" is the second. A name typed without an
// extension is taken as a .txt file, unless a file or a folder of that very name is there.
class TextFileDialog : public QFileDialog
{
    Q_OBJECT

public:
    explicit TextFileDialog(QWidget *parent = nullptr);

    // "Text Files (...)" with the name patterns of every text type the database knows.
    static QString textFilesFilter();
    static QString allFilesFilter();

    // The filter chosen, patterns and all, as selectNameFilter() takes it back: with the
    // patterns hidden, selectedNameFilter() gives its name alone.
    QString chosenFilter() const;

public slots:
    void accept() override;
};
