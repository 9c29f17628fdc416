#include "ui/controls/popupclickrelay.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace {

// What a press of the user's does first, which Qt does only for presses from the window
// system: the focus goes to the first widget from the target up that takes it by clicks.
void giveClickFocus(QWidget *target)
{
    for (QWidget *widget = target; widget; widget = widget->parentWidget()) {
        if (widget->isEnabled() && (widget->focusPolicy() & Qt::ClickFocus)) {
            widget->setFocus(Qt::MouseFocusReason);
            return;
        }
        if (widget->isWindow() || widget->hasFocus())
            return;
    }
}

} // namespace

PopupClickRelay::PopupClickRelay(QWidget *popup)
    : QObject(popup)
    , m_popup(popup)
{
    // Where Qt passes such presses on itself, it must not pass this one on a second time.
    popup->setAttribute(Qt::WA_NoMouseReplay);
    popup->installEventFilter(this);
}

bool PopupClickRelay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_popup || event->type() != QEvent::MouseButtonPress)
        return false;
    const auto *press = static_cast<QMouseEvent *>(event);
    if (m_popup->rect().contains(press->position().toPoint()))
        return false;
    m_popup->hide();
    relay(*press);
    return true;
}

// Through the target's window, as the window system's press would come: the window then
// sends the release that follows to the same widget.
void PopupClickRelay::relay(const QMouseEvent &press)
{
    QWidget *target = QApplication::widgetAt(press.globalPosition().toPoint());
    QWindow *window = target ? target->window()->windowHandle() : nullptr;
    if (!window)
        return;
    giveClickFocus(target);
    const QPointF local = window->mapFromGlobal(press.globalPosition());
    QMouseEvent relayed(QEvent::MouseButtonPress, local, local, press.globalPosition(), press.button(),
                        press.buttons(), press.modifiers(), press.pointingDevice());
    QCoreApplication::sendEvent(window, &relayed);
}
