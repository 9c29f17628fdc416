/*
 * Builds a box's caption and final text from its kind, then either hands them to the hook, if one
 * is set, or blocks in a modal dialog until it is closed.
 */
#include "ui/messagebox.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace {

// Built on first use, so setting a hook works even during static initialisation.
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
        break;
    }
    return QCoreApplication::applicationName();
}

} // namespace

void MessageBox::show(QWidget *parent, Kind kind, const QString &text)
{
    const QString shown = kind == Kind::ErrorReport ? errorReportText(text) : text;
    if (hook()) {
        hook()(kind, captionOf(kind), shown);
        return;
    }
    const auto icon = kind == Kind::ErrorReport ? QMessageBox::Critical : QMessageBox::NoIcon;
    QMessageBox box(icon, captionOf(kind), shown, QMessageBox::Ok, parent);
    box.exec();
}

QString MessageBox::errorReportText(const QString &message)
{
    // back() needs a non-empty string. "Disk full" gains a stop; "Failed!" does not, as '!' sorts
    // below it.
    if (!message.isEmpty() && message.back() > u'.')
        return message + u'.';
    return message;
}

void MessageBox::setHook(Hook newHook)
{
    hook() = std::move(newHook);
}
