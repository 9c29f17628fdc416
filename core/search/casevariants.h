#pragma once

#include <QVarLengthArray>

// The characters a search without case takes for one another: those of the same simple case
// folding, as QString compares them without case (so "k" takes "K" and the Kelvin sign "K",
// and "σ" takes "Σ" and "ς").
namespace CaseVariants {

// Every character that folds as c does, c first. Unicode has at most four that fold alike.
using Variants = QVarLengthArray<char32_t, 4>;
Variants of(char32_t c);

} // namespace CaseVariants
