#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;

// Asks for a line to go to, numbered from 1 as people count, up to the text's last line so far
// (a larger number means the last).
class GoToLineDialog : public QDialog
{
    Q_OBJECT

public:
    explicit GoToLineDialog(QWidget *parent = nullptr);

    // The lines there are to go to, told in the dialog.
    void setLineCount(qint64 lines);
    // The line asked for, from 1; 0 while the field holds no number.
    qint64 line() const;

private:
    QLabel *m_label;
    QLineEdit *m_field;
};
