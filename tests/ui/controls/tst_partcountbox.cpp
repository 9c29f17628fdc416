/*
 * Puts a PartCountBox through limits, typing, pasting, stepping and loss of focus, and compares
 * the text it shows and the number value() reads. Slots ending in _data fill a table, and the slot
 * of the same name runs once per row. Typed or pasted text stays as it is and value() reads it
 * unclamped; a new limit, a step or leaving the box brings the number into range. Tests that need
 * real focus or laid-out buttons build a BoxWindow, while the others send events straight to a box
 * that is not shown. The default locale is shared by the whole process, so cleanup() puts it back
 * after every row.
 */
#include "ui/controls/partcountbox.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QLineEdit>
#include <QLocale>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <limits>

namespace {

// Reaches the parts of the box a user sees but its API keeps protected: the text field and
// the style option that places and enables the step buttons.
class InspectableBox : public PartCountBox
{
public:
    using PartCountBox::PartCountBox;
    using QAbstractSpinBox::initStyleOption;
    using QAbstractSpinBox::lineEdit;

    // Reads the line edit itself, so a test sees the exact characters, also when they form no
    // number.
    QString text() const { return lineEdit()->text(); }
};

// The box beside a second field in a shown window, so that focus can really leave the box.
struct BoxWindow
{
    BoxWindow()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(box);
        layout->addWidget(other);
        window.show();
    }

    // Declared before the two fields because both are built as its children. As their parent it
    // also deletes them, which is why the raw pointers are never deleted here.
    QWidget window;
    InspectableBox *const box = new InspectableBox(&window);
    QLineEdit *const other = new QLineEdit(&window);
};

// Moves keyboard focus through Qt, so the box gets its focus events the way a user causes them.
bool moveFocusTo(QWidget *widget)
{
    // Activation and focus may arrive only after the event loop has run, hence the wait. The
    // result is false when focus has not come by the timeout, so callers wrap the call in QVERIFY.
    // The reason passed is Tab, not Popup, because the box treats a popup's focus loss
    // differently.
    widget->activateWindow();
    widget->setFocus(Qt::TabFocusReason);
    return QTest::qWaitFor([widget] { return widget->hasFocus(); });
}

// QTest's keyClick knows ASCII only; a character beyond it comes as text on an unknown key,
// as a keyboard layout's own digits do.
void typeText(QWidget *widget, const QString &text, Qt::KeyboardModifiers modifiers = {})
{
    // Goes by UTF-16 unit: a character outside the Basic Multilingual Plane would arrive as two
    // separate key events.
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(widget, c.toLatin1(), modifiers);
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), modifiers);
    }
}

// The ways a user can move the number by one. A row of stepping_data() names one, and step() turns
// it into input events.
enum class Step { UpKey, DownKey, UpButton, DownButton, WheelUp, WheelDown };

void clickButton(InspectableBox *box, QStyle::SubControl button)
{
    QStyleOptionSpinBox option;
    // The option carries the size, frame and button symbols from which the style works out the
    // button's rectangle. The click therefore lands on the button under whatever style is running,
    // provided the box has been laid out.
    box->initStyleOption(&option);
    const QRect area = box->style()->subControlRect(QStyle::CC_SpinBox, &option, button, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, area.center());
}

