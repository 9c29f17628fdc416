#pragma once

#include <QString>

#include <functional>

class QWidget;

// The program's modal boxes: one OK button each, and an icon only on the error report; and
// the questions it asks before it gives up what the user has.
namespace MessageBox {

enum class Kind {
    Error,       // caption "Error"
    Information, // caption: the application's title
    Done,        // caption "Lintrel -Done-"
    ErrorReport, // a failure no handler expected; caption: the application's title
    Question,    // caption: the application's title
};

void show(QWidget *parent, Kind kind, const QString &text);

enum class Question {
    DiscardChanges, // before a text with changes that are in no part is closed or replaced
    StopAndQuit,    // before the window closes while parts are written
};
// Asks with a button that goes on and Cancel, which is the default and Escape's answer.
// True when the user goes on.
bool ask(QWidget *parent, Question question);

// The failure's message, with a full stop added when it ends in a character whose code is
// above that of the full stop.
QString errorReportText(const QString &message);

// Tests see every box here instead of a blocking dialog, and answer each question by what
// the hook returns; an empty hook restores the boxes.
using Hook = std::function<bool(Kind kind, const QString &caption, const QString &text)>;
void setHook(Hook hook);

} // namespace MessageBox
