#include <QVExport/writers/QVX2TXT.h>

#include <QVExport/platform/Hooks.h>
#include <QVExport/platform/SysUtils.h>

#include <QSaveFile>

namespace QVX {

TQVExportToText::TQVExportToText(QObject* AOwner) : TQVExportToCellBufferedFile(AOwner) {
    Options &= ~TQVOptions(soBlankRowAfterCaptions);
    TextQualifying = tqStringOnly;
    SetTableType(teText);
    AddCtrlZ = false;
}

QString TQVExportToText::Extension() const {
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
    FDateFormat.clear();
    FIsoDates = -1;
    const QByteArrayView bom = ByteOrderMarkBytes();
    if (OutputStream && !bom.isEmpty()) Out().Put(bom.data(), size_t(bom.size()));
}

void TQVExportToText::WriteDimensions(int intRowCount, int intColCount) {
    TQVExportToCellBufferedFile::WriteDimensions(intRowCount, intColCount);
    FWidths.assign(size_t(std::max(intColCount, 0)), 0);
}

TQVXColumn* TQVExportToText::OutputColumn(int Col, int* ColumnIndex) const {
    if (Layout != elColumnar || Col < 0) return nullptr;
    int k = 0, i = 0;
    for (const auto& c : Columns) {
        if (IsExported(c.get()) && k++ == Col) {
            if (ColumnIndex) *ColumnIndex = i;
            return c.get();
        }
        ++i;
    }
    return nullptr;
}

bool TQVExportToText::HasUnknownWidth(const TField* Field) {
    return Field && IsStringField(Field) && Field->Size() == 0;
}

TField* TQVExportToText::ColumnField(TQVXColumn* Column) const {
    if (!Column || Column->ColumnKind != ckField) return nullptr;
    if (Column->Field) return Column->Field;
    return FSourceDataEngine ? FSourceDataEngine->FindFieldByColumn(Column) : nullptr;
}

void TQVExportToText::WriteColWidth(int intCurColumn, int intColWidth) {
    TQVExportToCellBufferedFile::WriteColWidth(intCurColumn, intColWidth);
    if (intCurColumn < 0) return;
    int w = intColWidth;
    int index = -1;
    if (TQVXColumn* c = Fixed ? OutputColumn(intCurColumn, &index) : nullptr;
        c && HasUnknownWidth(ColumnField(c))) {
        // A text of unknown width takes the width of its longest value (and
        // of its title), so that no value is cut.
        int measured = ColumnExtent(index).Chars;
        if (AddTitle) measured = std::max(measured, int(CaptionUsingFieldName(c).size()));
        if (measured > 0) w = measured;
    }
    if (size_t(intCurColumn) >= FWidths.size()) FWidths.resize(size_t(intCurColumn) + 1, 0);
    FWidths[size_t(intCurColumn)] = w;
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
    AppendDataFormat(out, Format.toUpper(), DT.date(), DT.time(), DateSep, TimeSep);
    return out;
}

void TQVExportToText::AppendDataFormat(QString& out, const QString& Format, QDate d, QTime t,
                                       QChar DateSep, QChar TimeSep) {
    char16_t buf[128];
    qsizetype n = 0;
    auto put = [&](char16_t c) {
        if (n == qsizetype(std::size(buf))) {
            out.append(reinterpret_cast<const QChar*>(buf), n);
            n = 0;
        }
        buf[n++] = c;
    };
    auto two = [&](int v) {
        put(char16_t(u'0' + (v / 10) % 10));
        put(char16_t(u'0' + v % 10));
    };
    auto num = [&](int v) {
        if (v >= 10) put(char16_t(u'0' + (v / 10) % 10));
        put(char16_t(u'0' + v % 10));
    };
    int year = 0, month = 0, day = 0;
    d.getDate(&year, &month, &day);
    // Format holds upper-case letters (the data formats build it so).
    for (int i = 0; i < Format.size();) {
        const QChar c = Format[i];
        int k = 1;
        while (i + k < Format.size() && Format[i + k] == c) ++k;
        switch (c.unicode()) {
        case u'D':
            k >= 2 ? two(day) : num(day);
            break;
        case u'M':
            k >= 2 ? two(month) : num(month);
            break;
        case u'Y':
            if (k >= 3) {
                two(year / 100);
                two(year % 100);
            } else {
                two(year % 100);
            }
            break;
        case u'H':
            two(t.hour());
            break;
        case u'N':
            two(t.minute());
            break;
        case u'S':
            two(t.second());
            break;
        case u'/':
            if (!DateSep.isNull())
                for (int j = 0; j < k; ++j) put(DateSep.unicode());
            break;
        case u':':
            if (!TimeSep.isNull())
                for (int j = 0; j < k; ++j) put(TimeSep.unicode());
            break;
        default:
            for (int j = 0; j < k; ++j) put(Format[i].unicode());
        }
        i += k;
    }
    out.append(reinterpret_cast<const QChar*>(buf), n);
}

QString TQVExportToText::GetFieldStr(TField* Field) {
    const TFieldType t = Field ? Field->DataType() : ftUnknown;
    if (BLOBEncoding == beEncode64 && Field && Field->IsBlob() && t != ftMemo && t != ftWideMemo &&
        t != ftFmtMemo && t != ftOraClob && !Has(soFieldMask))
        return Field->IsNull() ? QString() : QString::fromLatin1(Field->AsBytes().toBase64());
    if ((t != ftDate && t != ftTime && t != ftDateTime) || Has(soFieldMask))
        return TQVExportToCellBufferedFile::GetFieldStr(Field);
    QVariant holder;
    const QVariant& v = Field->ValueRef(holder);
    if (VarIsEmptyOrNull(v)) return TQVExportToCellBufferedFile::GetFieldStr(Field);
    QDate d;
    QTime tm(0, 0);
    switch (v.typeId()) {
    case QMetaType::QDate:
        d = v.value<QDate>();
        break;
    case QMetaType::QTime:
        d = QDate(1899, 12, 30);
        tm = v.toTime();
        break;
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        d = dt.date();
        tm = dt.time();
        break;
    }
    default: {
        const QDateTime dt = Field->AsDateTime();
        d = dt.date();
        tm = dt.time();
    }
    }
    if (BlankIfZero && d == QDate(1899, 12, 30) && tm == QTime(0, 0)) return {};
    if (FDateFormat.isEmpty()) {
        // The formats of the run, built once.
        FDateFormat = DataFormats.GetDateFormat();
        FTimeFormat = DataFormats.GetTimeFormat();
        FDateTimeFormat = DataFormats.GetDateTimeFormat();
    }
    const QString& fmt = t == ftDate         ? FDateFormat
                         : t == ftTime       ? FTimeFormat
                         : tm != QTime(0, 0) ? FDateTimeFormat
                                             : FDateFormat;
    FDateBuf.resize(0);
    AppendDataFormat(FDateBuf, fmt, d, tm, DataFormats.DateSeparator, DataFormats.TimeSeparator);
    return FDateBuf;
}

