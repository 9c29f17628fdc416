#include "ui/about.h"
#include "ui/main.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lintrel"));

    TForm1 Form1;
    TForm2 Form2(&Form1);
    Form1.setAboutWindow(&Form2);
    Form1.show();
    return application.exec();
}
