#pragma once

#include "ui/editor/rowfinder.h"

#include <QList>
#include <QString>

#include <optional>

class Document;

// The text a screen reader is given. The characters of a text of gigabytes cannot be counted
// from its start on every caret move, so offsets count UTF-16 units from the start of a
// window of rows around the caret: up to Rows rows above and below it, and no more than
// Bytes bytes on each side. The window stays put while the caret moves within its middle, so
// that offsets hold from one caret move to the next; it is centred on the caret again once the
// caret leaves the middle or the text changes.
class AccessibleTextWindow
{
public:
    static constexpr int Rows = 100;
    static constexpr qint64 Bytes = qint64(32) << 10;

    // The window for a caret at the place, moved there when needed.
    void follow(const Document &document, const RowFinder &rows, qint64 caret);
    // The text changed: the window is found anew.
    void forget() { m_valid = false; }
    // What a screen reader is told of an edit inside the window: where, what went, what came.
    struct Edit
    {
        int offset = 0;
        QString removed;
        QString added;
    };
    // The text changed: [position, position + removed) is now [position, position + added).
    // When that lies inside the window and adds little, the window keeps its start and takes
    // the change in; otherwise it is found anew, and there is nothing to tell.
    std::optional<Edit> change(const Document &document, qint64 position, qint64 removed, qint64 added);

    qint64 start() const { return m_start; }
    qint64 end() const { return m_end; }
    const QString &text() const { return m_text; }
    bool contains(qint64 place) const { return place >= m_start && place <= m_end; }
    // Offsets of places in the window (the window's ends for those outside), and back.
    int offsetOf(qint64 place) const;
    qint64 placeOf(int offset) const;

private:
    bool isInMiddle(qint64 place) const;

    bool m_valid = false;
    qint64 m_start = 0;
    qint64 m_end = 0;
    // Where the window's middle (a quarter of its rows from each end) begins and ends.
    qint64 m_middleStart = 0;
    qint64 m_middleEnd = 0;
    QString m_text;
    QList<qint64> m_places;
};
