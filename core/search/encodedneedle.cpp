#include "core/search/encodedneedle.h"

#include "core/encodings/transcoding/windows1252.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// The bytes of c in the encoding, into `to` (room for 4); 0 when the encoding has no such
// character.
int encode(char32_t c, TextEncoding encoding, char *to)
{
    switch (encoding) {
    case TextEncoding::Windows1252: {
        const int byte = Windows1252::fromUnicode(c);
        if (byte < 0)
            return 0;
        to[0] = char(byte);
        return 1;
    }
    case TextEncoding::Utf8:
        if (c < 0x80) {
            to[0] = char(c);
            return 1;
        }
        if (c < 0x800) {
            to[0] = char(0xC0 | (c >> 6));
            to[1] = char(0x80 | (c & 0x3F));
            return 2;
        }
        if (c < 0x10000) {
            to[0] = char(0xE0 | (c >> 12));
            to[1] = char(0x80 | ((c >> 6) & 0x3F));
            to[2] = char(0x80 | (c & 0x3F));
            return 3;
        }
        to[0] = char(0xF0 | (c >> 18));
        to[1] = char(0x80 | ((c >> 12) & 0x3F));
        to[2] = char(0x80 | ((c >> 6) & 0x3F));
        to[3] = char(0x80 | (c & 0x3F));
        return 4;
    case TextEncoding::Utf16Le:
    case TextEncoding::Utf16Be: {
        const bool little = encoding == TextEncoding::Utf16Le;
        const auto put = [&](char16_t unit, char *at) {
            at[little ? 0 : 1] = char(unit & 0xFF);
            at[little ? 1 : 0] = char(unit >> 8);
        };
        if (c < 0x10000) {
            put(char16_t(c), to);
            return 2;
        }
        put(char16_t(0xD800 + ((c - 0x10000) >> 10)), to);
        put(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)), to + 2);
        return 4;
    }
    }
    return 0;
}

} // namespace

EncodedNeedle::EncodedNeedle(const QList<CaseVariants::Variants> &characters, TextEncoding encoding)
    : m_unit(TextEncodings::unitBytes(encoding))
{
    m_characters.reserve(size_t(characters.size()));
    m_forms.reserve(size_t(characters.size()));
    for (const CaseVariants::Variants &variants : characters) {
        Character character{qsizetype(m_forms.size()), 0, std::numeric_limits<int>::max(), 0};
        for (const char32_t variant : variants) {
            Form form;
            form.length = encode(variant, encoding, form.bytes);
            if (form.length == 0)
                continue;
            m_forms.push_back(form);
            ++character.forms;
            character.shortest = std::min(character.shortest, form.length);
            character.longest = std::max(character.longest, form.length);
        }
        // A character the encoding cannot hold in any case: nothing in such a text matches.
        if (character.forms == 0)
            return;
        m_characters.push_back(character);
        m_longest += character.longest;
    }
    if (m_characters.empty())
        return;
    if (m_forms.size() == m_characters.size()) {
        for (const Form &form : m_forms)
            m_only.append(form.bytes, form.length);
    }
    choosePlaces(encoding);
}

void EncodedNeedle::choosePlaces(TextEncoding encoding)
{
    // The probes need a fixed distance between their bytes, which a character of forms of
    // different lengths breaks ("k" or the Kelvin sign in UTF-8): the characters are looked at
    // in runs that such a character ends, and the run of the rarest probes is taken. The
    // first kilobyte of places is enough for two rare bytes, and choosing among them is linear.
    constexpr qsizetype MostPlaces = 1024;
    const qsizetype count = qsizetype(m_characters.size());
    qsizetype places = 0;
    for (qsizetype start = 0; start < count && places < MostPlaces;) {
        std::vector<ByteProbes::Place> run;
        qsizetype i = start;
        for (; i < count && places < MostPlaces; ++i) {
            const Character &character = m_characters[i];
            const bool fixed = character.shortest == character.longest;
            for (int k = 0; k < (fixed ? character.shortest : 1); ++k) {
                ByteProbes::Place place;
                place.character = i;
                for (int f = 0; f < character.forms; ++f)
                    place.bytes.set(static_cast<unsigned char>(m_forms[character.firstForm + f].bytes[k]));
                run.push_back(place);
                ++places;
            }
            if (!fixed)
                break;
        }
        const ByteProbes probes(run, encoding);
        if (!m_probes || probes.candidatesPerMillion() < m_probes->candidatesPerMillion()) {
            m_probes = probes;
            m_anchor = start;
        }
        start = i + 1;
    }
    for (qsizetype i = 0; i < m_anchor; ++i) {
        m_shortestBefore += m_characters[i].shortest;
        m_longestBefore += m_characters[i].longest;
    }
}

