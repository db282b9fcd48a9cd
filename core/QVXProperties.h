// Published properties by name, from text.
#pragma once

#include "ExportDS.h"

namespace QVX {

class EQVXPropertyError : public Exception {
    using Exception::Exception;
};

// Reads C escapes: \t \n \r \0 \\ \" \' \xHH \uHHHH; other characters stay.
QString UnescapeC(const QString& s);

// Sets the published property Name of a component from Text: enumerations
// by value name (or number), sets as comma lists, booleans (true/false,
// 1/0, yes/no), numbers, strings with C escapes, string lists split at new
// lines. "Gadget.Property" reaches settings objects (DataFormats, SendTo,
// ExportStyle, PageSetup, Statistic). Raises EQVXPropertyError.
void SetPublishedProperty(TQVXCustomBaseComponent& C, const QString& Name, const QString& Text);

} // namespace QVX
