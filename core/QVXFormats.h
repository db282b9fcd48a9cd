// The table of output formats: one entry per format with its names, file
// extensions, display name, the factory of its writer and whether this
// machine can write it. The writer folders fill it when the program starts
// (writers/QVXWriterFormats.cpp, zip/QVXZipFormats.cpp); libraries
// above the core add their formats at run time with RegisterFormat.
#pragma once

#include <QVExport/core/QVXTypes.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QObject;

namespace QVX {

class TQVExportBaseComponent;

using TQVXWriterFactory = std::function<std::unique_ptr<TQVExportBaseComponent>(QObject* Owner)>;

struct TQVXFormat {
    TTableTypeExport Type = teText;
    // The short name, e.g. "Excel2007" (the value name without "te").
    QString Name;
    // File extensions without the dot, lower case; the first is the usual one.
    QStringList Extensions;
    // The name shown to users; empty: language string 29 + ordinal.
    QString DisplayName;
    TQVXWriterFactory Create;
    // Whether this machine can write the format now (e.g. an office is
    // installed); empty: always. Asked on every query, so keep it cheap or
    // cache inside.
    std::function<bool()> Available;
    // Why the format cannot be written when Available says no, e.g.
    // "needs LibreOffice".
    QString Requires;

    bool IsAvailable() const { return Create && (!Available || Available()); }
};

// The entry of a writer class: its type, short name, extensions and a
// factory that makes it.
template <class Writer>
TQVXFormat FormatEntry(TTableTypeExport Type, const char* Name, QStringList Extensions = {}) {
    TQVXFormat f;
    f.Type = Type;
    f.Name = QString::fromLatin1(Name);
    f.Extensions = std::move(Extensions);
    f.Create = [](QObject* Owner) { return std::make_unique<Writer>(Owner); };
    return f;
}

// Adds a format, or replaces the entry of the same type. Thread-safe.
void RegisterFormat(TQVXFormat Format);
// Drops the entry of a type (a library that goes away).
void UnregisterFormat(TTableTypeExport Type);
// The entry of a type, if any is registered.
std::optional<TQVXFormat> FindFormat(TTableTypeExport Type);
// Every entry, in the order of TTableTypeExport.
std::vector<TQVXFormat> RegisteredFormats();

} // namespace QVX
