#pragma once

class QWidget;

// The look both windows share: Tahoma 8 point (11 pixels at 96 dpi; whatever fontconfig
// puts in its place) on the palette's grey nearest the classic scroll-bar colour.
namespace Appearance {

void apply(QWidget *window);

} // namespace Appearance
