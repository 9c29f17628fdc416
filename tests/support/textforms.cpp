/*
 * Encodes texts in five forms and makes test rows from them.
 */
#include "textforms.h"

#include <QStringEncoder>
#include <QTest>

const std::array<TextForm, 5> TextForms = {{
    {"code page", QByteArray(), "windows-1252"},
    {"UTF-8 without a mark", QByteArray(), "UTF-8"},
    {"UTF-8", "\xEF\xBB\xBF", "UTF-8"},
    {"UTF-16 LE", "\xFF\xFE", "UTF-16LE"},
    {"UTF-16 BE", "\xFE\xFF", "UTF-16BE"},
}};

QByteArray TextForm::bytesOf(const QString &text) const
{
    // The encoder writes no byte-order mark by default, so the mark is put in front by hand and
    // appears once.
    QStringEncoder encoder(encoding);
    return mark + QByteArray(encoder.encode(text));
}

bool TextForm::isCodePage() const
{
    return mark.isEmpty() && QByteArray(encoding) == "windows-1252";
}

void addTextFormRows()
{
    QTest::addColumn<int>("form");
    QTest::addColumn<bool>("held");
    // Five forms, each held and not, give ten rows named like "UTF-16 LE, held".
    for (int form = 0; form < int(TextForms.size()); ++form) {
        for (const bool held : {true, false})
            QTest::addRow("%s, %s", TextForms[form].name, held ? "held" : "from the file") << form << held;
    }
}