namespace {

// Whether s holds Separator, Qualifier or a line break (Breaks tells the
// last).
bool BreaksRecord(QStringView s, QStringView Separator, QStringView Qualifier, bool& Breaks) {
    const char16_t s0 = Separator.isEmpty() ? 0 : Separator[0].unicode();
    const char16_t q0 = Qualifier.isEmpty() ? 0 : Qualifier[0].unicode();
    bool found = false;
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i].unicode();
        if (c == u'\r' || c == u'\n') {
            Breaks = true;
            return true;
        }
        if (found) continue;
        if ((s0 && c == s0 && s.sliced(i).startsWith(Separator)) ||
            (q0 && c == q0 && s.sliced(i).startsWith(Qualifier)))
            found = true;
    }
    return found;
}

// Texts a spreadsheet takes for a formula (or, for a tab or carriage
// return, may trim down to one).
bool StartsLikeFormula(const QString& s) {
    if (s.isEmpty()) return false;
    switch (s[0].unicode()) {
    case u'=':
    case u'+':
    case u'-':
    case u'@':
    case u'\t':
    case u'\r':
        return true;
    default:
        return false;
    }
}

} // namespace

bool TQVExportToText::WriteRawData(TQVXCell& Cell) {
    if (Fixed || !IsDataArea || Statistic.CurrentDetailLevel || !OutputStream) return false;
    // Bytes that may make the text structural (the first characters of the
    // separator and the qualifier, line breaks): such texts take the
    // general path. Both must be ASCII to be found among the bytes.
    // (HasQualifier and HasSeparator: a lone NUL character is none.)
    const char16_t s0 = Separator.isEmpty() ? 0 : Separator[0].unicode();
    const char16_t q0 = TextQualifier.isEmpty() ? 0 : TextQualifier[0].unicode();
    const bool hasQualifier = q0 != 0 || TextQualifier.size() > 1;
    const bool sep = s0 != 0 || Separator.size() > 1;
    if (s0 >= 0x80 || q0 >= 0x80 || (sep && s0 == 0) || (hasQualifier && q0 == 0)) return false;
    if (s0 != FStopsSep || q0 != FStopsQual) {
        std::fill(std::begin(FStops), std::end(FStops), 0);
        for (int c = 0x80; c < 0x100; ++c) FStops[c] = 2;
        FStops[size_t('\r')] = FStops[size_t('\n')] = 1;
        if (s0) FStops[s0] = 1;
        if (q0) FStops[q0] = 1;
        FStopsSep = s0;
        FStopsQual = q0;
        FIntFree = !FStops[size_t('-')];
        for (char d = '0'; d <= '9'; ++d) FIntFree = FIntFree && !FStops[size_t(d)];
    }
    // An integer with one-byte qualifier and separator: its digits straight
    // into the output buffer.
    if (Cell.Raw.Kind == TRawFieldValue::rvInteger && FIntFree &&
        OutputEncoding() != TByteEncoding::Utf16LE &&
        (!hasQualifier || TextQualifier.size() == 1) && (!sep || Separator.size() == 1)) {
        char* o = Out().Room(27);
        if (o) {
            Statistic.CurrentCol = Cell.Col;
            const bool qualify = hasQualifier && TextQualifying == tqAny;
            char* e = o;
            if (qualify) *e++ = char(q0);
            e = std::to_chars(e, e + 24, Cell.Raw.Int).ptr;
            if (qualify) *e++ = char(q0);
            const bool blankRow =
                AddTitle && Has(soBlankRowAfterCaptions) && Cell.Row == Header.size() + 1;
            if (Cell.Col < FLastExportColumnIndex - 1 && sep && !blankRow) *e++ = char(s0);
            Out().Advance(size_t(e - o));
            return true;
        }
    }
    // Whether the bytes may make the text structural; non-ASCII marks Wide.
    bool wide = false;
    const auto structural = [&](const char* p, int n) {
        unsigned char any = 0;
        for (int i = 0; i < n; ++i) any |= FStops[static_cast<unsigned char>(p[i])];
        if (any & 2) {
            wide = true;
            for (int i = 0; i < n; ++i)
                if (FStops[static_cast<unsigned char>(p[i])] == 1) return true;
            return false;
        }
        return any != 0;
    };
    char buf[40];
    const char* p;
    int n;
    bool qualify;
    switch (Cell.Raw.Kind) {
    case TRawFieldValue::rvInteger:
    case TRawFieldValue::rvDouble:
        // Numbers of numeric fields: qualified only for tqAny, never guarded.
        n = RawNumberChars(Cell, buf);
        if (n == 0) return false;
        p = buf;
        qualify = hasQualifier && TextQualifying == tqAny;
        break;
    case TRawFieldValue::rvUtf8:
        // Texts of text fields: always qualified where there is a qualifier.
        p = Cell.Raw.Text;
        n = Cell.Raw.Bytes;
        qualify = hasQualifier;
        break;
    case TRawFieldValue::rvDate: {
        // A date of a date field in the run's date format, as GetFieldStr
        // writes it; qualified for tqAny and tqNoNumber.
        if (FDateFormat.isEmpty()) {
            FDateFormat = DataFormats.GetDateFormat();
            FTimeFormat = DataFormats.GetTimeFormat();
            FDateTimeFormat = DataFormats.GetDateTimeFormat();
            FIsoDates = -1;
        }
        const auto text = [&](QDate d) -> const QString& {
            FDateBuf.resize(0);
            AppendDataFormat(FDateBuf, FDateFormat, d, QTime(0, 0), DataFormats.DateSeparator,
                             DataFormats.TimeSeparator);
            return FDateBuf;
        };
        if (FIsoDates < 0) // dates with and without leading zeros, years below 1000
            FIsoDates = text(QDate(2001, 2, 3)) == u"2001-02-03" &&
                        text(QDate(1999, 12, 31)) == u"1999-12-31" &&
                        text(QDate(987, 10, 11)) == u"0987-10-11";
        qualify = hasQualifier && (TextQualifying == tqAny || TextQualifying == tqNoNumber);
        if (FIsoDates) {
            p = Cell.Raw.Text; // yyyy-mm-dd, digits checked
            n = Cell.Raw.Bytes;
            break;
        }
        if ((n = RawAsciiChars(text(Cell.Raw.Date), buf)) < 0) return false;
        p = buf;
        break;
    }
    default:
        return false;
    }
    // Texts and dates: a leading quote would be taken for an opening
    // qualifier, a formula guard prepends an apostrophe.
    if (Cell.Raw.Kind != TRawFieldValue::rvInteger && Cell.Raw.Kind != TRawFieldValue::rvDouble &&
        n > 0 &&
        ((!hasQualifier && p[0] == '"') ||
         (FormulaGuard && (p[0] == '=' || p[0] == '+' || p[0] == '-' || p[0] == '@' ||
                           p[0] == '\t' || p[0] == '\r'))))
        return false;
    if (structural(p, n)) return false;
    if (wide && !TQVXByteWriter::Utf8Writable(p, size_t(n), OutputEncoding())) return false;
    Statistic.CurrentCol = Cell.Col;
    const bool blankRow = AddTitle && Has(soBlankRowAfterCaptions) && Cell.Row == Header.size() + 1;
    const bool sepAfter = Cell.Col < FLastExportColumnIndex - 1 && sep && !blankRow;
    if (OutputEncoding() != TByteEncoding::Utf16LE && (!qualify || TextQualifier.size() == 1) &&
        (!sepAfter || Separator.size() == 1)) {
        // One capacity check for the cell's bytes.
        if (char* o = Out().Room(size_t(n) + 3)) {
            char* e = o;
            if (qualify) *e++ = char(q0);
            std::memcpy(e, p, size_t(n));
            e += n;
            if (qualify) *e++ = char(q0);
            if (sepAfter) *e++ = char(s0);
            Out().Advance(size_t(e - o));
            return true;
        }
    }
    // One ASCII character (the usual qualifier and separator) as a byte.
    const auto put = [this](const QString& s) {
        if (s.size() == 1 && s[0].unicode() < 0x80) {
            const char c = char(s[0].unicode());
            PutAscii(&c, 1);
        } else {
            WriteString(s);
        }
    };
    if (qualify) put(TextQualifier);
    PutAscii(p, size_t(n)); // (UTF-8 into UTF-8: the same bytes)
    if (qualify) put(TextQualifier);
    if (sepAfter) put(Separator);
    return true;
}

