/*
 * Builds a whole workbook in memory as one run of BIFF records, a globals substream followed by a
 * worksheet substream, then wraps it in a compound file and saves it. SaveToWorkbook drives
 * everything; the record helpers of the base class call back into the WriteBuffer override here,
 * which appends to the byte array OStream points at. OStream and the style, object and string
 * tables are set up before the first record and dropped before the file is opened, so a failure
 * while building leaves the target untouched.
 */
#include <QVExport/writers/xls/QVX2XLSWorkBook.h>

#include <QVExport/platform/SysUtils.h>
#include <QVExport/writers/xls/QVXCompoundFile.h>

#include <QDir>
#include <QSaveFile>

namespace QVX {

using namespace Biff;

TQVExportToXLSWorkBook::TQVExportToXLSWorkBook(QObject* AOwner) : TQVExportToCustomXLS(AOwner) {
    Version = exvExcel5;
}

void TQVExportToXLSWorkBook::WriteBuffer(const void* Bytes, qint32 Count) {
    // Without an OStream, that is outside SaveToWorkbook, the bytes are dropped silently.
    if (Count > 0 && OStream) OStream->append(static_cast<const char*>(Bytes), Count);
}

void TQVExportToXLSWorkBook::WriteRecordHeader(QIODevice* Stream, qint64 RecType, qint64 Size) {
    // A null Stream makes PutRecordHeader go through WriteBuffer, so header and body land in the
    // same array.
    PutRecordHeader(Stream, RecType, Size);
}

void TQVExportToXLSWorkBook::WriteFormat(int Index, const QString& Format, bool) {
    QByteArray b;
    b.append(char(Index)).append(char(Index >> 8));
    // The text length takes two bytes with Unicode strings and one before; longer formats are cut
    // to 255 characters.
    AppendString(b, Format, UnicodeStrings() ? 2 : 1, 255);
    Record(0x041E, b);
}

void TQVExportToXLSWorkBook::WriteDimensions(int intRowCount, int intColCount) {
    const int c = intColCount < 256 ? std::max(intColCount - 1, 0) : 254;
    char b[14] = {};
    if (Version >= exvExcel8) {
        // The row field is 32 bits wide in BIFF8 and 16 bits before, hence the clamp in the other
        // branch. It holds the row count, one past the last row; the first row and column stay 0.
        Set32(b + 4, quint32(std::max(intRowCount, 0)));
        Set16(b + 10, quint16(c));
        Record(0x0200, b, 14);
    } else {
        Set16(b + 2, quint16(std::clamp(intRowCount, 0, 0xFFFF)));
        Set16(b + 6, quint16(c));
        Record(0x0200, b, 10);
    }
}

void TQVExportToXLSWorkBook::SaveToWorkbook() {
    if (Version < exvExcel5)
        throw EQVXExcelException(
            QStringLiteral("Version number for MS Excel workbook must be greater than 5"));
    Styles = std::make_unique<TQVXSheetStyles>(FPlainFont, GetMaxFontCount());
    lstObjects = std::make_unique<TXLSObjects>();
    lstSST = std::make_unique<TQVXXLSSST>(Version >= exvExcel8, GetMaxBuffSize());
    QByteArray data;
    OStream = &data;
    const bool b8 = Version >= exvExcel8;
    // OStream points at the local data, so it must be cleared on the error path as well as the
    // normal one.
    auto cleanup = [&]() {
        OStream = nullptr;
        Styles.reset();
        lstObjects.reset();
        lstSST.reset();
    };
    try {
        char b[112];
        std::memset(b, 0, sizeof b);
        Set16(b, b8 ? 0x0600 : 0x0500);
        Set16(b + 2, 0x0005);
        Set16(b + 6, 0x07CD);
        if (b8) Set32(b + 8, 0x000080C1), Set32(b + 12, 0x00000206);
        Record(0x0809, b, b8 ? 16 : 8);
        // WRITEACCESS: the user name, cut to fit, padded with spaces.
        QByteArray wa;
        // The body is 112 bytes: 2 for the length, 1 for the width flag and 54 * 2 = 108 for wide
        // text make 111, or 109 narrow characters make exactly 112. Before BIFF8 it is 1 + 111.
        AppendString(wa, UserName, b8 ? 2 : 1,
                     b8 ? (TQVXXLSSST::CharWidth(UserName, true) == 2 ? 54 : 109) : 111);
        if (wa.size() > 112) wa.truncate(112);
        wa.append(QByteArray(112 - wa.size(), ' '));
        Record(0x005C, wa);
        Record16(0x0042, b8 ? 1200 : 1252);
        if (b8) {
            Record16(0x0161, 0);
            Record16(0x013D, 1);
            Record16(0x009C, 14);
        }
        Record16(0x0019, 0);
        Record16(0x0012, 0);
        Record16(0x0013, 0);
        if (b8) {
            Record16(0x01AF, 0);
            Record16(0x01BC, 0);
        }
        const quint16 win1[9] = {100, 100, 10000, 7000, 0x0038, 0, 0, 1, 600};
        for (int i = 0; i < 9; ++i) Set16(b + 2 * i, win1[i]);
        Record(0x003D, b, 18);
        for (quint16 t : {0x0040, 0x008D, 0x0022, 0x000E, 0x01B7, 0x00DA})
            Record16(t, t == 0x000E ? 1 : 0);
        TFont arial;
        arial.Name = QStringLiteral("Arial");
        arial.Size = 8;
        Styles->Fonts.push_back(arial);
        // XF records name fonts and number formats by index, and styles name XF records, so the
        // four calls keep this order.
        WriteFontFormats();
        WriteFormats();
        WriteXF5s();
        WriteStyles();
        if (b8) Record16(0x0160, 0);
        QByteArray bs(6, '\0');
        AppendString(bs, u"Sheet1", 1, 31);
        // Skips the 4-byte record header: the sheet's stream offset is the first field of the
        // body, written as zero for now.
        const qsizetype boundPos = data.size() + 4;
        Record(0x0085, bs);
        if (b8) {
            Set16(b, 1);
            Set16(b + 2, 1);
            Record(0x008C, b, 4);
        }
        WriteRecordHeader(nullptr, 10, 0);
        // With the globals closed, the current size is where the worksheet BOF will start. Adding
        // a globals record after this step would make the offset wrong.
        Set32(data.data() + boundPos, quint32(data.size()));

        // WINDOW1 left 0x0038 and 1 in bytes 8 to 15, which the 16-byte BIFF8 BOF below writes
        // without setting them.
        std::memset(b, 0, 16);
        Set16(b, b8 ? 0x0600 : 0x0500);
        Set16(b + 2, 0x0010);
        Set16(b + 4, 0x2775);
        Set16(b + 6, 0x07CD);
        Record(0x0809, b, b8 ? 16 : 8);
        Record16(0x000D, 1);
        Record16(0x000C, 100);
        Record16(0x000F, 1);
        Record16(0x005F, 1);
        Record16(0x002A, 0);
        Record16(0x002B, 0);
        Record16(0x0082, 1);
        const QStringList* lists[2] = {&PageHeader, &PageFooter};
        for (int k = 0; k < 2; ++k) {
            if (lists[k]->isEmpty()) continue;
            QString text;
            for (const QString& l : *lists[k]) text += l + QStringLiteral("\r\n");
            QByteArray h;
            // Line breaks count towards the limit: two lines of 130 characters make 264, so 9 are
            // lost, counted as one truncated value.
            if (text.size() > 255) ++Statistic.TruncatedValues;
            AppendString(h, text, b8 ? 2 : 1, 255);
            Record(k == 0 ? 0x0014 : 0x0015, h);
        }
        Set16(b, 0x0010);
        Set16(b + 2, 0x00FF);
        Record(0x0225, b, 4);
        Record16(0x0055, 8);
        WriteDimensions(3, 4);
        WriteRecordHeader(nullptr, 10, 0);
    } catch (...) {
        cleanup();
        throw;
    }
    cleanup();

    // Written beside the target and moved into place.
    CreateDirIfNotExists(FileName());
    QSaveFile file(FileName());
    if (!file.open(QIODevice::WriteOnly))
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2")
                                .arg(QDir::toNativeSeparators(FileName()), file.errorString()));
    QBuffer stream(&data);
    stream.open(QIODevice::ReadOnly);
    TQVXByteWriter w;
    w.SetDevice(&file);
    WriteCompoundFile(w, Version == exvExcel5 ? QStringLiteral("Book") : QStringLiteral("Workbook"),
                      {&stream});
    w.Flush();
    // QSaveFile remembers earlier write errors and then refuses to commit, so they surface here
    // and an existing file stays as it was.
    if (!file.commit())
        throw EWriteError(QStringLiteral("Cannot write file \"%1\". %2")
                              .arg(QDir::toNativeSeparators(FileName()), file.errorString()));
}

} // namespace QVX
