/*
 * Writes BIFF workbooks in two layouts chosen by Version. From Excel 5 on, sheet records go to a
 * temporary file during the run; WriteFileEnd then builds the workbook globals in memory, fills in
 * the sheet offsets and hands all parts in order to WriteCompoundFile. Earlier generations write
 * the file head first, hold the cells in a temporary file and copy them behind the font and XF
 * records. WriteBuffer directs the bytes: to FGlobals while FToGlobals is set, else to Target().
 * With fitted widths in the compound layout, the cells get a second file, so that the widths can
 * still go before them.
 */
#include <QVExport/writers/xls/QVX2XLS.h>

#include <QVExport/writers/xls/QVXCompoundFile.h>

#include <cstring>

namespace QVX {

using namespace Biff;

TQVExportToXLS::TQVExportToXLS(QObject* AOwner) : TQVExportToCustomXLS(AOwner) {}
TQVExportToXLS::~TQVExportToXLS() = default;

// FToGlobals wins over the sheet; with neither a sheet file nor an output stream the bytes are
// dropped.
void TQVExportToXLS::WriteBuffer(const void* Bytes, qint32 Count) {
    if (Count <= 0) return;
    if (FToGlobals)
        FGlobals.append(static_cast<const char*>(Bytes), Count);
    else if (FSheet || OutputStream)
        Target().Put(static_cast<const char*>(Bytes), size_t(Count));
}

void TQVExportToXLS::WriteRecordHeader(QIODevice* Stream, qint64 RecType, qint64 Size) {
    PutRecordHeader(Stream, RecType, Size);
}

void TQVExportToXLS::WriteFormat(int Index, const QString& Format, bool) {
    QByteArray b;
    // The index is not written in this form, so only the order of the calls tells the formats
    // apart.
    if (Version < exvExcel4) {
        AppendString(b, Format, 1, 255);
        Record(0x001E, b);
        return;
    }
    b.append(char(Index)).append(char(Index >> 8));
    AppendString(b, Format, UnicodeStrings() ? 2 : 1, 255);
    Record(0x041E, b);
}

void TQVExportToXLS::WriteHeaderFooter() {
    const QStringList* lists[2] = {&PageHeader, &PageFooter};
    for (int k = 0; k < 2; ++k) {
        if (lists[k]->isEmpty()) continue;
        QString text;
        for (const QString& l : *lists[k]) text += l + QStringLiteral("\r\n");
        QByteArray b;
        // The line breaks count too: texts past 255 characters are cut, and the cut is counted.
        if (text.size() > 255) ++Statistic.TruncatedValues;
        AppendString(b, text, UnicodeStrings() ? 2 : 1, 255);
        Record(k == 0 ? 0x0014 : 0x0015, b);
    }
}

void TQVExportToXLS::WriteSheetBof() {
    char b[16] = {};
    Set16(b, Version >= exvExcel8 ? 0x0600 : 0x0500);
    Set16(b + 2, 0x0010);
    Set16(b + 4, 0x0DBB);
    Set16(b + 6, 0x07CD);
    if (Version >= exvExcel8) Set32(b + 12, 0x00000006);
    Record(0x0809, b, Version >= exvExcel8 ? 16 : 8);
    WriteHeaderFooter();
}

void TQVExportToXLS::WriteFileBegin() {
    // The XML generations switch all BIFF output off: such a file would
    // hold no cells.
    if (Version >= exvExcel12)
        throw EQVXExcelException(
            QStringLiteral("The XLS writer writes the file generations exvExcel2 to exvExcel9; an "
                           "Excel 2007 workbook is written by the XLSX writer."));
    TQVExportToCustomXLS::WriteFileBegin();
    FToGlobals = false;
    FGlobals.clear();
    if (!OutputStream) return;
    if (Biff5Plus()) {
        // The worksheet substream goes to a temporary file; the workbook
        // globals that precede it are known only at the end.
        FSheet = std::make_unique<TTemporaryFileStream>();
        FSheetOut = std::make_unique<TQVXByteWriter>(64 * 1024);
        // The writer buffers, so it has to be flushed before FSheet is measured, read or swapped
        // for another device.
        FSheetOut->SetDevice(FSheet.get());
        FSheetStarts.clear();
        FColInfo.clear();
        WriteSheetBof();
        return;
    }
    const quint16 bof = Version == exvExcel2 ? 0x0009 : Version == exvExcel3 ? 0x0209 : 0x0409;
    char b[6];
    Set16(b, 0);
    Set16(b + 2, 0x0010);
    Set16(b + 4, 0x0DBB);
    Record(bof, b, 6);
    Record16(0x0042, 1252);
    Set16(b, 1);
    Set16(b + 2, 1);
    Record(0x008C, b, 4);
    WriteFormats();
    WriteHeaderFooter();
    // Cells wait in a temporary file: fonts and XF records go before them.
    FSheet = std::make_unique<TTemporaryFileStream>();
    FSheetOut = std::make_unique<TQVXByteWriter>(64 * 1024);
    FSheetOut->SetDevice(FSheet.get());
}

void TQVExportToXLS::WriteDimensions(int intRowCount, int intColCount) {
    TQVExportToCustomXLS::WriteDimensions(intRowCount, intColCount);
    if (!OutputStream) return;
    // Kept uncut, as StartNextSheet works out from them how many rows are left for the next sheet.
    FDimRows = intRowCount;
    FDimCols = intColCount;
    // Rows beyond a full sheet go to the next ones.
    if (ContinueOnNewSheet && Biff5Plus()) intRowCount = std::min(intRowCount, SheetRowLimit());
    WriteDimensionsRecord(intRowCount, intColCount);
    const int c = std::clamp(intColCount, 0, 256);
    FAutoFit = AutoFitColumns && FSheet;
    if (FAutoFit) FFitWidths.assign(size_t(c), 0);
    if (FAutoFit && Biff5Plus()) {
        // Sends the sheet head still in the buffer to FSheet; cells go to a file of their own,
        // because the width records that must precede them are known only when the sheet is full
        // or finished.
        FSheetOut->Flush();
        FSheetCells = std::make_unique<TTemporaryFileStream>();
        FSheetOut->SetDevice(FSheetCells.get());
    }
}

void TQVExportToXLS::WriteDimensionsRecord(int intRowCount, int intColCount) {
    const int c = std::clamp(intColCount, 0, 256);
    char b[14] = {};
    if (Version >= exvExcel8) {
        // First row, last row + 1, first column, last column + 1.
        Set32(b + 4, quint32(std::clamp(intRowCount, 0, 0x10000)));
        Set16(b + 10, quint16(c));
        Record(0x0200, b, 14);
    } else if (Biff5Plus()) {
        // The field has 16 bits: 65536 would wrap to 0, so it is held at 65535.
        Set16(b + 2, quint16(std::clamp(intRowCount, 0, 0xFFFF)));
        Set16(b + 6, quint16(c));
        Record(0x0200, b, 10);
    } else {
        Set16(b + 2, quint16(std::clamp(intRowCount, 0, 0xFFFF)));
        Set16(b + 6, quint16(std::max(std::min(intColCount, 255) - 1, 0)));
        Record(0x0200, b, 10);
    }
}

void TQVExportToXLS::WriteData(TQVXCell& Cell) {
    // Fitted widths measure every text.
    if (FAutoFit) Cell.MakeText();
    TQVExportToCustomXLS::WriteData(Cell);
    // Header and footer lines (column 1 outside the data area) do not size columns.
    const int ACol = Cell.Col;
    if (FAutoFit && IsDataArea && ACol >= 0 && size_t(ACol) < FFitWidths.size()) {
        // The longest line decides, not the whole text: "ab", a line feed and "cde" count 2, then
        // 0, then 3, so the result is 3.
        int longest = 0, run = 0;
        for (QChar ch : Cell.Text) {
            run = (ch == u'\n' || ch == u'\r') ? 0 : run + 1;
            longest = std::max(longest, run);
        }
        FFitWidths[size_t(ACol)] = std::max(FFitWidths[size_t(ACol)], longest);
    }
}

// Returns finished records, headers included, because StartNextSheet and WriteFileEnd insert them
// between head and cells instead of passing them through Record.
QByteArray TQVExportToXLS::FittedColumnInfo() const {
    QByteArray out;
    for (size_t i = 0; i < FFitWidths.size(); ++i) {
        // Characters of the longest text plus one, in 1/256 of a character.
        const int w = std::clamp(FFitWidths[i] + 1, 2, 255) * 256;
        char r[16] = {};
        Set16(r, 0x007D);
        Set16(r + 2, 12);
        Set16(r + 4, quint16(i));
        Set16(r + 6, quint16(i));
        // A longest text of 12 gives 13 * 256 = 3328; an empty column gets 2 * 256 = 512, and the
        // cap of 255 * 256 = 65280 still fits 16 bits.
        Set16(r + 8, quint16(w));
        Set16(r + 10, 15);
        out.append(r, 16);
    }
    return out;
}

void TQVExportToXLS::WriteColWidth(int intCurColumn, int intColWidth) {
    TQVExportToCustomXLS::WriteColWidth(intCurColumn, intColWidth);
    if (FAutoFit) return; // fitted at the end
    if (!OutputStream || intColWidth < 1 || Version >= exvExcel12 || intCurColumn < 0 ||
        intCurColumn > 255)
        return;
    // A width of 10 is written as 12, giving 3072; anything past 255 is held there so that the
    // product fits 16 bits.
    const int w = std::min(intColWidth == 10 ? 12 : intColWidth, 255) * 256;
    char b[12] = {};
    if (Biff5Plus()) {
        Set16(b, quint16(intCurColumn));
        Set16(b + 2, quint16(intCurColumn));
        Set16(b + 4, quint16(w));
        Set16(b + 6, 15);
        Record(0x007D, b, 12);
        // Again on the sheets that continue this one.
        char h[4];
        Set16(h, 0x007D);
        Set16(h + 2, 12);
        // Stored with its 4-byte header, as StartNextSheet puts these bytes out raw.
        FColInfo.append(h, 4).append(b, 12);
        return;
    }
    b[0] = char(intCurColumn);
    b[1] = char(intCurColumn);
    Set16(b + 2, quint16(w));
    Record(0x0024, b, 4);
}

void TQVExportToXLS::CloseFileStream() {
    FDirect = false;
    // Releases FSheetCells on both ways out, and last: the byte writer may still point to that
    // file, so FSheetOut has to go first.
    struct TDropCells {
        std::unique_ptr<TTemporaryFileStream>& p;
        ~TDropCells() { p.reset(); }
    } dropCells{FSheetCells};
    try {
        TQVExportToCustomXLS::CloseFileStream();
    } catch (...) {
        FSheetOut.reset();
        FSheet.reset();
        throw;
    }
    FSheetOut.reset();
    FSheet.reset();
}

void TQVExportToXLS::WriteSheetEnd() {
    char b[18] = {};
    // Only the first sheet is selected and shown.
    Set16(b, SheetCount() == 1 ? 0x06B6 : 0x00B6);
    if (Version >= exvExcel8) {
        Set16(b + 6, 64);
        Record(0x023E, b, 18);
    } else {
        Record(0x023E, b, 10);
    }
    WriteRecordHeader(nullptr, 10, 0);
}

bool TQVExportToXLS::StartNextSheet() {
    // Only the compound layout holds several sheets; a false here makes WriteRowStart raise the
    // row limit error.
    if (!Biff5Plus() || !FSheet || !FSheetOut || FDirect || FToGlobals) return false;
    WriteSheetEnd();
    FSheetOut->Flush();
    if (FSheetCells) {
        // The full sheet whole: its fitted widths and cells after its head.
        const QByteArray fitted = FittedColumnInfo();
        FSheet->seek(FSheet->size());
        bool ok = FSheet->write(fitted) == fitted.size();
        char buf[16384];
        FSheetCells->seek(0);
        for (qint64 n; ok && (n = FSheetCells->read(buf, sizeof buf)) > 0;)
            ok = FSheet->write(buf, n) == n;
        if (!ok) throw EWriteError(FSheet->errorString());
        FSheetCells = std::make_unique<TTemporaryFileStream>();
        std::fill(FFitWidths.begin(), FFitWidths.end(), 0);
    }
    FSheetOut->SetDevice(FSheet.get());
    // Offset of the new sheet within FSheet, valid because the closed sheet has been written there
    // completely; WriteFileEnd adds the position of the first sheet.
    FSheetStarts.push_back(FSheet->size());
    WriteSheetBof();
    // The title and the rows still to come, as far as the sheet takes them.
    const int rest = std::max(FDimRows - Statistic.CurrentRow, 1);
    WriteDimensionsRecord(std::min(TitleRowCount() + rest, SheetRowLimit()), FDimCols);
    if (FSheetCells) {
        FSheetOut->Flush();
        FSheetOut->SetDevice(FSheetCells.get());
    } else {
        Target().Put(FColInfo.constData(), size_t(FColInfo.size()));
    }
    return true;
}

void TQVExportToXLS::WriteFileEnd() {
    if (!FSheet) {
        TQVExportToCustomXLS::WriteFileEnd();
        return;
    }
    TQVExportToCellFile::WriteFileEnd();
    if (!Biff5Plus()) {
        FSheetOut->Flush();
        // From here records go to the output itself, ahead of the cells copied from FSheet below.
        FDirect = true;
        WriteFontFormats();
        WriteXF5s();
        if (FAutoFit) {
            // BIFF2-4 column widths (COLWIDTH) from the longest texts.
            for (size_t i = 0; i < FFitWidths.size() && i < 256; ++i) {
                char b[4];
                b[0] = char(i);
                b[1] = char(i);
                Set16(b + 2, quint16(std::clamp(FFitWidths[i] + 1, 2, 255) * 256));
                Record(0x0024, b, 4);
            }
        }
        if (lstSST) lstSST->Clear();
        if (lstObjects) lstObjects->clear();
        FlushOutput();
        char buf[16384];
        FSheet->seek(0);
        for (qint64 n; (n = FSheet->read(buf, sizeof buf)) > 0;) Out().Put(buf, size_t(n));
        WriteRecordHeader(nullptr, 10, 0);
        FDirect = false;
        FSheetOut.reset();
        FSheet.reset();
        ResetSheets();
        return;
    }
    WriteSheetEnd();
    FSheetOut->Flush();
    // Taken before ResetSheets, since the sheet list below still needs it.
    const int sheets = SheetCount();
    ResetSheets();
    char b[18] = {};

    // Workbook globals.
    FToGlobals = true;
    FGlobals.clear();
    const bool b8 = Version >= exvExcel8;
    std::memset(b, 0, sizeof b);
    Set16(b, b8 ? 0x0600 : 0x0500);
    Set16(b + 2, 0x0005);
    Set16(b + 4, 0x0DBB);
    Set16(b + 6, 0x07CD);
    if (b8) Set32(b + 8, 0x000080C1), Set32(b + 12, 0x00000206);
    Record(0x0809, b, b8 ? 16 : 8);
    Record16(0x0042, b8 ? 1200 : 1252);
    const quint16 win1[9] = {100, 100, 10000, 7000, 0x0038, 0, 0, 1, 600};
    for (int i = 0; i < 9; ++i) Set16(b + 2 * i, win1[i]);
    Record(0x003D, b, 18);
    WriteFontFormats();
    WriteFormats();
    WriteXF5s();
    WriteStyles();
    // Replaced characters keep the name's length: "Q1/Q2" becomes "Q1_Q2". A name of blanks only
    // falls back to Sheet1.
    QString sheet = SheetName.trimmed();
    for (QChar& c : sheet)
        if (QStringView(u"[]:*?/\\").contains(c) || c.unicode() < 0x20) c = u'_';
    if (sheet.isEmpty()) sheet = QStringLiteral("Sheet1");
    std::vector<qsizetype> boundPos;
    for (int k = 1; k <= sheets; ++k) {
        QByteArray bs(4, '\0');
        bs.append(char(0)).append(char(0));
        AppendString(bs, QStringView(ContinuedSheetName(sheet.left(31), k)), 1, 31);
        // Remembers where the four zero bytes of this record will lie, past its 4-byte header, so
        // the sheet's offset can be filled in once all sizes are known.
        boundPos.push_back(FGlobals.size() + 4);
        Record(0x0085, bs);
    }
    // The shared string table goes to the compound file from where it was
    // built (the records beyond its first in a temporary file); the globals
    // are its head, the table and its tail.
    const qsizetype headSize = FGlobals.size();
    const bool sst = lstSST && lstSST->Count() > 0 && Version > exvExcel5;
    // The table is finished before its size is asked for and its parts are read.
    if (sst)
        lstSST->Finish();
    else if (lstSST)
        lstSST->Clear();
    WriteFontStream();
    if (lstObjects) lstObjects->clear();
    WriteRecordHeader(nullptr, 10, 0);
    FToGlobals = false;
    const qint64 sstSize = sst ? lstSST->Size() : 0;
    // Head, tail and string table precede the first sheet: 3000 bytes of globals and 9000 of
    // strings put it at 12000, and a second sheet starting 5000 into FSheet at 17000.
    const quint32 sheetPos = quint32(FGlobals.size() + sstSize);
    for (size_t k = 0; k < boundPos.size(); ++k)
        Set32(FGlobals.data() + boundPos[k], sheetPos + quint32(k == 0 ? 0 : FSheetStarts[k - 1]));

    QByteArray head = FGlobals.left(headSize), tail = FGlobals.mid(headSize);
    FGlobals.clear();
    QBuffer headDevice(&head), tailDevice(&tail);
    headDevice.open(QIODevice::ReadOnly);
    tailDevice.open(QIODevice::ReadOnly);
    QByteArray first = sst ? lstSST->FirstRecord() : QByteArray();
    QBuffer firstDevice(&first);
    firstDevice.open(QIODevice::ReadOnly);
    // The list holds bare pointers, so the buffers and temporary files must live until
    // WriteCompoundFile returns; its order is the order in the stream.
    std::vector<QIODevice*> parts{&headDevice};
    if (sst) {
        parts.push_back(&firstDevice);
        parts.push_back(lstSST->Rest());
    }
    parts.push_back(&tailDevice);
    parts.push_back(FSheet.get());
    QByteArray fitted;
    QBuffer fittedDevice(&fitted);
    // Only the last sheet is still split here: FSheet ends with its head, so its widths and cells
    // follow. Earlier sheets were joined by StartNextSheet.
    if (FSheetCells) {
        fitted = FittedColumnInfo();
        fittedDevice.open(QIODevice::ReadOnly);
        parts.push_back(&fittedDevice);
        parts.push_back(FSheetCells.get());
    }
    WriteCompoundFile(Out(), b8 ? QStringLiteral("Workbook") : QStringLiteral("Book"), parts);
    FSheetOut.reset();
    FSheet.reset();
    FSheetCells.reset();
    if (lstSST) lstSST->Clear();
}

} // namespace QVX
