/*
 * Gathers what to find and passes it on as signals, while the search itself is done by whoever
 * receives findRequested() and reads needle() and isCaseSensitive(). The receiver reports back
 * through searchBegun(), showSearching() and showOutcome(), which keep the status label and
 * m_searching in step. That flag decides whether Escape stops a search or closes the bar.
 */
#include "ui/pane/findbar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

FindBar::FindBar(QWidget *parent)
    : QWidget(parent)
    , m_field(new QLineEdit(this))
    , m_matchCase(new QCheckBox(tr("Match case"), this))
    , m_previous(new QToolButton(this))
    , m_next(new QToolButton(this))
    , m_status(new QLabel(this))
{
    setObjectName(QStringLiteral("findBar"));
    setAccessibleName(tr("Find"));
    m_field->setObjectName(QStringLiteral("findField"));
    m_field->setPlaceholderText(tr("Find"));
    m_field->setClearButtonEnabled(true);
    m_field->setToolTip(tr("The text to find (Enter or F3: next, Shift+Enter or Shift+F3: previous, Escape: close)"));
    m_field->setAccessibleName(tr("Text to find"));
    // Lets eventFilter() see Enter before the field does.
    m_field->installEventFilter(this);
    m_matchCase->setObjectName(QStringLiteral("matchCase"));
    m_matchCase->setToolTip(tr("Find only text of the same case"));
    m_matchCase->setAccessibleName(tr("Match case"));
    m_previous->setObjectName(QStringLiteral("findPrevious"));
    m_previous->setArrowType(Qt::UpArrow);
    m_previous->setToolTip(tr("Find the previous (Shift+F3)"));
    m_previous->setAccessibleName(tr("Find previous"));
    m_next->setObjectName(QStringLiteral("findNext"));
    m_next->setArrowType(Qt::DownArrow);
    m_next->setToolTip(tr("Find the next (F3)"));
    m_next->setAccessibleName(tr("Find next"));
    m_status->setObjectName(QStringLiteral("findStatus"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setAccessibleName(tr("Find status"));

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(4);
    layout->addWidget(m_field, 1);
    layout->addWidget(m_previous);
    layout->addWidget(m_next);
    layout->addWidget(m_matchCase);
    layout->addWidget(m_status, 1);
    // Focus given to the bar itself lands in the field.
    setFocusProxy(m_field);

    connect(m_previous, &QToolButton::clicked, this, [this] { emit findRequested(true); });
    connect(m_next, &QToolButton::clicked, this, [this] { emit findRequested(false); });
    // What was said of the last search is not of the text now in the field.
    connect(m_field, &QLineEdit::textEdited, this, [this] { setStatus(QString()); });
    connect(m_matchCase, &QCheckBox::toggled, this, [this] { setStatus(QString()); });
    // A child hidden explicitly stays hidden when its parent is shown, so the bar appears only
    // through open().
    hide();
}

QString FindBar::needle() const
{
    return m_field->text();
}

bool FindBar::isCaseSensitive() const
{
    return m_matchCase->isChecked();
}

void FindBar::open(const QString &needle)
{
    // An empty needle keeps the text of the last search, which selectAll() then selects so that
    // typing replaces it.
    if (!needle.isEmpty())
        m_field->setText(needle);
    show();
    m_field->setFocus(Qt::ShortcutFocusReason);
    m_field->selectAll();
}

void FindBar::searchBegun()
{
    m_searching = true;
}

void FindBar::showSearching(int percent)
{
    // Set here too, so a progress report alone is enough for Escape to mean stop.
    m_searching = true;
    // The last percent sign has no digit after it, so arg() leaves it: 40 gives "Searching...
    // 40%".
    setStatus(tr("Searching... %1%").arg(percent));
}

void FindBar::showOutcome(Outcome outcome)
{
    m_searching = false;
    switch (outcome) {
    case Outcome::Found:
    // A stopped search clears the progress text just as a found one does.
    case Outcome::Stopped:
        setStatus(QString());
        break;
    case Outcome::WrappedToStart:
        setStatus(tr("Went on from the start"));
        break;
    case Outcome::WrappedToEnd:
        setStatus(tr("Went on from the end"));
        break;
    case Outcome::NotFound:
        setStatus(tr("Not found"));
        break;
    case Outcome::Failed:
        setStatus(tr("The text could not be read"));
        break;
    }
}

void FindBar::setStatus(const QString &text)
{
    m_status->setText(text);
}

void FindBar::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        if (m_searching) {
            // Cleared before any outcome arrives, so a second Escape closes the bar unless
            // showSearching() has set the flag again.
            m_searching = false;
            setStatus(QString());
            emit stopRequested();
        } else {
            close();
        }
        // The event stays accepted, so Escape does not go on to the parent widget.
        return;
    }
    QWidget::keyPressEvent(event);
}

// Enter in the field finds, with Shift backward; the field itself does nothing with it.
bool FindBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            emit findRequested(key->modifiers() & Qt::ShiftModifier);
            // The field never gets the key, so it emits no returnPressed().
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Hides QWidget::close() within this class; no close event is sent, and the owner learns of it
// from closed().
void FindBar::close()
{
    hide();
    emit closed();
}
