// libFuzzer target: an archive read from arbitrary bytes either loads or
// raises an EZipFileError (checksum errors included) with bounded memory;
// what loads inflates entry by entry or fails the same way, and saves and
// loads again with the same names and content.
#include <QVExport/zip/QVXZipFile.h>

#include <QBuffer>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    QBuffer in;
    in.setData(reinterpret_cast<const char*>(Data), qsizetype(Size));
    in.open(QIODevice::ReadOnly);
    QVX::TZipArchive zip;
    zip.MaxUncompressedSize = 64 << 20;
    try {
        zip.LoadFromStream(&in);
    } catch (const QVX::EZipFileError&) {
        return 0;
    }
    QList<QByteArray> contents;
    for (int i = 0; i < zip.Count(); ++i) {
        try {
            contents.append(zip.GetUncompressed(i));
            // Headers that disagree are rebuilt, as the writers do.
            if (zip.Files[i]->CommonFileHeader.Crc32 != zip.Files[i]->CentralCommonFileHeader.Crc32)
                zip.SetUncompressed(i, contents.last());
        } catch (const QVX::EZipFileError&) {
            contents.append(QByteArray());
            zip.SetUncompressed(i, QByteArray());
        }
    }
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    zip.SaveToStream(&out);
    out.close();
    out.open(QIODevice::ReadOnly);
    QVX::TZipArchive again;
    try {
        again.LoadFromStream(&out);
    } catch (const QVX::EZipFileError& e) {
        std::fprintf(stderr, "saved archive does not load: %s\n", e.what());
        std::abort();
    }
    if (again.Count() != zip.Count()) {
        std::fprintf(stderr, "entry count changed: %d -> %d\n", zip.Count(), again.Count());
        std::abort();
    }
    for (int i = 0; i < again.Count(); ++i) {
        if (again.Files[i]->FileName != zip.Files[i]->FileName) std::abort();
        if (again.GetUncompressed(i) != contents[i]) {
            std::fprintf(stderr, "content of entry %d changed\n", i);
            std::abort();
        }
    }
    return 0;
}
