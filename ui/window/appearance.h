#pragma once

class QWidget;

// The look both windows share: Tahoma 8 point (11 pixels at 96 dpi; Debian's fonts-wine has
// one, else Liberation Sans stands in) on the palette's grey nearest the classic scroll-bar
// colour.
namespace Appearance {

void apply(QWidget *window);

} // namespace Appearance
