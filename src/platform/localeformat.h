#pragma once

#include <string>

#include <QLocale>
#include <QString>

#include "macros/builtinmacros.h"

namespace qnlv::platform {

// The separators and date and time formats of a Qt locale in the form the
// value functions read, as Windows-1252 text. The C locale gives the core's
// defaults exactly. Qt has no patterns for what the core does not write:
// weekday names, time zones, milliseconds and AM/PM drop out (the clock is
// then the 24-hour one), month names become two-digit months. A separator or
// literal that Windows-1252 cannot hold falls back to the core's default.
TFormatSettings formatSettingsFor(const QLocale& locale);

// One Qt date or time pattern in the core's letters (see TFormatSettings);
// empty when a literal between two fields cannot be written in Windows-1252.
std::string patternFromQt(const QString& qtPattern);

} // namespace qnlv::platform