void turnWheel(QWidget *widget, int notches)
{
    const QPointF centre = QRectF(widget->rect()).center();
    // Qt counts wheel rotation in eighths of a degree, and a usual notch is 15 degrees, so one
    // notch is 120. Positive is up: -1 notch gives -120, a step down.
    QWheelEvent wheel(centre, widget->mapToGlobal(centre), QPoint(), QPoint(0, notches * 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
}

void step(InspectableBox *box, Step how)
{
    switch (how) {
    case Step::UpKey: QTest::keyClick(box, Qt::Key_Up); break;
    case Step::DownKey: QTest::keyClick(box, Qt::Key_Down); break;
    case Step::UpButton: clickButton(box, QStyle::SC_SpinBoxUp); break;
    case Step::DownButton: clickButton(box, QStyle::SC_SpinBoxDown); break;
    case Step::WheelUp: turnWheel(box, 1); break;
    case Step::WheelDown: turnWheel(box, -1); break;
    }
}

constexpr int IntMax = std::numeric_limits<int>::max();

// Whatever the machine's locale, the rows assume "," as the thousands separator, in a locale
// that does group digits when it formats (the C locale does not, which would hide grouping).
QLocale english()
{
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

} // namespace

class TestPartCountBox : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void startsAtTwo();
    void newLimit_data();
    void newLimit();
    void leavingAfterTyping_data();
    void leavingAfterTyping();
    void contextMenuIsNoLeaving();
    void stepping_data();
    void stepping();
    void typing_data();
    void typing();
    void pasteIsNotFiltered_data();
    void pasteIsNotFiltered();
    void reading_data();
    void reading();
    void groupSeparator_data();
    void groupSeparator();
};

void TestPartCountBox::initTestCase()
{
    QLocale::setDefault(english());
}

void TestPartCountBox::cleanup()
{
    // Runs after each row, failed ones too. Were the German locale of a groupSeparator() row left
    // in place, "1,234" would read as 2 instead of 1234 in whatever ran next.
    QLocale::setDefault(english());
}

void TestPartCountBox::startsAtTwo()
{
    InspectableBox box;
    QCOMPARE(box.text(), "2");
    QCOMPARE(box.value(), 2.0);
    QCOMPARE(box.minimum(), 2);
    QCOMPARE(box.maximum(), 2);
    QCOMPARE(box.buttonSymbols(), QAbstractSpinBox::UpDownArrows);

    // At both limits at once, both buttons still look enabled.
    QStyleOptionSpinBox option;
    box.initStyleOption(&option);
    QCOMPARE(option.stepEnabled,
             QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled);
}

// The rows here, in leavingAfterTyping_data() and in stepping_data() fit one rule: a number above
// the limit becomes the limit, otherwise one below 2 becomes 2. Only one of the two applies at a
// time. With limit 1 the starting 2 is too large and becomes 1; on leaving, 1 is no longer above
// the limit but is below 2, so it becomes 2.
void TestPartCountBox::newLimit_data()
{
    QTest::addColumn<qint64>("value");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("shownAtLimit");
    QTest::addColumn<QString>("shownAfterLeaving");

    QTest::newRow("limit above the value") << qint64(40) << 250 << "40" << "40";
    QTest::newRow("limit below the value") << qint64(40) << 12 << "12" << "12";
    QTest::newRow("limit equal to the value") << qint64(12) << 12 << "12" << "12";
    QTest::newRow("limit 1 wins, leaving gives 2") << qint64(2) << 1 << "1" << "2";
    QTest::newRow("limit 0 wins, leaving gives 2") << qint64(2) << 0 << "0" << "2";
    QTest::newRow("1 above limit 0 takes the limit") << qint64(1) << 0 << "0" << "2";
    QTest::newRow("value below 2") << qint64(-5) << 10 << "2" << "2";
    QTest::newRow("largest limit") << qint64(40) << IntMax << "40" << "40";
    QTest::newRow("value beyond int") << qint64(99999999999) << IntMax << "2147483647"
                                      << "2147483647";
}

void TestPartCountBox::newLimit()
{
    QFETCH(qint64, value);
    QFETCH(int, limit);
    QFETCH(QString, shownAtLimit);
    QFETCH(QString, shownAfterLeaving);

    BoxWindow fixture;
    // The maximum is still the initial 2 here, yet 40 has to show as 40: setValue() does not
    // clamp, and it is setMaximum() that brings the number into range.
    fixture.box->setValue(value);
    QCOMPARE(fixture.box->text(), QString::number(value));

    fixture.box->setMaximum(limit);
    QCOMPARE(fixture.box->maximum(), limit);
    QCOMPARE(fixture.box->text(), shownAtLimit);

    // Gaining focus must leave the text alone, so that the change checked last can only come from
    // losing it.
    QVERIFY(moveFocusTo(fixture.box));
    QCOMPARE(fixture.box->text(), shownAtLimit);
    QVERIFY(moveFocusTo(fixture.other));
    QCOMPARE(fixture.box->text(), shownAfterLeaving);
}

void TestPartCountBox::leavingAfterTyping_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shownWhileTyping");
    QTest::addColumn<double>("readWhileTyping");
    QTest::addColumn<QString>("shownAfterLeaving");

    QTest::newRow("within the limits") << 10 << "5" << "5" << 5.0 << "5";
    QTest::newRow("above the limit") << 7 << "50" << "50" << 50.0 << "7";
    QTest::newRow("beyond int") << IntMax << "99999999999" << "99999999999" << 99999999999.0
                                << "2147483647";
    QTest::newRow("negative") << 10 << "-5" << "-5" << -5.0 << "2";
    QTest::newRow("zero") << 10 << "0" << "0" << 0.0 << "2";
    // This row and the next differ in which bound is met. 1 is not above limit 1, so it is raised
    // to 2; 1 is above limit 0, so it drops to 0 and is not raised again in the same leaving.
    QTest::newRow("1 under limit 1") << 1 << "1" << "1" << 1.0 << "2";
    QTest::newRow("1 above limit 0") << 0 << "1" << "1" << 1.0 << "0";
    QTest::newRow("too large for 64 bits counts as 2")
        << 10 << "99999999999999999999" << "99999999999999999999" << 2.0 << "2";
    QTest::newRow("sign alone") << 10 << "+" << "+" << 2.0 << "2";
    QTest::newRow("erased") << 10 << "\b" << "" << 2.0 << "2";
}