qsizetype EncodedNeedle::matchForward(QByteArrayView bytes, qsizetype at, qsizetype first, qsizetype last) const
{
    for (qsizetype i = first; i < last; ++i) {
        const Character &character = m_characters[i];
        qsizetype past = -1;
        for (int f = 0; f < character.forms && past < 0; ++f) {
            const Form &form = m_forms[character.firstForm + f];
            if (at + form.length <= bytes.size() && std::memcmp(bytes.data() + at, form.bytes, size_t(form.length)) == 0)
                past = at + form.length;
        }
        if (past < 0)
            return -1;
        at = past;
    }
    return at;
}

qsizetype EncodedNeedle::matchBackward(QByteArrayView bytes, qsizetype at, qsizetype first, qsizetype last) const
{
    for (qsizetype i = last - 1; i >= first; --i) {
        const Character &character = m_characters[i];
        qsizetype start = -1;
        for (int f = 0; f < character.forms && start < 0; ++f) {
            const Form &form = m_forms[character.firstForm + f];
            if (at >= form.length && std::memcmp(bytes.data() + at - form.length, form.bytes, size_t(form.length)) == 0)
                start = at - form.length;
        }
        if (start < 0)
            return -1;
        at = start;
    }
    return at;
}

std::optional<EncodedNeedle::Found> EncodedNeedle::matchAt(QByteArrayView bytes, qsizetype candidate) const
{
    if (!m_only.isEmpty()) {
        const qsizetype at = candidate - m_shortestBefore;
        if (at < 0 || at + m_only.size() > bytes.size()
            || std::memcmp(bytes.data() + at, m_only.constData(), size_t(m_only.size())) != 0)
            return std::nullopt;
        return Found{at, m_only.size()};
    }
    const qsizetype at = matchBackward(bytes, candidate, 0, m_anchor);
    if (at < 0)
        return std::nullopt;
    const qsizetype past = matchForward(bytes, candidate, m_anchor, qsizetype(m_characters.size()));
    if (past < 0)
        return std::nullopt;
    return Found{at, past - at};
}

std::optional<EncodedNeedle::Found> EncodedNeedle::find(QByteArrayView bytes, qsizetype begin, qsizetype end,
                                                       bool backward) const
{
    if (!m_probes)
        return std::nullopt;
    // Where the probes look from: a match's start plus the bytes of the characters before the
    // anchor, which may differ from match to match by `spread`.
    const qsizetype from = begin + m_shortestBefore;
    qsizetype limit = std::min(end + m_longestBefore, bytes.size() - m_probes->reach() + 1);
    const qsizetype spread = m_longestBefore - m_shortestBefore;
    std::optional<Found> best;
    // Each call goes on from the candidate before: a place is looked at once, and a block
    // again only after a candidate in it.
    for (qsizetype candidate = from < limit ? m_probes->next(bytes.data(), bytes.size(), from, limit) : limit;
         candidate < limit; candidate = m_probes->next(bytes.data(), bytes.size(), candidate + 1, limit)) {
        const std::optional<Found> found = matchAt(bytes, candidate);
        if (!found || found->at < begin || found->at >= end || found->at % m_unit != 0)
            continue;
        if (backward) {
            if (!best || found->at > best->at)
                best = found;
            continue;
        }
        // Forward, a match that begins sooner may still be found a spread further on.
        if (!best || found->at < best->at)
            best = found;
        limit = std::min(limit, candidate + spread + 1);
    }
    return best;
}
