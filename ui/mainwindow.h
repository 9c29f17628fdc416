#pragma once

#include "core/partnames.h"
#include "ui/messagebox.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class AboutDialog;
struct FileFailure;
class FileDropTarget;
class FolderField;
class FolderOpener;
class PartCountBox;
class ProgressPacer;
class QGroupBox;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;
class SplitRun;
class Document;
class StatusBar;
class TextView;
struct SplitSettings;

// The one window: a text to load, look at and edit, the output folder, the number of parts
// and their naming, and START and STOP for the run that writes the parts. Loads and runs
// work off the GUI thread; the window keeps answering throughout.
class MainWindow : public QWidget
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Loads the first of the files exactly as a drop of them does, errors and all; the
    // command line's files come this way.
    void openFiles(const QStringList &paths);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private slots:
    void openText();
    void closeText();
    void loadDropped(const QStringList &paths);
    void openOutputFolder();
    void startSplit();
    void stopSplit();
    void showAbout();
    void goToLine();
    void refreshStatus();
    void updatePartMarks();

private:
    void createControls();
    void describeControls();
    void setTabOrder();
    void createShortcuts();
    void connectControls();
    void updateControls();
    void reportingFailures(const std::function<void()> &handler);
    // Whether the text may go: true when it has no changes that are in no part, or the user
    // agrees to lose them.
    bool mayDiscardChanges();

    void loadText(const QString &path);
    void showDocument(std::unique_ptr<Document> document);
    void documentFailed(const FileFailure &failure);
    void endBusyProgress();
    void finishLoad(const QString &failure);
    qint64 lineCount() const;

    SplitSettings splitSettings() const;
    NamingScheme namingScheme() const;
    void showPartStarted(int number, int percent);
    void tellUser(MessageBox::Kind kind, const QString &message);
    void endRun(const QString &failure = QString());
    void setActivity(const QString &text);

    QPushButton *m_openTextButton;
    QPushButton *m_closeTextButton;
    QPushButton *m_findButton;
    QPushButton *m_goToLineButton;
    FolderField *m_folderField;
    QPushButton *m_openFolderButton;
    TextView *m_textView;
    QGroupBox *m_optionsBox;
    PartCountBox *m_partCountBox;
    QRadioButton *m_namePartIndexButton;
    QRadioButton *m_partIndexButton;
    QRadioButton *m_indexButton;
    QProgressBar *m_progressBar;
    ProgressPacer *m_progress;
    QPushButton *m_aboutButton;
    QPushButton *m_startButton;
    QPushButton *m_stopButton;
    StatusBar *m_statusBar;
    QTimer *m_statusTimer;
    FileDropTarget *m_dropTarget;
    AboutDialog *m_aboutDialog;
    FolderOpener *m_folderOpener;

    QString m_sourcePath;
    QString m_textFilter; // the open dialog's filter, as the user last left it
    int m_progressMaximum = 100;
    // The text: an empty one when none is loaded. It goes before the controls do.
    std::unique_ptr<Document> m_document;
    // Being read, as a load: its lines are not all counted yet.
    bool m_loading = false;
    // Reads a snapshot of the text while it runs; deleted before the controls (see the
    // destructor).
    SplitRun *m_run = nullptr;
    bool m_closeRequested = false;
    bool m_centred = false;
};
