/*
 * Builds a fixed-size dialog with a picture, a column of text lines, a read-only list of release
 * notes and one button that closes it. The constructor does all the work: it places the children
 * by pixel geometry, with no layout, so moving or enlarging one means checking its neighbours by
 * hand. The children are owned by the dialog and go with it.
 */
#include "ui/window/aboutdialog.h"

#include "ui/version.h"
#include "ui/window/appearance.h"

#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// The width is measured once, here: a text or font changed later does not widen the label. A text
// needing 190 pixels in a 170 wide geometry gets 190, and at x = 86 it has 214 before the dialog's
// edge at 300 cuts it off.
QLabel *label(QWidget *parent, QRect geometry, const QString &name, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setAccessibleName(text);
    label->setGeometry(geometry);
    // Sized to its text like the rest of the window's labels, never narrower than designed.
    label->resize(std::max(geometry.width(), label->sizeHint().width()), geometry.height());
    return label;
}

// Shown in this order, one entry to a line; the box scrolls when they outgrow it.
const QStringList ReleaseNotes = {
    QStringLiteral("What's New:"),
    QStringLiteral("-Improved interface"),
    QStringLiteral("-Improved file loading performance"),
    QStringLiteral("-Added Unicode support"),
    QStringLiteral("-Added drag and drop support"),
    QStringLiteral("-Added About window"),
    QStringLiteral("-Added new icons"),
    QStringLiteral("-Fixed problems related to stopping splitting process"),
    QStringLiteral("-Fixed a couple of memory leaks"),
    QStringLiteral("-Some minor fixes/improvements"),
};

} // namespace

// CustomizeWindowHint drops the default title bar buttons, so just the hints named here remain.
AboutDialog::AboutDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(QStringLiteral("About"));
    setWindowIcon(QIcon(QStringLiteral(":/pictures/lintrel.svg")));
    setFixedSize(300, 284);
    Appearance::apply(this);

    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("picture"));
    picture->setGeometry(8, 8, 72, 70);
    picture->setAlignment(Qt::AlignCenter);
    picture->setAccessibleName(QStringLiteral("Lintrel's picture"));
    // Drawn for the screen's pixels, so that it is as sharp at any scale as at 1.
    picture->setPixmap(QIcon(QStringLiteral(":/pictures/about.svg")).pixmap(QSize(72, 70), devicePixelRatioF()));

    label(this, {86, 8, 133, 13}, "nameLabel", QStringLiteral("Lintrel %1").arg(QLatin1String(Version::Full)));
    label(this, {86, 27, 75, 13}, "creditLabel", "By the Lintrel team");
    label(this, {86, 46, 170, 13}, "licenceLabel", "Distributed under the MIT licence.");
    label(this, {86, 65, 202, 13}, "licenceFileLabel", "See the LICENSE file that comes with it.");
    label(this, {8, 84, 270, 13}, "bugReportLabel", "Bug reports and suggestions: lintrel-bugs@example.org");

    auto *separator = new QFrame(this);
    separator->setObjectName(QStringLiteral("separator"));
    separator->setGeometry(8, 103, 284, 3);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    separator->setAccessibleName(QStringLiteral("Separator"));

    // Ends at y = 249, six pixels above the button; its right edge, 8 + 284 = 292, is also the
    // separator's and the button's.
    auto *releaseNotes = new QPlainTextEdit(ReleaseNotes.join(u'\n'), this);
    releaseNotes->setObjectName(QStringLiteral("releaseNotes"));
    releaseNotes->setGeometry(8, 112, 284, 137);
    releaseNotes->setReadOnly(true);
    releaseNotes->setAccessibleName(QStringLiteral("What's new"));
    // palette() gives a copy, so the change takes effect only once it is set back.
    QPalette notesPalette = releaseNotes->palette();
    notesPalette.setColor(QPalette::Base, notesPalette.color(QPalette::Button));
    releaseNotes->setPalette(notesPalette);

    auto *okButton = new QPushButton(QIcon(QStringLiteral(":/pictures/ok.svg")), QStringLiteral("Ok"), this);
    okButton->setObjectName(QStringLiteral("okButton"));
    okButton->setGeometry(217, 255, 75, 25);
    okButton->setDefault(true);
    okButton->setAccessibleName(QStringLiteral("Ok"));
    okButton->setToolTip(QStringLiteral("Close this window (Enter)"));
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);

    // Without this the notes, created first, would come before the button in the tab order.
    QWidget::setTabOrder(okButton, releaseNotes);
}
