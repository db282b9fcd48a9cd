// libFuzzer target: a specification read from arbitrary bytes either loads
// or raises EQVXSpecificationError; what was loaded saves, loads and saves
// again to the same bytes. The export base and a writer of the build read
// each input, so the keys of the formats' own settings are fuzzed too.
#include <QVExport/core/QVXSpecification.h>
#include <QVExport/writers/QVXRegistry.h>

#include <QBuffer>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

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

// A new component: the export base for -1, else the writer of that format.
std::unique_ptr<QVX::TQVExportBaseComponent> Create(int Format) {
    if (Format < 0) return std::make_unique<QVX::TQVExportBaseComponent>();
    return std::unique_ptr<QVX::TQVExportBaseComponent>(
        QVX::CreateExportComponent(QVX::TTableTypeExport(Format)));
}

void Check(int Format, const QByteArray& input) {
    std::unique_ptr<QVX::TQVExportBaseComponent> first = Create(Format);
    if (!first) return;
    try {
        Load(*first, input);
    } catch (const QVX::EQVXSpecificationError&) {
        return;
    }
    // A TableType that names no format leaves the extension of the file name
    // as loaded; the next load adapts it to the format kept.
    first->SetTableType(first->TableType());
    const QByteArray saved = Save(*first);
    std::unique_ptr<QVX::TQVExportBaseComponent> second = Create(Format);
    try {
        Load(*second, saved);
    } catch (const QVX::EQVXSpecificationError& e) {
        std::fprintf(stderr, "format %d: saved specification does not load: %s\n", Format,
                     e.what());
        std::abort();
    }
    const QByteArray again = Save(*second);
    if (again != saved) {
        qsizetype i = 0;
        while (i < saved.size() && i < again.size() && saved[i] == again[i]) ++i;
        std::fprintf(stderr,
                     "format %d: specification changed on a second round trip at byte %lld\n"
                     "first:  %s\nsecond: %s\n",
                     Format, static_cast<long long>(i),
                     saved.mid(i - 40 < 0 ? 0 : i - 40, 80).toHex().constData(),
                     again.mid(i - 40 < 0 ? 0 : i - 40, 80).toHex().constData());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    // Writers take a while to create: each input goes to the export base and
    // to one writer, chosen by its length.
    static const std::vector<int> formats = [] {
        std::vector<int> v;
        for (int t = 0; t < QVX::TableTypeCount; ++t)
            if (QVX::CanWriteFormat(QVX::TTableTypeExport(t))) v.push_back(t);
        return v;
    }();
    const QByteArray input(reinterpret_cast<const char*>(Data), qsizetype(Size));
    Check(-1, input);
    if (!formats.empty()) Check(formats[Size % formats.size()], input);
    return 0;
}