void TestPartCountBox::leavingAfterTyping()
{
    QFETCH(int, limit);
    QFETCH(QString, typed);
    QFETCH(QString, shownWhileTyping);
    QFETCH(double, readWhileTyping);
    QFETCH(QString, shownAfterLeaving);

    BoxWindow fixture;
    fixture.box->setMaximum(limit);
    QVERIFY(moveFocusTo(fixture.box));
    // The first key then replaces the number already there; without a selection, "5" would be
    // added to the "2". For the "erased" row the backspace removes the whole selection.
    fixture.box->selectAll();
    QTest::keyClicks(fixture.box, typed);
    QCOMPARE(fixture.box->text(), shownWhileTyping);
    QCOMPARE(fixture.box->value(), readWhileTyping);

    QVERIFY(moveFocusTo(fixture.other));
    QCOMPARE(fixture.box->text(), shownAfterLeaving);
}

void TestPartCountBox::contextMenuIsNoLeaving()
{
    BoxWindow fixture;
    fixture.box->setMaximum(7);
    QVERIFY(moveFocusTo(fixture.box));
    fixture.box->selectAll();
    QTest::keyClicks(fixture.box, "50");

    // Sent by hand, with the reason Qt gives when a popup such as a context menu takes the focus.
    // The real focus stays in the box, so moving to the other field afterwards is a true leaving
    // and turns 50 into 7.
    QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
    QApplication::sendEvent(fixture.box, &popup);
    QCOMPARE(fixture.box->text(), "50");

    QVERIFY(moveFocusTo(fixture.other));
    QCOMPARE(fixture.box->text(), "7");
}

