/*
 * Turns an export run into SYLK records, one per line: an ID header, the B bounds, F column
 * widths, a C and an F record for each cell, and a closing E. Each record is put together in the
 * shared member FLine and handed to WriteString, which encodes it, so a record must be written out
 * before the next one is started. Cell and column indexes have one added on output, since SYLK
 * counts from 1.
 */
#include <QVExport/writers/QVX2SYLK.h>

#include <charconv>

namespace QVX {

namespace {

// SYLK is 8-bit text: "Unicode" output is written as UTF-8, the encoding
// readers of 8-bit SYLK with non-ANSI text expect.
TByteEncoding SylkEncoding(TCharacterSet cs) {
    switch (cs) {
    case csUnicode:
    case csUTF8:
        return TByteEncoding::Utf8;
    case csANSI_WINDOWS:
        return TByteEncoding::Ansi;
    default:
        return TByteEncoding::Latin1; // OEM/EBCDIC bytes made by WriteData
    }
}

} // namespace

TQVExportToSYLK::TQVExportToSYLK(QObject* AOwner) : TQVExportToCellFile(AOwner) {
    SetTableType(teSYLK);
}

// Does nothing while there is no output stream.
void TQVExportToSYLK::WriteString(const QString& s) {
    if (!OutputStream) return;
    const TByteEncoding e = SylkEncoding(CharacterSet);
    Out().PutText(s, e);
    Out().Put("\r\n", 2);
}

void TQVExportToSYLK::AppendFieldText(QString& Dest, QStringView s) {
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i].unicode();
        if (c == u';') {
            Dest += QLatin1StringView(";;");
        } else if (c == u'\r' || c == u'\n') {
            // CR LF counts as one break: "a\r\nb" gets a single escape, while "\n\r" gets two.
            if (c == u'\r' && i + 1 < n && s[i + 1] == u'\n') ++i;
            Dest += QLatin1StringView("\x1B :");
        } else if (c < 0x20 && c != u'\t') {
            Dest += u' ';
        } else {
            Dest += QChar(c);
        }
    }
}

void TQVExportToSYLK::AppendNumber(qint64 n) {
    // Room for the longest qint64, 20 characters with its sign, so the conversion cannot fail. The
    // result has no terminating NUL, hence the explicit length.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, n);
    FLine += QLatin1StringView(buf, r.ptr - buf);
}

void TQVExportToSYLK::WriteFileBegin() {
    TQVExportToCellFile::WriteFileBegin();
    FLine.resize(0);
    FLine += QLatin1StringView("ID;P");
    AppendFieldText(FLine, KeyGenerator);
    FLine += QLatin1StringView(";N;E");
    WriteString(FLine);
}

void TQVExportToSYLK::WriteFileEnd() {
    TQVExportToCellFile::WriteFileEnd();
    WriteString(QStringLiteral("E"));
}

void TQVExportToSYLK::WriteDimensions(int intRowCount, int intColCount) {
    TQVExportToCellFile::WriteDimensions(intRowCount, intColCount);
    FLine.resize(0);
    FLine += QLatin1StringView("B;Y");
    AppendNumber(qint64(intRowCount) + 1);
    FLine += QLatin1StringView(";X");
    AppendNumber(qint64(intColCount) + 1);
    WriteString(FLine);
}

void TQVExportToSYLK::WriteColWidth(int intCurColumn, int intColWidth) {
    TQVExportToCellFile::WriteColWidth(intCurColumn, intColWidth);
    FLine.resize(0);
    FLine += QLatin1StringView("F;W");
    // First and last column of the range are the same: index 2 with width 12 gives "F;W3 3 12".
    AppendNumber(qint64(intCurColumn) + 1);
    FLine += u' ';
    AppendNumber(qint64(intCurColumn) + 1);
    FLine += u' ';
    AppendNumber(intColWidth);
    WriteString(FLine);
}

void TQVExportToSYLK::WriteData(TQVXCell& Cell) {
    PrepareCell(Cell);
    FLine.resize(0);
    FLine += QLatin1StringView("C;Y");
    AppendNumber(qint64(Cell.Row) + 1);
    FLine += QLatin1StringView(";X");
    AppendNumber(qint64(Cell.Col) + 1);
    // Row 0, column 1 with the text a;b gives C;Y1;X2;K"a;;b".
    FLine += QLatin1StringView(";K\"");
    AppendFieldText(FLine, Cell.Text);
    FLine += u'"';
    WriteString(FLine);
    FLine.resize(0);
    // This record has no X or Y and so applies to the cell of the C record just written; keep the
    // two together.
    FLine += QLatin1StringView("F;FG0");
    FLine += Cell.Alignment == taRightJustify ? u'R' : Cell.Alignment == taCenter ? u'C' : u'L';
    WriteString(FLine);
}

} // namespace QVX
