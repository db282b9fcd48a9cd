// Default texts of the language strings, by id.
#pragma once

#include <QString>

namespace QVX {

constexpr int LanguageStringCount = 173;

// The default text of a language string; empty for ids without one.
QString DefaultLanguageString(int id);

} // namespace QVX
