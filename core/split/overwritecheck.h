#pragma once

struct PartNaming;

// Whether one of a run's parts 1 to `parts` would be written over the source file, however
// the paths reach it: "/./", links, hard links.
bool wouldOverwriteSource(const PartNaming &naming, int parts);
