#include "ui/controls/partcountbox.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QStyle>

#include <algorithm>
#include <limits>

namespace {

constexpr int LowerLimit = 2;

bool isTypeable(QChar c)
{
    return (c >= u'0' && c <= u'9') || c == u'+' || c == u'-'
        || c.category() == QChar::Other_Control;
}

// Ctrl and Ctrl+Shift chords are commands (Ctrl+V pastes). Some platforms, and QTest, give
// them the bare letter as text, which the line edit never types, so they pass unfiltered.
// Format characters are the exception the line edit does type (Windows enters ZWNJ so).
bool isCommandChord(const QKeyEvent &event)
{
    const Qt::KeyboardModifiers chord = event.modifiers();
    if (chord != Qt::ControlModifier && chord != (Qt::ControlModifier | Qt::ShiftModifier))
        return false;
    const QString text = event.text();
    return std::none_of(text.cbegin(), text.cend(),
                        [](QChar c) { return c.category() == QChar::Other_Format; });
}

bool isRefused(const QKeyEvent &event)
{
    const QString text = event.text();
    return !isCommandChord(event) && !std::all_of(text.cbegin(), text.cend(), isTypeable);
}

} // namespace

PartCountBox::PartCountBox(QWidget *parent)
    : QAbstractSpinBox(parent)
{
    setButtonSymbols(UpDownArrows);
    setValue(LowerLimit);
    connect(lineEdit(), &QLineEdit::textChanged, this, &PartCountBox::valueChanged);
}

double PartCountBox::value() const
{
    return static_cast<double>(readValue());
}

int PartCountBox::count() const
{
    return int(std::clamp<qint64>(readValue(), 0, std::numeric_limits<int>::max()));
}

void PartCountBox::setValue(qint64 value)
{
    lineEdit()->setText(QString::number(value));
}

int PartCountBox::minimum() const
{
    return LowerLimit;
}

void PartCountBox::setMaximum(qint64 maximum)
{
    m_maximum = maximum;
    clampValue();
}

void PartCountBox::clampValue()
{
    setValue(clamped(readValue()));
}

void PartCountBox::stepBy(int steps)
{
    qint64 stepped = 0;
    // Past either end of 64 bits the clamp gives the same result as the saturated sum.
    if (qAddOverflow(readValue(), qint64(steps), &stepped))
        stepped = steps > 0 ? std::numeric_limits<qint64>::max()
                            : std::numeric_limits<qint64>::min();
    setValue(clamped(stepped));
    if (style()->styleHint(QStyle::SH_SpinBox_SelectOnStep, nullptr, this))
        selectAll();
}

// Both buttons stay enabled even at a limit: a step from there simply clamps.
QAbstractSpinBox::StepEnabled PartCountBox::stepEnabled() const
{
    return StepUpEnabled | StepDownEnabled;
}

// Filters typed characters only: pasted text goes in unfiltered, deliberately, and then
// reads as 2 if it is no whole number.
void PartCountBox::keyPressEvent(QKeyEvent *event)
{
    if (isRefused(*event)) {
        QApplication::beep();
        event->accept();
        return;
    }
    QAbstractSpinBox::keyPressEvent(event);
}

void PartCountBox::focusOutEvent(QFocusEvent *event)
{
    // A context menu opening over the box does not leave it: the text stays as typed.
    if (event->reason() != Qt::PopupFocusReason)
        clampValue();
    QAbstractSpinBox::focusOutEvent(event);
}

qint64 PartCountBox::readValue() const
{
    QString text = lineEdit()->text();
    text.remove(QLocale().groupSeparator());
    bool ok = false;
    const qint64 number = text.trimmed().toLongLong(&ok);
    return ok ? number : LowerLimit;
}

qint64 PartCountBox::clamped(qint64 value) const
{
    // The upper limit is tested first on purpose: set below 2 it wins over the lower limit
    // (a limit of 1 shows 1), yet a 1 that is not above it still becomes 2 on leaving the box.
    if (value > m_maximum)
        return m_maximum;
    if (value < LowerLimit)
        return LowerLimit;
    return value;
}