void TQVExportToText::WriteSeparatorAfter(const TQVXCell& Cell) {
    const TQVXDataLevel* level = Statistic.CurrentDetailLevel;
    const bool blankRow = AddTitle && Has(soBlankRowAfterCaptions) && Cell.Row == Header.size() + 1;
    const int lastCount = level ? ExportedColumnCount(level->Columns) : FLastExportColumnIndex;
    if (Cell.Col < lastCount - 1 && HasSeparator() && IsDataArea && !blankRow)
        WriteString(Separator);
}

void TQVExportToText::WriteData(TQVXCell& Cell) {
    if (Cell.HasRaw() && WriteRawData(Cell)) return;
    Cell.MakeText();
    PrepareCell(Cell);
    if (FormulaGuard && !Fixed && StartsLikeFormula(Cell.Text) &&
        !(Cell.Field ? IsNumericField(Cell.Field)
                     : Cell.Type == ctInteger || Cell.Type == ctDouble || Cell.Type == ctCurrency))
        Cell.Text.prepend(u'\'');
    const TQVXDataLevel* level = Statistic.CurrentDetailLevel;
    int w = -1;
    if (Fixed) {
        if (level) {
            if (Cell.Col >= 0 && Cell.Col < level->Columns.Count())
                w = level->Columns[Cell.Col]->Width;
        } else if (Cell.Col >= 0 && size_t(Cell.Col) < FWidths.size()) {
            w = FWidths[size_t(Cell.Col)];
        }
    }
    // A text holding the separator, the qualifier or a line break is always
    // qualified: unqualified, it would break the record apart. Without a
    // qualifier such texts are enclosed in double quotes, as readers of
    // delimited text expect (also for a text starting with one). Fixed-width lines cannot hold a
    // line break: it becomes a blank there, and the value counts as cut.
    const bool sep = HasSeparator() && !Separator.isEmpty();
    const bool hasQualifier = HasQualifier();
    static const QString kQuote = QStringLiteral("\"");
    const QString& qualifier = hasQualifier ? TextQualifier : kQuote;
    bool breaks = false;
    const bool structural =
        BreaksRecord(Cell.Text, sep && !Fixed ? QStringView(Separator) : QStringView(),
                     hasQualifier ? QStringView(TextQualifier) : QStringView(), breaks);
    bool qualify = false;
    if (hasQualifier) {
        qualify = TextQualifying == tqAny || structural;
        if (!qualify && !Cell.Field) qualify = Cell.Type == ctString;
        if (!qualify && Cell.Field) {
            const bool numeric = IsNumericField(Cell.Field);
            qualify = (IsStringField(Cell.Field) && TextQualifying == tqStringOnly) ||
                      (!numeric && TextQualifying == tqNoNumber) ||
                      // (delimited text: a separator inside made it structural)
                      (numeric && sep && Fixed && Cell.Text.contains(Separator));
        }
    } else if (!Fixed) {
        // A leading quote would be taken for an opening qualifier.
        qualify = structural || Cell.Text.startsWith(u'"');
    }
    const bool unbreak = Fixed && !hasQualifier && breaks && IsDataArea;
    // Values of declared width are cut to it; numbers and dates never are.
    const bool cut = w > 0 && Cell.Text.size() > w && Cell.Field && IsDataArea &&
                     IsStringField(Cell.Field) && !HasUnknownWidth(Cell.Field);
    const bool plain = !level && !unbreak && !cut && (w <= 0 || Cell.Text.size() >= w);
    if (plain && !qualify) {
        WriteString(Cell.Text); // the common case: no copy of the text
    } else if (plain && hasQualifier && !structural) {
        // No qualifier inside (it would make the text structural): the
        // qualifiers are written around the text, without a copy.
        WriteString(qualifier);
        WriteString(Cell.Text);
        WriteString(qualifier);
    } else {
        QString& s = FCell;
        s = Cell.Text;
        if (unbreak) {
            s.replace(QLatin1StringView("\r\n"), QLatin1StringView(" "));
            s.replace(u'\r', u' ');
            s.replace(u'\n', u' ');
        }
        if (cut && s.size() > w) {
            // Never half of a surrogate pair.
            s.truncate(s[w - 1].isHighSurrogate() ? w - 1 : w);
        }
        if ((unbreak || cut) && s != Cell.Text) ++Statistic.TruncatedValues;
        if (w > 0 && s.size() < w) {
            if (Cell.Alignment == taRightJustify)
                s = PadLSpace(s, w);
            else if (Cell.Alignment == taCenter)
                s = PadCSpace(s, w);
            else
                s = PadRSpace(s, w);
        }
        if (qualify) {
            if (s.contains(qualifier)) s.replace(qualifier, qualifier + qualifier);
            s = qualifier + s + qualifier;
        }
        if (level) s = QString(2 * level->ShiftCount, u' ') + s;
        WriteString(s);
        s = QString();
    }
    WriteSeparatorAfter(Cell);
}

