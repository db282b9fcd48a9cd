#include <QVExport/writers/QVX2DIF.h>

#include <charconv>

namespace QVX {

TQVExportToDIF::TQVExportToDIF(QObject* AOwner) : TQVExportToCellFile(AOwner) {
    SetTableType(teDIF);
}

void TQVExportToDIF::WriteString(const QString& s) {
    if (!OutputStream || s.isEmpty()) return;
    // DIF is 8-bit text, and its readers decode it as Windows-1252: the
    // Unicode sets write that code page.
    if (CharacterSet == csUnicode || CharacterSet == csUTF8)
        return Out().PutText(s, TByteEncoding::Ansi);
    TQVExportToCellFile::WriteString(s);
}

bool TQVExportToDIF::AppendStringValue(QString& Dest, QStringView s) {
    bool whole = true;
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i].unicode();
        if (c == u'"') {
            Dest += QLatin1StringView("\"\"");
        } else if (c == u'\r' && i + 1 < n && s[i + 1] == u'\n') {
            Dest += u' ';
            whole = false;
            ++i;
        } else if (c < 0x20 && c != u'\t') {
            Dest += u' ';
            whole = false;
        } else {
            Dest += QChar(c);
        }
    }
    return whole;
}

namespace {

// Whether the Windows-1252 code page holds every character of s.
bool FitsAnsi(QStringView s) {
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if (u >= 0x80 && UnicodeToAnsi(u) == '?') return false;
    }
    return true;
}

} // namespace

void TQVExportToDIF::WriteFileBegin() {
    TQVExportToCellFile::WriteFileBegin();
    FLine.resize(0);
    FLine += QLatin1StringView("TABLE\r\n0,1\r\n\"");
    AppendStringValue(FLine, KeyGenerator);
    FLine += QLatin1StringView("\"\r\n");
    WriteString(FLine);
}

void TQVExportToDIF::WriteFileEnd() {
    TQVExportToCellFile::WriteFileEnd();
    WriteString(QStringLiteral("-1,0\r\nEOD\r\n"));
}

void TQVExportToDIF::WriteDimensions(int intRowCount, int intColCount) {
    TQVExportToCellFile::WriteDimensions(intRowCount, intColCount);
    // VECTORS counts the values of a tuple (the columns), TUPLES the tuples
    // (one per row, header and footer lines included).
    qint64 vectors = 0, tuples = 0;
    if (Layout == elReversedColumnar) {
        // The cells still come one record per tuple.
        vectors = intRowCount;
        tuples = qint64(intColCount) - 1;
    } else {
        vectors = qint64(intColCount) - 1;
        tuples = intRowCount;
    }
    tuples += Header.size() + Footer.size();
    auto number = [this](qint64 v) {
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, std::max<qint64>(v, 0));
        FLine += QLatin1StringView(buf, r.ptr - buf);
    };
    FLine.resize(0);
    FLine += QLatin1StringView("VECTORS\r\n0,");
    number(vectors);
    FLine += QLatin1StringView("\r\n\"\"\r\nTUPLES\r\n0,");
    number(tuples);
    FLine += QLatin1StringView("\r\n\"\"\r\nDATA\r\n0,0\r\n\"\"\r\n");
    WriteString(FLine);
}

void TQVExportToDIF::WriteRowStart() {
    TQVExportToCellFile::WriteRowStart();
    WriteString(QStringLiteral("-1,0\r\nBOT\r\n"));
}

void TQVExportToDIF::WriteData(TQVXCell& Cell) {
    PrepareCell(Cell);
    FLine.resize(0);
    FLine += QLatin1StringView("1,0\r\n\"");
    bool whole = AppendStringValue(FLine, Cell.Text);
    if (CharacterSet == csUnicode || CharacterSet == csUTF8) whole = whole && FitsAnsi(Cell.Text);
    // A value is one line of the code page: what it cannot hold is replaced.
    if (!whole) ++Statistic.TruncatedValues;
    FLine += QLatin1StringView("\"\r\n");
    WriteString(FLine);
}

} // namespace QVX
