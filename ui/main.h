/*
 * Declares a window that is both the user's view and the split run's source of text and settings.
 * The SplitWindow side is inherited privately, so only the class itself can hand itself to a run,
 * as BitBtn1Click does. Handlers and run share File_name, Text_chunk and stop, all on one thread,
 * so no locking is involved.
 */
#pragma once

#include "core/partbuffer.h"
#include "core/splitwindow.h"

#include <QWidget>

#include <chrono>
#include <functional>

class FileDropTarget;
class FolderField;
class PartCountBox;
class QDialog;
class QFileDialog;
class QGroupBox;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;
class StatusBar;
class TextView;

// The main window. Its controls, handlers and fields keep the names the product's design
// gives them; the split run reaches it only through SplitWindow.
class TForm1 : public QWidget, private SplitWindow
{
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);

    void setAboutWindow(QDialog *about) { Form2 = about; }

    // The controls are created in createControls and owned by their Qt parents; they must not be
    // deleted through these pointers.
    QPushButton *BitBtn2;
    QPushButton *BitBtn3;
    FolderField *open_folder;
    QPushButton *BitBtn4;
    TextView *Text;
    QGroupBox *GroupBox2;
    PartCountBox *JvSpinEdit1;
    QGroupBox *Naming;
    QRadioButton *RadioButton1;
    QRadioButton *RadioButton2;
    QRadioButton *RadioButton3;
    QProgressBar *progress1;
    QPushButton *Button1;
    QPushButton *BitBtn1;
    QPushButton *BitBtn5;
    StatusBar *StatusBar1;
    QTimer *Timer1;
    QFileDialog *OpenDialog1;
    FileDropTarget *JvDragDrop1;
    // Null until setAboutWindow is called, and Button1Click does nothing until then. Nothing in
    // this class deletes it.
    QDialog *Form2 = nullptr;

    // Lent to the run by reference through partBuffer(), so it must outlive the run.
    PartBuffer Text_chunk;
    // Path of the text last opened or dropped, and the run's source path; empty after
    // BitBtn3Click.
    QString File_name;
    // Set by STOP and by closing during a run; the run reads and writes it through SplitWindow.
    bool stop = false;

    // Caps the run's pause after each part; tests and benchmarks make it 0.
    std::chrono::milliseconds pauseLimit{100};

    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void BitBtn5Click();
    void Button1Click();
    void open_folderClick();
    void JvDragDrop1Drop(const QStringList &paths);
    void Timer1Timer();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void createControls();
    void setTabOrder();
    void connectHandlers();
    void reportingFailures(const std::function<void()> &handler);
    void loadText(const QString &path);
    void decodeIntoView(const QString &path);

    // SplitWindow
    QString sourcePath() const override { return File_name; }
    int lineCount() const override;
    QByteArrayView text() override;
    QByteArrayView lines(int first, int last) override;
    QString folderText() const override;
    double partCount() const override;
    NamingScheme namingScheme() const override;
    PartBuffer &partBuffer() override { return Text_chunk; }
    bool stopRequested() const override { return stop; }
    void setStopRequested(bool value) override { stop = value; }
    void setProgressMaximum(int maximum) override;
    void setProgressPosition(int position) override;
    void setPercentText(const QString &text) override;
    void setActivityText(const QString &text) override;
    void applyControlSet(ControlSet set) override;
    void processEvents() override;
    void wait(std::chrono::milliseconds duration) override;
    void errorBox(const QString &message) override;
    void informationBox(const QString &message) override;
    void doneBox() override;

    // True only while BitBtn1Click is on the stack.
    bool m_running = false;
    // Set when a close is refused during a run; it also silences the information and done boxes.
    bool m_closeRequested = false;
    bool m_centred = false;
};