void TQVExportToText::GenerateOraControlFile(const QString& AFileName) {
    QString t =
        QStringLiteral("LOAD DATA\r\nINFILE *\r\nINTO TABLE ") + TableName + QStringLiteral("\r\n");
    if (AddTitle)
        t += (Has(soBlankRowAfterCaptions) ? QStringLiteral("SKIP 2") : QStringLiteral("SKIP 1")) +
             QStringLiteral("\r\n");
    QStringList names;
    for (const auto& c : Columns)
        if (IsExported(c.get())) names << c->FieldName;
    if (!Fixed) {
        t += QStringLiteral("FIELDS TERMINATED BY \"") + Separator +
             QStringLiteral("\" OPTIONALLY ENCLOSED BY '") + TextQualifier +
             QStringLiteral("'\r\n(") + names.join(QStringLiteral(", ")) + QStringLiteral(")\r\n");
    } else {
        // Positions follow the fixed-width line: each cell takes its width,
        // followed by the separator unless it is the last one.
        const int sepLen = HasSeparator() ? int(Separator.size()) : 0;
        QStringList entries;
        int pos = 1;
        std::unique_ptr<TQVXCustomDataEngine> tmp;
        TQVXCustomDataEngine* engine = FSourceDataEngine;
        // The widths of the last run where it wrote this layout (text of
        // unknown width takes its measured width there).
        const bool runWidths =
            Layout == elColumnar && int(FWidths.size()) >= ExportedColumnCount(Columns);
        int k = -1;
        for (const auto& cp : Columns) {
            TQVXColumn* c = cp.get();
            if (!IsExported(c)) continue;
            ++k;
            const int width = runWidths && FWidths[size_t(k)] > 0 ? FWidths[size_t(k)] : c->Width;
            const int w = std::max(width, 1);
            TField* f = c->Field ? c->Field : engine ? engine->FindFieldByColumn(c) : nullptr;
            if (!f) {
                if (TDataSet* ds = GetDS()) f = ds->FindField(c->FieldName);
            }
            QString type;
            if (f && IsNumericField(f))
                type = QStringLiteral("NUMERIC");
            else if (f && (f->DataType() == ftDateTime || f->DataType() == ftDate))
                type = QStringLiteral("DATE");
            else
                type = QStringLiteral("CHAR(") + QString::number(width) + u')';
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
        throw EFCreateError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(AFileName, f.errorString()));
    // The control file is plain text; UTF-8 keeps every character.
    f.write(t.toUtf8());
    if (!f.commit())
        throw EWriteError(
            QStringLiteral("Cannot write file \"%1\". %2").arg(AFileName, f.errorString()));
}

} // namespace QVX
