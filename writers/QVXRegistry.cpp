/*
 * Looks up export formats in the shared format table on each call and keeps no state of its own,
 * so results follow what is registered at that moment.
 */
#include <QVExport/writers/QVXRegistry.h>

#include <QVExport/core/QVXLang.h>

#include <QMetaEnum>

namespace QVX {

std::unique_ptr<TQVExportBaseComponent> MakeExportComponent(TTableTypeExport t, QObject* Owner) {
    const std::optional<TQVXFormat> f = FindFormat(t);
    if (!f || !f->IsAvailable()) return nullptr;
    return f->Create(Owner);
}

TQVExportBaseComponent* CreateExportComponent(TTableTypeExport t, QObject* Owner) {
    return MakeExportComponent(t, Owner).release();
}

bool CanWriteFormat(TTableTypeExport t) {
    const std::optional<TQVXFormat> f = FindFormat(t);
    return f && f->IsAvailable();
}

bool FormatOfExtension(QStringView Extension, TTableTypeExport& Format) {
    if (Extension.startsWith(u'.')) Extension = Extension.sliced(1);
    if (Extension.isEmpty()) return false;
    // The first entry listing the extension wins, so table order settles duplicates; Format stays
    // untouched when nothing matches.
    for (const TQVXFormat& f : RegisteredFormats())
        for (const QString& e : f.Extensions)
            if (Extension.compare(e, Qt::CaseInsensitive) == 0) {
                Format = f.Type;
                return true;
            }
    return false;
}

bool FormatOfName(QStringView Name, TTableTypeExport& Format) {
    Name = Name.trimmed();
    // Extensions are tried before value names. The names below come from the enum, not the table,
    // so success doesn't prove that a writer exists.
    if (FormatOfExtension(Name, Format)) return true;
    const QMetaEnum e = QMetaEnum::fromType<TTableTypeExport>();
    for (int i = 0; i < e.keyCount(); ++i) {
        // Dropping two characters turns "teXLS" into "XLS"; every key must therefore have at least
        // two.
        const QLatin1StringView key(e.key(i));
        if (Name.compare(key, Qt::CaseInsensitive) == 0 ||
            Name.compare(key.sliced(2), Qt::CaseInsensitive) == 0) {
            Format = TTableTypeExport(e.value(i));
            return true;
        }
    }
    return false;
}

QString FormatDisplayName(TTableTypeExport t) {
    const std::optional<TQVXFormat> f = FindFormat(t);
    if (f && !f->DisplayName.isEmpty()) return f->DisplayName;
    // Ordinal 3 gives string 32, so reordering the enum shifts these names.
    return DefaultLanguageString(29 + int(t));
}

} // namespace QVX
