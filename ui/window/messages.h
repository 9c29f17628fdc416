#pragma once

#include "core/shared/failure.h"
#include "core/split/splitrun.h"

#include <QString>

// The sentences the window tells the user in its boxes and notices, each written once: the
// core tells what happened as values, and these put it in words.
namespace Messages {

// "Cannot open file \"<path>\". <why>", "The file \"<path>\" changed while it was split.", ...
QString failure(const FileFailure &failure);
// Why START does nothing: "No text to splitt.", ... (the file's change aside: see failure()).
QString refusal(SplitRun::Refusal refusal);

} // namespace Messages
