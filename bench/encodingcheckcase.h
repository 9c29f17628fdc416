#pragma once

#include <QString>

// What finding out that a text without a byte-order mark is UTF-8 costs beside indexing its
// lines, both over the same bytes on one thread, a step at a time as the reading does them.
namespace EncodingCheckCase {

// Prints each of `repeats` runs of both, taken in turn: "index=" and "check=" once a repeat (in
// seconds), "checkFromMemory=" for the check over the whole text at once, and "wellFormed="
// (1 when the text is all UTF-8).
int measure(const QString &path, int repeats);

} // namespace EncodingCheckCase
