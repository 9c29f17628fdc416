#pragma once

#include <QByteArrayView>
#include <QList>

// Bytes of a text in the order they come, where they lie: a text held in one place is one
// piece, one that its holder keeps with other bytes between is several.
using TextPieces = QList<QByteArrayView>;
