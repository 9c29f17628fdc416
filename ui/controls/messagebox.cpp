/*
 * Shows modal messages and questions, or hands their kind, caption and text to one shared hook
 * while it is set. Both paths use the same caption and text, so a hook sees what the box would
 * show.
 */
#include "ui/controls/messagebox.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Returns a reference so that setHook() can replace the one instance, which starts empty on the
// first call.
MessageBox::Hook &hook()
{
    static MessageBox::Hook instance;
    return instance;
}

QString captionOf(MessageBox::Kind kind)
{
    switch (kind) {
    case MessageBox::Kind::Error:
        return QStringLiteral("Error");
    case MessageBox::Kind::Done:
        return QStringLiteral("Lintrel -Done-");
    case MessageBox::Kind::Information:
    case MessageBox::Kind::ErrorReport:
    case MessageBox::Kind::Question:
        break;
    }
    return QCoreApplication::applicationName();
}

} // namespace

void MessageBox::show(QWidget *parent, Kind kind, const QString &text)
{
    const QString shown = kind == Kind::ErrorReport ? errorReportText(text) : text;
    if (hook()) {
        // The hook's answer is dropped here: a plain message has nothing to decide.
        hook()(kind, captionOf(kind), shown);
        return;
    }
    const auto icon = kind == Kind::ErrorReport ? QMessageBox::Critical : QMessageBox::NoIcon;
    QMessageBox box(icon, captionOf(kind), shown, QMessageBox::Ok, parent);
    box.exec();
}

bool MessageBox::ask(QWidget *parent, Question question)
{
    const bool discarding = question == Question::DiscardChanges;
    const QString text = discarding ? QStringLiteral("The text has changes that are in no part yet. Discard them?")
                                    : QStringLiteral("Parts are still being written. Stop once the part in hand "
                                                     "is whole, and quit?");
    if (hook())
        return hook()(Kind::Question, captionOf(Kind::Question), text);
    QMessageBox box(QMessageBox::Question, captionOf(Kind::Question), text, QMessageBox::NoButton, parent);
    QPushButton *goOn = discarding ? box.addButton(QMessageBox::Discard)
                                   : box.addButton(QStringLiteral("Stop and Quit"), QMessageBox::AcceptRole);
    QPushButton *cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    // Escape or closing the box counts as a click on the escape button, Cancel, so both give
    // false.
    return box.clickedButton() == goOn;
}

QString MessageBox::errorReportText(const QString &message)
{
    // The empty test comes first because back() needs a character. "Disk full" ends in 'l', above
    // '.', and becomes "Disk full."; an ending of '.' or ')' is left alone.
    if (!message.isEmpty() && message.back() > u'.')
        return message + u'.';
    return message;
}

void MessageBox::setHook(Hook newHook)
{
    hook() = std::move(newHook);
}
