#pragma once

#include "core/partnames.h"

#include <QString>

// What START reads from the window, once: the controls that could change it are locked
// for the whole run.
struct SplitSettings
{
    QString sourcePath;
    QString folder; // empty while none is chosen
    double partCount = 2; // as the part count box reads it
    NamingScheme scheme = NamingScheme::PartIndex;
};
