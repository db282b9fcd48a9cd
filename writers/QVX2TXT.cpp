#include "QVX2TXT.h"

#include "platform/Hooks.h"
#include "platform/SysUtils.h"

#include <QSaveFile>

namespace QVX {

TQVExportToText::TQVExportToText(QObject* AOwner) : TQVExportToCellBufferedFile(AOwner) {
    Options &= ~TQVOptions(soBlankRowAfterCaptions);
    TextQualifying = tqStringOnly;
    SetTableType(teText);
    AddCtrlZ = false;
}

QString TQVExportToText::Extension() {
    return Fixed ? QStringLiteral(".TXT") : QStringLiteral(".CSV");
}

bool TQVExportToText::HasQualifier() const {
    return !TextQualifier.isEmpty() && !(TextQualifier.size() == 1 && TextQualifier[0].isNull());
}

bool TQVExportToText::HasSeparator() const {
    return !(Separator.size() == 1 && Separator[0].isNull());
}

void TQVExportToText::WriteFileBegin() {
    TQVExportToCellBufferedFile::WriteFileBegin();
    if (OutputStream) {
        if (CharacterSet == csUTF8) Out().Put("\xEF\xBB\xBF", 3);
        else if (CharacterSet == csUnicode) Out().Put("\xFF\xFE", 2);
    }
}

void TQVExportToText::WriteDimensions(int Rows, int Cols) {
    TQVExportToCellBufferedFile::WriteDimensions(Rows, Cols);
    FWidths.assign(size_t(std::max(Cols, 0)), 0);
}

void TQVExportToText::WriteColWidth(int Col, int Width) {
    TQVExportToCellBufferedFile::WriteColWidth(Col, Width);
    if (Col >= 0) {
        if (size_t(Col) >= FWidths.size()) FWidths.resize(size_t(Col) + 1, 0);
        FWidths[size_t(Col)] = Width;
    }
}

void TQVExportToText::WriteDataBegin() {
    TQVExportToCellBufferedFile::WriteDataBegin();
    if (Statistic.CurrentDetailLevel) WriteString(RecordSeparator);
}

void TQVExportToText::WriteRowEnd() {
    WriteString(RecordSeparator);
    TQVExportToCellBufferedFile::WriteRowEnd();
}

void TQVExportToText::WriteFooter() {
    TQVExportToCellBufferedFile::WriteFooter();
    if (AddCtrlZ) WriteString(QString(QChar(26)));
}

QString TQVExportToText::FormatWithDataFormat(const QString& Format, const QDateTime& DT,
                                              QChar DateSep, QChar TimeSep) {
    QString out;
    const QString f = Format.toUpper();
    const QDate d = DT.date();
    const QTime t = DT.time();
    for (int i = 0; i < f.size();) {
        const QChar c = f[i];
        int n = 1;
        while (i + n < f.size() && f[i + n] == c) ++n;
        switch (c.unicode()) {
        case u'D':
            out += n >= 2 ? QStringLiteral("%1").arg(d.day(), 2, 10, QLatin1Char('0'))
                          : QString::number(d.day());
            break;
        case u'M':
            out += n >= 2 ? QStringLiteral("%1").arg(d.month(), 2, 10, QLatin1Char('0'))
                          : QString::number(d.month());
            break;
        case u'Y':
            out += n >= 3 ? QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0'))
                          : QStringLiteral("%1").arg(d.year() % 100, 2, 10, QLatin1Char('0'));
            break;
        case u'H':
            out += QStringLiteral("%1").arg(t.hour(), 2, 10, QLatin1Char('0'));
            break;
        case u'N':
            out += QStringLiteral("%1").arg(t.minute(), 2, 10, QLatin1Char('0'));
            break;
        case u'S':
            out += QStringLiteral("%1").arg(t.second(), 2, 10, QLatin1Char('0'));
            break;
        case u'/':
            for (int k = 0; k < n; ++k)
                if (!DateSep.isNull()) out += DateSep;
            break;
        case u':':
            for (int k = 0; k < n; ++k)
                if (!TimeSep.isNull()) out += TimeSep;
            break;
        default:
            out += QString(n, Format[i]);
        }
        i += n;
    }
    return out;
}

QString TQVExportToText::GetFieldStr(TField* Field) {
    if (!Field || Has(soFieldMask) || Field->IsNull())
        return TQVExportToCellBufferedFile::GetFieldStr(Field);
    const TFieldType t = Field->DataType();
    if (t != ftDate && t != ftTime && t != ftDateTime)
        return TQVExportToCellBufferedFile::GetFieldStr(Field);
    if (BlankIfZero && DateTimeToDouble(Field->AsDateTime()) == 0) return {};
    const QDateTime dt = Field->AsDateTime();
    QString fmt;
    if (t == ftDate) fmt = DataFormats.GetDateFormat();
    else if (t == ftTime) fmt = DataFormats.GetTimeFormat();
    else fmt = dt.time() != QTime(0, 0) ? DataFormats.GetDateTimeFormat() : DataFormats.GetDateFormat();
    return FormatWithDataFormat(fmt, dt, DataFormats.DateSeparator, DataFormats.TimeSeparator);
}

void TQVExportToText::WriteData(TField* fld, TCellType& CellType, int ARow, int ACol,
                                QString& AString, TAlignment& alignment, TFont* font,
                                TColor& color) {
    TQVExportToCellBufferedFile::WriteData(fld, CellType, ARow, ACol, AString, alignment, font, color);
    QString& s = FCell;
    s = AString;
    const TQVXDataLevel* level = Statistic.CurrentDetailLevel;
    if (Fixed) {
        int w = -1;
        if (level) {
            if (ACol >= 0 && ACol < level->Columns.Count()) w = level->Columns[ACol]->Width;
        } else if (ACol >= 0 && size_t(ACol) < FWidths.size()) {
            w = FWidths[size_t(ACol)];
        }
        if (w > 0 && s.size() < w) {
            if (alignment == taRightJustify) s = PadLSpace(s, w);
            else if (alignment == taCenter) s = PadCSpace(s, w);
            else s = PadRSpace(s, w);
        }
    }
    if (HasQualifier()) {
        bool q = TextQualifying == tqAny;
        if (!q && !fld) q = CellType == ctString;
        if (!q && fld) {
            const bool numeric = IsNumericField(fld);
            q = (IsStringField(fld) && TextQualifying == tqStringOnly) ||
                (!numeric && TextQualifying == tqNoNumber) ||
                (numeric && !Separator.isEmpty() && s.contains(Separator));
        }
        if (q) {
            if (s.contains(TextQualifier)) s.replace(TextQualifier, TextQualifier + TextQualifier);
            s = TextQualifier + s + TextQualifier;
        }
    }
    if (level) s = QString(2 * level->ShiftCount, u' ') + s;
    WriteString(s);
    const bool blankRow = AddTitle && Has(soBlankRowAfterCaptions) && ARow == Header.size() + 1;
    const int lastCount = level ? ExportedColumnCount(level->Columns) : FLastExportColumnIndex;
    if (ACol < lastCount - 1 && HasSeparator() && IsDataArea && !blankRow)
        WriteString(Separator);
}

void TQVExportToText::GenerateOraControlFile(const QString& AFileName) {
    QString t = QStringLiteral("LOAD DATA\r\nINFILE *\r\nINTO TABLE ") + TableName + QStringLiteral("\r\n");
    if (AddTitle)
        t += (Has(soBlankRowAfterCaptions) ? QStringLiteral("SKIP 2") : QStringLiteral("SKIP 1")) +
             QStringLiteral("\r\n");
    QStringList names;
    for (const auto& c : Columns)
        if (IsExported(c.get())) names << c->FieldName;
    if (!Fixed) {
        t += QStringLiteral("FIELDS TERMINATED BY \"") + Separator +
             QStringLiteral("\" OPTIONALLY ENCLOSED BY '") + TextQualifier + QStringLiteral("'\r\n(") +
             names.join(QStringLiteral(", ")) + QStringLiteral(")\r\n");
    } else {
        // Positions follow the fixed-width line: each cell takes its width,
        // followed by the separator unless it is the last one.
        const int sepLen = HasSeparator() ? int(Separator.size()) : 0;
        QStringList entries;
        int pos = 1;
        std::unique_ptr<TQVXCustomDataEngine> tmp;
        TQVXCustomDataEngine* engine = FSourceDataEngine;
        for (const auto& cp : Columns) {
            TQVXColumn* c = cp.get();
            if (!IsExported(c)) continue;
            const int w = std::max(c->Width, 1);
            TField* f = c->Field ? c->Field : engine ? engine->FindFieldByColumn(c) : nullptr;
            if (!f) {
                if (TDataSet* ds = GetDS()) f = ds->FindField(c->FieldName);
            }
            QString type;
            if (f && IsNumericField(f)) type = QStringLiteral("NUMERIC");
            else if (f && (f->DataType() == ftDateTime || f->DataType() == ftDate))
                type = QStringLiteral("DATE");
            else type = QStringLiteral("CHAR(") + QString::number(c->Width) + u')';
            entries << c->FieldName + QStringLiteral(" POSITION (") +
                           AddZeros(QString::number(pos), 2, true) + u':' +
                           AddZeros(QString::number(pos + w - 1), 2, true) + QStringLiteral(") ") +
                           type;
            pos += w + sepLen;
        }
        t += u'(' + entries.join(QStringLiteral(",\r\n")) + QStringLiteral("\r\n)\r\n");
    }
    CreateDirIfNotExists(AFileName);
    QSaveFile f(AFileName);
    if (!f.open(QIODevice::WriteOnly))
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(AFileName, f.errorString()));
    // The control file is plain text; UTF-8 keeps every character.
    f.write(t.toUtf8());
    if (!f.commit())
        throw EWriteError(QStringLiteral("Cannot write file \"%1\". %2").arg(AFileName, f.errorString()));
}

} // namespace QVX
