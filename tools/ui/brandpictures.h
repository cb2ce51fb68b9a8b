#pragma once
// The program's own pictures, drawn at run time (no artwork files): the splash picture, the
// maker's trademark, the About box background and the program icon. Each shows the product
// title and the maker's mark over a gradient.

#include "kqtoolsui_export.h"

#include <QIcon>
#include <QPixmap>
#include <QSize>

// The splash picture (435 x 335).
inline constexpr QSize KQ_SPLASH_PICTURE_SIZE(435, 335);
// The maker's trademark picture (101 x 57).
inline constexpr QSize KQ_TRADEMARK_PICTURE_SIZE(101, 57);
// The About box background (the box takes its size).
inline constexpr QSize KQ_ABOUT_PICTURE_SIZE(440, 280);
// The colour of the About background that is made see-through (pure green, COLORREF 0x00FF00).
inline constexpr unsigned KQ_ABOUT_COLOUR_KEY = 0x00FF00;

KQTOOLSUI_EXPORT QString KQMakerMark(); // "zoTremont®"

KQTOOLSUI_EXPORT QPixmap KQDrawSplashPicture();
KQTOOLSUI_EXPORT QPixmap KQDrawTrademarkPicture();
// Rounded corners in the colour key; the rest a light gradient with a title band.
KQTOOLSUI_EXPORT QPixmap KQDrawAboutPicture();
// The program icon in the sizes a desktop asks for (16 to 128).
KQTOOLSUI_EXPORT QIcon KQDrawProgramIcon();
