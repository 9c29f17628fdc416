#pragma once

#include <QDialog>

// The About window: the program's name, version and what is new in this version.
class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AboutDialog(QWidget *parent = nullptr);
};
