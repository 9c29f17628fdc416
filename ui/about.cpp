/*
 * Builds a fixed-size About dialog from widgets placed by hand, with no layout to move them later.
 * The constructor sets up the window, then adds the picture, five lines of text, a sunken rule,
 * the release notes and the Ok button from top to bottom. Each widget has the dialog as its
 * parent, which deletes it, so the public pointers are valid only as long as the dialog.
 */
#include "ui/about.h"

#include "ui/appearance.h"

#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// The width is measured once, here: a text that needs 90 pixels in a space designed for 75 gets
// 90, while the height stays as given. A font set on the dialog afterwards would not widen the
// label.
QLabel *label(QWidget *parent, QRect geometry, const QString &name, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    // Sized to its text like the rest of the window's labels, never narrower than designed.
    label->resize(std::max(geometry.width(), label->sizeHint().width()), geometry.height());
    return label;
}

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

// CustomizeWindowHint drops the default decorations, leaving just the title, system menu and close
// button named here.
TForm2::TForm2(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("About"));
    setWindowIcon(QIcon(QStringLiteral(":/pictures/lintrel.png")));
    setFixedSize(300, 284);
    // Comes before the children are made, because label() measures its text as it creates each
    // one.
    Appearance::apply(this);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(8, 8, 72, 70);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setPixmap(QPixmap(QStringLiteral(":/pictures/about.png")));

    Label1 = label(this, {86, 8, 133, 13}, "Label1", "Lintrel 0.5.322");
    Label2 = label(this, {86, 27, 75, 13}, "Label2", "By the Lintrel team");
    Label3 = label(this, {86, 46, 170, 13}, "Label3", "Distributed under the MIT licence.");
    Label4 = label(this, {86, 65, 202, 13}, "Label4", "See the LICENSE file that comes with it.");
    Label5 = label(this, {8, 84, 270, 13}, "Label5",
                   "Bug reports and suggestions: lintrel-bugs@example.org");

    auto *bevel = new QFrame(this);
    bevel->setObjectName(QStringLiteral("Bevel1"));
    bevel->setGeometry(8, 103, 284, 3);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);

    Memo1 = new QPlainTextEdit(ReleaseNotes.join(u'\n'), this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(8, 112, 284, 137);
    Memo1->setReadOnly(true);
    QPalette memoPalette = Memo1->palette();
    // The notes take the button colour as their background, so that the read-only text does not
    // look like a field to type in.
    memoPalette.setColor(QPalette::Base, memoPalette.color(QPalette::Button));
    Memo1->setPalette(memoPalette);

    BitBtn1 = new QPushButton(QIcon(QStringLiteral(":/pictures/ok.png")), QStringLiteral("Ok"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    // Its right edge, 217 + 75 = 292, lines up with that of the notes, 8 + 284.
    BitBtn1->setGeometry(217, 255, 75, 25);
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);

    // The notes are created first and would come first in the tab order; this puts Ok ahead of
    // them.
    QWidget::setTabOrder(BitBtn1, Memo1);
}
