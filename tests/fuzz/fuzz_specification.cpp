// libFuzzer target: a specification read from arbitrary bytes either loads
// or raises EQVXSpecificationError; what was loaded saves, loads and saves
// again to the same bytes.
#include "core/QVXSpecification.h"

#include <QBuffer>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

QByteArray Save(QVX::TQVExportBaseComponent& c) {
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    c.SaveSpecificationToStream(&b, QStringLiteral("fuzz"));
    return b.data();
}

void Load(QVX::TQVExportBaseComponent& c, const QByteArray& data) {
    QBuffer b;
    b.setData(data);
    b.open(QIODevice::ReadOnly);
    c.LoadSpecificationFromStream(&b);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const QByteArray input(reinterpret_cast<const char*>(Data), qsizetype(Size));
    QVX::TQVExportBaseComponent first;
    try {
        Load(first, input);
    } catch (const QVX::EQVXSpecificationError&) {
        return 0;
    }
    // A TableType that names no format leaves the extension of the file name
    // as loaded; the next load adapts it to the format kept.
    first.SetTableType(first.TableType());
    const QByteArray saved = Save(first);
    QVX::TQVExportBaseComponent second;
    try {
        Load(second, saved);
    } catch (const QVX::EQVXSpecificationError& e) {
        std::fprintf(stderr, "saved specification does not load: %s\n", e.what());
        std::abort();
    }
    const QByteArray again = Save(second);
    if (again != saved) {
        qsizetype i = 0;
        while (i < saved.size() && i < again.size() && saved[i] == again[i]) ++i;
        std::fprintf(stderr,
                     "specification changed on a second round trip at byte %lld\n"
                     "first:  %s\nsecond: %s\n",
                     static_cast<long long>(i),
                     saved.mid(i - 40 < 0 ? 0 : i - 40, 80).toHex().constData(),
                     again.mid(i - 40 < 0 ? 0 : i - 40, 80).toHex().constData());
        std::abort();
    }
    return 0;
}
