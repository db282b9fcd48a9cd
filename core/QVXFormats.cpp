/*
 * Keeps one process-wide table of output formats behind a mutex. Registration holds the entries
 * sorted by type, and lookups hand out copies, so a caller's entry stays usable when another
 * thread replaces or drops the stored one.
 */
#include <QVExport/core/QVXFormats.h>

#include <QMutex>
#include <QMutexLocker>

#include <algorithm>

namespace QVX {

namespace {

struct TFormatTable {
    QMutex Lock;
    std::vector<TQVXFormat> Entries; // sorted by Type
};

TFormatTable& Table() {
    // Built on first use, so code that registers during static initialisation finds a ready table.
    static TFormatTable t;
    return t;
}

} // namespace

void RegisterFormat(TQVXFormat Format) {
    TFormatTable& t = Table();
    QMutexLocker lock(&t.Lock);
    // Finds the first entry not below the new type: with 1 and 4 stored, 3 goes in before 4, while
    // 4 meets its own entry and replaces it.
    auto it = std::lower_bound(
        t.Entries.begin(), t.Entries.end(), Format.Type,
        [](const TQVXFormat& e, TTableTypeExport type) { return int(e.Type) < int(type); });
    if (it != t.Entries.end() && it->Type == Format.Type)
        *it = std::move(Format);
    else
        t.Entries.insert(it, std::move(Format));
}

void UnregisterFormat(TTableTypeExport Type) {
    TFormatTable& t = Table();
    QMutexLocker lock(&t.Lock);
    std::erase_if(t.Entries, [Type](const TQVXFormat& e) { return e.Type == Type; });
}

std::optional<TQVXFormat> FindFormat(TTableTypeExport Type) {
    TFormatTable& t = Table();
    QMutexLocker lock(&t.Lock);
    for (const TQVXFormat& e : t.Entries)
        if (e.Type == Type) return e;
    return std::nullopt;
}

std::vector<TQVXFormat> RegisteredFormats() {
    TFormatTable& t = Table();
    QMutexLocker lock(&t.Lock);
    return t.Entries;
}

} // namespace QVX
