#include "cases.h"

#include "memory.h"
#include "ui/main.h"
#include "ui/messagebox.h"
#include "ui/partcountbox.h"
#include "ui/folderfield.h"
#include "ui/textview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QStringDecoder>

#include <cstdio>

using namespace std::chrono_literals;

namespace {

void print(const QStringList &figures)
{
    std::printf("%s\n", qPrintable(figures.join(u' ')));
    std::fflush(stdout);
}

QString seconds(const QElapsedTimer &timer)
{
    return QString::number(timer.nsecsElapsed() / 1e9, 'f', 4);
}

// Loads the file the way a drop does, through the real window.
int loadLintrel(const QString &path)
{
    TForm1 form;
    const qint64 before = Memory::resident();
    Memory::resetPeak();
    QElapsedTimer timer;
    timer.start();
    form.JvDragDrop1Drop({path});
    const QString elapsed = seconds(timer);
    print({"seconds=" + elapsed, "lines=" + QString::number(form.Text->lineCount()),
           "resident=" + QString::number(Memory::resident() - before),
           "peak=" + QString::number(Memory::peakResident() - before)});
    return 0;
}

int loadPlain(const QString &path)
{
    QPlainTextEdit edit;
    QElapsedTimer timer;
    timer.start();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(bytes.startsWith("\xFF\xFE") ? "UTF-16LE" : "windows-1252");
    const QString text = decoder.decode(bytes);
    edit.setPlainText(text);
    print({"seconds=" + seconds(timer), "lines=" + QString::number(edit.blockCount())});
    return 0;
}

int split(const QString &path, int parts, const QString &folder)
{
    TForm1 form;
    form.JvDragDrop1Drop({path});
    form.open_folder->setText(folder);
    form.JvSpinEdit1->setValue(parts);
    form.pauseLimit = 0ms;
    MessageBox::setHook([](MessageBox::Kind, const QString &, const QString &) {});
    QElapsedTimer timer;
    timer.start();
    form.BitBtn1Click();
    print({"seconds=" + seconds(timer)});
    return 0;
}

int timerTicks(const QString &path)
{
    TForm1 form;
    form.JvDragDrop1Drop({path});
    constexpr int ticks = 2000;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < ticks; ++i)
        form.Timer1Timer();
    print({"seconds=" + QString::number(timer.nsecsElapsed() / 1e9 / ticks, 'g', 4)});
    return 0;
}

} // namespace

int Cases::run(const QStringList &arguments)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "lintrel_bench";
    char *argv[] = {name, nullptr};
    QApplication application(argc, argv);
    const QString which = arguments.value(0);
    const QString path = arguments.value(1);
    if (which == "load-lintrel")
        return loadLintrel(path);
    if (which == "load-plain")
        return loadPlain(path);
    if (which == "split")
        return split(path, arguments.value(2).toInt(), arguments.value(3));
    if (which == "timer")
        return timerTicks(path);
    return 2;
}
