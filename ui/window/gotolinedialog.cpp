/*
 * Builds a dialog with one number field whose OK button follows what is typed: each change of the
 * text runs line() again, and OK is available only for a result above 0. That result is not held
 * to the count shown in the label.
 */
#include "ui/window/gotolinedialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

GoToLineDialog::GoToLineDialog(QWidget *parent)
    : QDialog(parent)
    , m_label(new QLabel(this))
    , m_field(new QLineEdit(this))
{
    setObjectName(QStringLiteral("goToLineDialog"));
    setWindowTitle(tr("Go to Line"));
    m_field->setObjectName(QStringLiteral("lineField"));
    m_field->setAccessibleName(tr("Line number"));
    // Whole numbers of up to 18 digits: any line of any text, and never more than 64 bits hold.
    m_field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,18}")), m_field));
    m_label->setBuddy(m_field);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addWidget(m_field);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    const auto allowOk = [this, ok = buttons->button(QDialogButtonBox::Ok)] { ok->setEnabled(line() > 0); };
    connect(m_field, &QLineEdit::textChanged, this, allowOk);
    // Run once by hand: the empty field has sent no textChanged yet, and OK would start enabled.
    allowOk();
    setLineCount(0);
}

void GoToLineDialog::setLineCount(qint64 lines)
{
    // A count of 0 still reads "1 to 1".
    m_label->setText(tr("&Line (1 to %1):").arg(std::max<qint64>(1, lines)));
}

qint64 GoToLineDialog::line() const
{
    // An empty field converts to 0, as "000" does; "007" gives 7.
    return m_field->text().toLongLong();
}