void TestPartCountBox::stepping_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Step>("how");
    QTest::addColumn<QString>("shown");

    QTest::newRow("up key") << 10 << "5" << Step::UpKey << "6";
    QTest::newRow("down key") << 10 << "5" << Step::DownKey << "4";
    QTest::newRow("up button") << 10 << "5" << Step::UpButton << "6";
    QTest::newRow("down button") << 10 << "5" << Step::DownButton << "4";
    QTest::newRow("wheel up") << 10 << "5" << Step::WheelUp << "6";
    QTest::newRow("wheel down") << 10 << "5" << Step::WheelDown << "4";
    QTest::newRow("up button at the upper limit") << 10 << "10" << Step::UpButton << "10";
    QTest::newRow("down button at the lower limit") << 10 << "2" << Step::DownButton << "2";
    // The step comes first and the range after it: 50 - 1 = 49, still above 7, so 7 shows and not
    // 6.
    QTest::newRow("down from above the limit") << 7 << "50" << Step::DownKey << "7";
    QTest::newRow("up from below 2") << 10 << "-5" << Step::UpKey << "2";
    QTest::newRow("unreadable counts as 2, up") << 10 << "abc" << Step::UpKey << "3";
    QTest::newRow("unreadable counts as 2, down") << 10 << "abc" << Step::DownKey << "2";
    // The comma is understood on reading but not written back: 1,234 becomes 1235.
    QTest::newRow("grouped number") << 5000 << "1,234" << Step::WheelUp << "1235";
    QTest::newRow("limit 1, up stays 1") << 1 << "1" << Step::UpKey << "1";
    QTest::newRow("limit 1, down gives 2") << 1 << "1" << Step::DownKey << "2";
    QTest::newRow("limit 0, up gives 0") << 0 << "2" << Step::UpButton << "0";
    QTest::newRow("limit 0, up from 0 stays 0") << 0 << "0" << Step::UpKey << "0";
    // Adding 1 must not wrap round: a wrapped result would be negative and show as 2, whereas the
    // row expects the limit. The next row is the mirror image, where wrapping would show 10
    // instead of 2.
    QTest::newRow("up past the largest 64-bit number")
        << 10 << "9223372036854775807" << Step::UpKey << "10";
    QTest::newRow("down past the smallest 64-bit number")
        << 10 << "-9223372036854775808" << Step::DownKey << "2";
}

void TestPartCountBox::stepping()
{
    QFETCH(int, limit);
    QFETCH(QString, text);
    QFETCH(Step, how);
    QFETCH(QString, shown);

    BoxWindow fixture;
    // The limit has to be set before the text, since setMaximum() clamps what is there: "50" would
    // already be 7, and a step down would show 6.
    fixture.box->setMaximum(limit);
    // Set on the line edit directly, which bypasses the key filter; "abc" could not be typed.
    fixture.box->lineEdit()->setText(text);
    step(fixture.box, how);
    QCOMPARE(fixture.box->text(), shown);
}

void TestPartCountBox::typing_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("shown");

    const Qt::KeyboardModifiers none;
    QTest::newRow("digits") << "0123456789" << none << "0123456789";
    // The filter judges single characters, not the number they make: "+-" is let in although it
    // cannot be read as one.
    QTest::newRow("signs") << "+-" << none << "+-";
    QTest::newRow("letters refused") << "1a2Z" << none << "12";
    QTest::newRow("dot refused") << "1.5" << none << "15";
    QTest::newRow("comma refused") << "1,5" << none << "15";
    QTest::newRow("space refused") << "1 5" << none << "15";
    // The escape takes exactly four hex digits, so the string is "1", the Arabic-Indic digit three
    // (U+0663) and "5". It is a digit to Unicode, but only ASCII digits may be typed.
    QTest::newRow("another script's digit refused") << "1\u06635" << none << "15";
    QTest::newRow("backspace") << "123\b" << none << "12";
    QTest::newRow("Alt with a digit") << "7" << Qt::KeyboardModifiers(Qt::AltModifier) << "7";
    QTest::newRow("Alt with a letter refused")
        << "a" << Qt::KeyboardModifiers(Qt::AltModifier) << "";
    QTest::newRow("Meta with a letter refused")
        << "b" << Qt::KeyboardModifiers(Qt::MetaModifier) << "";
    QTest::newRow("Ctrl+Shift format character refused")
        << "\u200C" << (Qt::ControlModifier | Qt::ShiftModifier) << "";
    // AltGr appears here as Ctrl and Alt together. A filter that let through anything with Ctrl
    // held, for the sake of shortcuts, would admit the "@".
    QTest::newRow("AltGr symbol refused") << "@" << (Qt::ControlModifier | Qt::AltModifier)
                                          << "";
}

void TestPartCountBox::typing()
{
    QFETCH(QString, typed);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, shown);

    InspectableBox box;
    // Removes the initial "2", which would otherwise mix with the typed characters.
    box.lineEdit()->clear();
    typeText(&box, typed, modifiers);
    QCOMPARE(box.text(), shown);
}

