#pragma once

#include <QString>

// What a user does in a large text once it is open, through the window: finding a word, going
// to a line, and changing the part count while the parts' marks are on screen.
namespace LargeTextCases {

// Drops the text on the window, waits until it is read whole, then finds `word` from the
// text's start (Find bar, Enter), goes to `line` (Go to Line dialog, Enter), drags the
// vertical scroll bar to its end and changes the part count a few times; prints how long each
// took to show its answer, and the event loop's longest hold-up during the search.
int exploreText(const QString &path, const QString &word, qint64 line);

} // namespace LargeTextCases
