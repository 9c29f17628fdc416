#pragma once

#include <QString>

#include <functional>

class QWidget;

// The program's modal boxes: one OK button each, and an icon only on the error report.
namespace MessageBox {

enum class Kind {
    Error,       // caption "Error"
    Information, // caption: the application's title
    Done,        // caption "Lintrel -Done-"
    ErrorReport, // a failure no handler expected; caption: the application's title
};

void show(QWidget *parent, Kind kind, const QString &text);

// The failure's message, with a full stop added when it ends in a character whose code is
// above that of the full stop.
QString errorReportText(const QString &message);

// Tests see every box here instead of a blocking dialog; an empty hook restores the boxes.
using Hook = std::function<void(Kind kind, const QString &caption, const QString &text)>;
void setHook(Hook hook);

} // namespace MessageBox
