#pragma once

#include "core/split/partnames.h"

#include <QString>

// What a run is asked to do, once: the text's file, the folder its parts go to, how many and
// how they are named.
struct SplitSettings
{
    QString sourcePath;
    QString folder; // empty while none is chosen; a relative one is taken against the current directory
    int partCount = 2;
    NamingScheme scheme = NamingScheme::PartIndex;

    PartNaming naming() const { return PartNaming{folder, scheme, sourcePath}; }
};
