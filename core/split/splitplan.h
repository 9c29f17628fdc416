#pragma once

#include "core/split/partnames.h"
#include "core/split/partplan.h"

// Where a run would begin each part of a text, and what it would call it.
struct SplitPlan
{
    PartPlan plan;
    PartNaming naming;

    // The file name of a part counted from 0, as the run writes it.
    QString nameOf(int part) const { return FileNameOf(naming.path(part + 1)); }
};
