#pragma once

#include <QByteArray>
#include <QString>

#include <array>

// The ways a text's bytes lie in a file: the code page, and UTF-8 and UTF-16 with and without
// a byte-order mark, as the tests of reading texts write them.
struct TextForm
{
    const char *name;
    QByteArray mark;
    const char *encoding; // for QStringEncoder

    // The file's bytes: the mark, then the text encoded.
    QByteArray bytesOf(const QString &text) const;
    // Without a mark, in the code page: such a text must hold a byte that is no UTF-8, or it
    // would be read as UTF-8.
    bool isCodePage() const;
};

extern const std::array<TextForm, 5> TextForms;

// A "form" column (an index into TextForms) and a "held" one, with a row for each form, held
// in memory and read from its file.
void addTextFormRows();
