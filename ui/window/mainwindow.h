#pragma once

#include "core/session/textsession.h"
#include "core/split/partnames.h"
#include "ui/controls/messagebox.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class AboutDialog;
class FileDropTarget;
class FolderField;
class FolderOpener;
class PartCountBox;
class QGroupBox;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;
class StatusBar;
class TextView;
class WindowSettings;

// The one window: a text to load, look at and edit, the output folder, the number of parts
// and their naming, and START and STOP for the run that writes the parts. The text and what
// is done with it are a TextSession's; the window shows it in its controls and words.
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
    void keyPressEvent(QKeyEvent *event) override;

private slots:
    // The status bar's panels, every quarter of a second; tests call it to see them now.
    void refreshStatus();

private:
    void createControls();
    void layOutControls();
    void restoreSettings();
    void keepSettings();
    void describeControls();
    void setTabOrder();
    void createShortcuts();
    void connectControls();
    void updateControls();
    void reportingFailures(const std::function<void()> &handler);
    // Whether the text may go: true when it has no changes that are in no part, or the user
    // agrees to lose them.
    bool mayDiscardChanges();

    // Text commands.
    void openText();
    void closeText();
    void loadText(const QString &path);
    void showText();
    void textFailed(const FileFailure &failure);
    void finishLoad(const QString &failure);
    void endBusyProgress();
    qint64 lineCount() const;

    // The split.
    TextSession::SplitChoice splitChoice() const;
    NamingScheme namingScheme() const;
    void startSplit();
    void showPartStarted(int number, int percent);
    void showProgress();
    void endRun(TextSession::Ending ending, const FileFailure &failure);
    void updatePartMarks();

    void openOutputFolder();
    void showAbout();
    void goToLine();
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
    QTimer *m_progressTick;
    QPushButton *m_aboutButton;
    QPushButton *m_startButton;
    QPushButton *m_stopButton;
    StatusBar *m_statusBar;
    QTimer *m_statusTimer;
    FileDropTarget *m_dropTarget;
    AboutDialog *m_aboutDialog;
    FolderOpener *m_folderOpener;
    // The text, its file, its plan and its run; deleted before the controls (see the
    // destructor).
    TextSession *m_session;

    std::unique_ptr<WindowSettings> m_settings;
    QString m_textFilter; // the open dialog's filter, as the user last left it
    int m_progressMaximum = 100;
    bool m_closeRequested = false;
    bool m_centred = false;
};