void TestPartCountBox::pasteIsNotFiltered_data()
{
    QTest::addColumn<QString>("keyText");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<double>("read");

    // X11 and Wayland give Ctrl+V its control character; QTest and macOS give the letter.
    QTest::newRow("letters, Ctrl+V as a control character") << "\x16" << "abc" << 2.0;
    QTest::newRow("letters, Ctrl+V as its letter") << "v" << "abc" << 2.0;
    QTest::newRow("grouped number") << "\x16" << "1,234" << 1234.0;
}

void TestPartCountBox::pasteIsNotFiltered()
{
    QFETCH(QString, keyText);
    QFETCH(QString, clipboard);
    QFETCH(double, read);

    InspectableBox box;
    QApplication::clipboard()->setText(clipboard);
    box.selectAll();
    // The event's text is given explicitly because it is what varies between the rows: a filter
    // looking only at the text would take the "v" for a typed letter and block the paste.
    QTest::sendKeyEvent(QTest::Click, &box, Qt::Key_V, keyText, Qt::ControlModifier);
    QCOMPARE(box.text(), clipboard);
    QCOMPARE(box.value(), read);
}

// Spaces around the number are ignored, and the rest must be a whole decimal number that fits 64
// bits. Anything else reads as 2, so value() alone cannot tell unreadable text from a real 2.
// Numbers out of range, such as -5, are returned as they are.
void TestPartCountBox::reading_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("read");

    QTest::newRow("whole number") << "40" << 40.0;
    QTest::newRow("leading plus") << "+7" << 7.0;
    QTest::newRow("negative") << "-5" << -5.0;
    QTest::newRow("surrounding spaces") << " 42\t" << 42.0;
    QTest::newRow("leading zero is no octal") << "010" << 10.0;
    QTest::newRow("beyond int") << "99999999999" << 99999999999.0;
    QTest::newRow("letters") << "abc" << 2.0;
    QTest::newRow("empty") << "" << 2.0;
    QTest::newRow("decimal point") << "1.5" << 2.0;
    QTest::newRow("too large for 64 bits") << "99999999999999999999" << 2.0;
    QTest::newRow("space inside") << "1 2" << 2.0;
    QTest::newRow("sign alone") << "-" << 2.0;
    QTest::newRow("two signs") << "--5" << 2.0;
    QTest::newRow("hexadecimal") << "0x10" << 2.0;
}

void TestPartCountBox::reading()
{
    QFETCH(QString, text);
    QFETCH(double, read);

    InspectableBox box;
    box.lineEdit()->setText(text);
    QCOMPARE(box.value(), read);
    // Reading must not tidy the text: " 42\t" keeps its spaces and "abc" stays, even though the
    // value is 2.
    QCOMPARE(box.text(), text);
}

void TestPartCountBox::groupSeparator_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("read");

    const QLocale german(QLocale::German);
    const QLocale french(QLocale::French);
    QTest::newRow("English, comma") << english() << "1,234" << 1234.0;
    // Separators are dropped wherever they stand, without a check that they form groups of three.
    // That is also why "1.5" reads as 15 in German, where the dot is the separator.
    QTest::newRow("English, every comma") << english() << ",1,,2," << 12.0;
    QTest::newRow("German, dot") << german << "1.234" << 1234.0;
    QTest::newRow("German, 1.5 reads 15") << german << "1.5" << 15.0;
    QTest::newRow("German, comma is no separator") << german << "1,234" << 2.0;
    // Taken from the locale, as the separator is a special space and not the ordinary one.
    QTest::newRow("French, its space") << french << "1" + french.groupSeparator() + "234"
                                       << 1234.0;
}

void TestPartCountBox::groupSeparator()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, text);
    QFETCH(double, read);

    // Has to come before the box is built, so that the box finds the row's locale from its
    // construction on.
    QLocale::setDefault(locale);
    InspectableBox box;
    box.lineEdit()->setText(text);
    QCOMPARE(box.value(), read);
}

// The Q_OBJECT class is defined in a .cpp, so the moc output is included after it; without that
// the test's meta-object code would be missing at link time.
QTEST_MAIN(TestPartCountBox)
#include "tst_partcountbox.moc"
