#pragma once

#include <QString>

// What finding out that a text without a byte-order mark is UTF-8 costs beside indexing its
// lines, both over the same bytes in memory on one thread, as the reading does them.
namespace EncodingCheckCase {

// Prints the best of two runs of each, taken in turn: "index=", "check=" (in seconds) and
// "wellFormed=" (1 when the text is all UTF-8).
int measure(const QString &path);

} // namespace EncodingCheckCase
