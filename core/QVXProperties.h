// Published properties by name, from text.
#pragma once

#include <QVExport/core/ExportDS.h>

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

// The value of a published property as SetPublishedProperty takes it.
QString PublishedPropertyText(TQVXCustomBaseComponent& C, const QString& Name);

struct TPublishedPropertyInfo {
    QString Name;       // "Separator", "DataFormats.DateOrder"
    QString Type;       // "enumeration", "set", "boolean", "integer", "number", ...
    QStringList Values; // value names of enumerations and sets
};
// Every published property that SetPublishedProperty can set, settings
// objects' properties after the component's own.
std::vector<TPublishedPropertyInfo> PublishedProperties(TQVXCustomBaseComponent& C);

// Raises EQVXInvalidPropertyException naming the first published
// enumeration of C or of its settings objects whose value is none of its
// type's values (e.g. CharacterSet set to 99 in code). Runs call it first.
void CheckPublishedValues(TQVXCustomBaseComponent& C);

} // namespace QVX
