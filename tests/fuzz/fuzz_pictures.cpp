// libFuzzer target: the writers that place pictures (HTML, XLS, DOCX, XLSX,
// PDF, RTF) given arbitrary bytes in a picture column. Each run either
// completes or fails with one of the system's exceptions (EInvalidGraphic
// for bytes that are no picture) and leaves no output file behind.
//
// The first input byte picks the writer; with its top bit set the picture
// is a valid BMP, DIB, PNG, GIF or JPEG header with the rest of the input
// laid over it as (position, value) pairs, so sizes and markers are
// damaged one at a time.
#include "FuzzUtil.h"
#include <QVExport/core/QVXProperties.h>
#include <QVExport/platform/MemDataSet.h>
#include <QVExport/writers/QVXRegistry.h>

#include <QFileInfo>

namespace {

void Put16(QByteArray& b, int at, int v, bool big) {
    b[at + (big ? 1 : 0)] = char(v & 0xFF);
    b[at + (big ? 0 : 1)] = char((v >> 8) & 0xFF);
}

QByteArray Template(int kind) {
    switch (kind % 5) {
    case 0:
        return QVXTest::Bmp24(3, 2);
    case 1:
        return QVXTest::Bmp24(2, 3).mid(14); // a bare DIB
    case 2: {
        QByteArray b("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x05\0\0\0\x03\x08\x02\0\0\0\0\0\0\0"
                     "\0\0\0\0IEND\xae\x42\x60\x82",
                     45);
        return b;
    }
    case 3: {
        QByteArray b("GIF89a\x04\0\x02\0\x80\0\0\0\0\0\xff\xff\xff,\0\0\0\0\x04\0\x02\0\0\x02\x02"
                     "D\x01\0;",
                     36);
        return b;
    }
    default: {
        // SOI, an APP0 segment, a baseline frame header of 6 x 4, EOI.
        QByteArray b("\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0"
                     "\xFF\xC0\0\x0b\x08\0\0\0\0\x01\x01\x11\0\xFF\xD9",
                     35);
        Put16(b, 25, 4, true);
        Put16(b, 27, 6, true);
        return b;
    }
    }
}

QVX::TTableTypeExport Format(uint8_t b, bool& embedded) {
    static const QVX::TTableTypeExport types[] = {QVX::teHTML,     QVX::teHTML,      QVX::teXLS,
                                                  QVX::teWord2007, QVX::teExcel2007, QVX::tePDF,
                                                  QVX::teRTF,      QVX::teXLS};
    embedded = (b & 7) == 1;
    return types[b & 7];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    QVXFuzz::EnsureApp();
    if (Size == 0 || Size > (1 << 18)) return 0;
    QVXFuzz::TCleanFolder clean;
    QByteArray pic;
    if (Data[0] & 0x80) {
        pic = Template((Data[0] >> 3) & 0x0F);
        for (size_t i = 1; i + 1 < Size; i += 2) {
            const size_t pos = Data[i] % size_t(pic.size());
            pic[qsizetype(pos)] = char(Data[i + 1]);
        }
        if (Size % 3 == 0) pic.truncate(qsizetype(Data[Size - 1]) % (pic.size() + 1));
    } else {
        pic = QByteArray(reinterpret_cast<const char*>(Data + 1), qsizetype(Size - 1));
    }
    bool embedded = false;
    const QVX::TTableTypeExport type = Format(Data[0], embedded);
    std::unique_ptr<QVX::TQVExportBaseComponent> w(QVX::CreateExportComponent(type));
    if (!w) return 0;
    if (embedded)
        QVX::SetPublishedProperty(*w, QStringLiteral("EmbeddedImages"), QStringLiteral("true"));

    QVX::TMemDataSet ds;
    ds.AddFieldDef(QStringLiteral("ID"), QVX::ftInteger);
    ds.AddFieldDef(QStringLiteral("PIC"), QVX::ftGraphic);
    ds.Open();
    ds.AppendRecord({1, pic});
    ds.AppendRecord({2, QVX::VarNull()});
    w->AnimatedStatus = false;
    w->Options = QVXFuzz::QuietOptions(false);
    w->ColumnSource = QVX::csDataSet;
    w->SetDataSet(&ds);
    const QString file = QVXFuzz::TempFile(QStringLiteral("out") + w->Extension().toLower());
    w->SetFileName(file);
    bool done = false;
    try {
        w->Execute();
        done = w->ExportResult() == QVX::erCompleted;
    } catch (const QVX::Exception& e) {
        if (e.Message().isEmpty()) QVXFuzz::Fail("an exception without a message");
    }
    if (done) {
        if (QFileInfo(file).size() <= 0) QVXFuzz::Fail("a completed run wrote no file");
    } else if (QFileInfo::exists(file)) {
        QVXFuzz::Fail("a failed run left its output file");
    }
    return 0;
}
