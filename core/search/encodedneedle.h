#pragma once

#include "core/encodings/textencoding.h"
#include "core/search/byteprobes.h"
#include "core/search/casevariants.h"

#include <QList>

#include <optional>
#include <vector>

// What a search looks for, as the bytes of one encoding: for each character the forms it may
// take there (itself, and without case every character that folds as it does), and the probes
// that say where to look closely. A match is a run of characters, each one of its forms.
class EncodedNeedle
{
public:
    // For each character (no line break), the characters a match may have in its place: itself,
    // and its CaseVariants without case.
    EncodedNeedle(const QList<CaseVariants::Variants> &characters, TextEncoding encoding);

    // Whether a text of the encoding can hold a match: each character has a form in it.
    bool isPossible() const { return m_probes.has_value(); }
    // The most bytes a match takes.
    qsizetype longest() const { return m_longest; }

    struct Found
    {
        qsizetype at;
        qsizetype length;
    };
    // Of the matches that begin in [begin, end) of the bytes and end within them, the first, or
    // the last when backward. The bytes begin on a code unit.
    std::optional<Found> find(QByteArrayView bytes, qsizetype begin, qsizetype end, bool backward) const;

private:
    struct Form
    {
        char bytes[4];
        int length;
    };
    struct Character
    {
        qsizetype firstForm;
        int forms;
        int shortest; // bytes of its shortest form
        int longest;
    };
    void choosePlaces(TextEncoding encoding);
    // Where the characters [first, last) end when they begin at `at`, or -1 when they are not
    // there; backward: where they begin when they end at `at`.
    qsizetype matchForward(QByteArrayView bytes, qsizetype at, qsizetype first, qsizetype last) const;
    qsizetype matchBackward(QByteArrayView bytes, qsizetype at, qsizetype first, qsizetype last) const;
    // The match around a candidate of the probes, as [at, at + length); none when it is none.
    std::optional<Found> matchAt(QByteArrayView bytes, qsizetype candidate) const;

    std::vector<Form> m_forms;
    std::vector<Character> m_characters;
    // The whole needle when each character has one form: compared at once.
    QByteArray m_only;
    int m_unit = 1;
    qsizetype m_longest = 0;
    // The probes look from the start of this character, which the characters before it put
    // between so many bytes after a match's start.
    qsizetype m_anchor = 0;
    qsizetype m_shortestBefore = 0;
    qsizetype m_longestBefore = 0;
    std::optional<ByteProbes> m_probes;
};
