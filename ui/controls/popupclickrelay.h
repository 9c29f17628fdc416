#pragma once

#include <QObject>

class QMouseEvent;
class QWidget;

// A press outside a popup closes it and then goes on to what it was aimed at. Qt on X11 lets
// the press that closes a popup go nowhere, and QCompleter takes it before Qt would pass it
// on anywhere: a completion list left open would take the next click meant for the window.
class PopupClickRelay : public QObject
{
    Q_OBJECT

public:
    // Owned by the popup; asked before the filters that were on it already.
    explicit PopupClickRelay(QWidget *popup);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void relay(const QMouseEvent &press);

    QWidget *m_popup;
};
