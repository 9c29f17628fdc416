#pragma once

#include <QAbstractSpinBox>

class QFocusEvent;
class QKeyEvent;

// The box holding the number of parts. Its lower limit is 2 and the window sets its upper
// limit, which may fall below 2; QSpinBox insists on minimum <= maximum, hence a box of its
// own on QAbstractSpinBox.
// The value lives in the text alone: typing is never corrected on the spot, and the value
// is brought within the limits only when stepped, when the upper limit changes and when
// the box is left.
class PartCountBox : public QAbstractSpinBox
{
    Q_OBJECT

public:
    explicit PartCountBox(QWidget *parent = nullptr);

    // The text read as a whole number, once the locale's thousands separators are removed;
    // 2 when it does not read. May lie outside the limits until the box is left.
    double value() const;
    // Shows the number as given, without bringing it within the limits.
    void setValue(qint64 value);
    // The number of parts START reads: the value as it stands, 0 for any below 1.
    int count() const;

    int minimum() const;
    qint64 maximum() const { return m_maximum; }
    // Sets the upper limit and brings the value within the limits. A line count: a text
    // split from its file may have more lines than an int holds.
    void setMaximum(qint64 maximum);

    // Replaces the text with the value read, brought within the limits.
    void clampValue();

    void stepBy(int steps) override;

signals:
    // The text changed, typed or set: value() may read otherwise.
    void valueChanged();

protected:
    StepEnabled stepEnabled() const override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    qint64 readValue() const;
    qint64 clamped(qint64 value) const;

    qint64 m_maximum = 2;
};
