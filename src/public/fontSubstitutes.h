#pragma once
#include <QString>

// The forms ask for "Microsoft Yahei" (also by its Chinese name). Maps both
// to an installed CJK family so Chinese text renders and layouts stay the
// same from one machine to the next; a fontconfig alias would not do, since
// QFontDatabase does not list it. Returns the family used, empty when none
// of the known CJK families is installed.
QString installDialogFontSubstitutes();

// The family the application font asks for.
extern const char* const dialogFontFamily;   // "Microsoft Yahei"
