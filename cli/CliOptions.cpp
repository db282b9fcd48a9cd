/*
 * Turns the command line into a checked TCliOptions and opens a CSV source as a read-only dataset.
 * ParseArguments first collects the options, then tests their combinations, and reports a mistake
 * by throwing TUsageError. LoadCsv builds a TCsvDataSet, which reads its file twice: Scan goes
 * through it once to check it, count the records and choose column types, and later walks parse
 * one record at a time. Both passes share one TCsvReader, whose position therefore belongs to the
 * dataset's cursor; First and GotoBookmark move it with Seek before they read.
 */
#include <QVExport/cli/CliOptions.h>

#include <QVExport/writers/QVXRegistry.h>
#include <QVExport/writers/xls/QVX2XLS.h>

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>
#include <QTemporaryFile>
#include <QUtf8StringView>

#include <cstdio>
#include <limits>

namespace QVX {

// Takes the number or the enumerator's name. Numbers are compared as text, so "08" and "6" are
// refused; names match in any letter case.
int ParseXlsVersion(const QString& text) {
    static const struct {
        const char *Number, *Name;
        TQVExportXLSVersion Value;
    } versions[] = {{"2", "exvExcel2", exvExcel2}, {"3", "exvExcel3", exvExcel3},
                    {"4", "exvExcel4", exvExcel4}, {"5", "exvExcel5", exvExcel5},
                    {"7", "exvExcel7", exvExcel7}, {"8", "exvExcel8", exvExcel8},
                    {"9", "exvExcel9", exvExcel9}};
    const QString t = text.trimmed();
    for (const auto& v : versions)
        if (t == QLatin1StringView(v.Number) ||
            t.compare(QLatin1StringView(v.Name), Qt::CaseInsensitive) == 0)
            return v.Value;
    throw TUsageError(
        QStringLiteral("--xls-version takes 2, 3, 4, 5, 7, 8 or 9, not \"%1\".").arg(text));
}

// Later uses of an option replace earlier ones, except --set, which adds up in the order given.
TCliOptions ParseArguments(const QStringList& args) {
    TCliOptions o;
    // Takes the argument after the option and moves the caller's i past it. It doesn't look at
    // what it takes: in "--output --quiet", the file is named "--quiet".
    auto value = [&](int& i) -> QString {
        if (i + 1 >= args.size()) throw TUsageError(args[i] + QStringLiteral(" needs a value."));
        return args[++i];
    };
    // Index 0 is the program's name.
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == u"--help" || a == u"-h")
            o.Help = true;
        else if (a == u"--list-formats")
            o.ListFormats = true;
        else if (a == u"--quiet" || a == u"-q")
            o.Quiet = true;
        else if (a == u"--no-row-sync")
            o.NoRowSync = true;
        else if (a == u"--classic")
            o.Classic = true;
        else if (a == u"--no-header")
            o.NoHeader = true;
        else if (a == u"--formula-guard")
            o.FormulaGuard = true;
        else if (a == u"--strict-types")
            o.StrictTypes = true;
        else if (a == u"--list-properties")
            o.ListProperties = value(i);
        else if (a == u"--encoding") {
            o.Encoding = value(i);
            // Called only to throw on an unknown name now; the option keeps the text.
            ParseEncoding(o.Encoding);
        } else if (a == u"--delimiter" || a == u"-d")
            o.Delimiter = value(i);
        else if (a == u"--db")
            o.Db = value(i);
        else if (a == u"--table")
            o.Table = value(i);
        else if (a == u"--query")
            o.Query = value(i);
        else if (a == u"--to-db")
            o.ToDb = value(i);
        else if (a == u"--target-table")
            o.TargetTable = value(i);
        else if (a == u"--all-tables")
            o.AllTables = true;
        else if (a == u"--output-dir")
            o.OutputDir = value(i);
        else if (a == u"--tables-like")
            o.TablesLike = value(i);
        else if (a == u"--csv")
            o.Csv = value(i);
        else if (a == u"--format" || a == u"-f")
            o.Format = value(i);
        else if (a == u"--output" || a == u"-o")
            o.Output = value(i);
        else if (a == u"--spec")
            o.Spec = value(i);
        else if (a == u"--save-spec")
            o.SaveSpec = value(i);
        else if (a == u"--xls-version")
            o.XlsVersion = ParseXlsVersion(value(i));
        else if (a == u"--set") {
            const QString s = value(i);
            const int eq = s.indexOf(u'=');
            // Refuses both a missing "=" (-1) and one with no name before it (0). Only the first
            // "=" splits, so "Title=a=b" sets Title to "a=b". Spaces around the name are dropped,
            // those in the value are kept.
            if (eq <= 0)
                throw TUsageError(QStringLiteral("--set takes Property=Value, not \"%1\".").arg(s));
            o.Sets.emplace_back(s.left(eq).trimmed(), s.mid(eq + 1));
        } else
            throw TUsageError(QStringLiteral("Unknown option \"%1\".").arg(a));
    }
    // These requests need no source or output, so they skip the combination checks below. Errors
    // found in the loop above have still been thrown.
    if (o.Help || o.ListFormats || !o.ListProperties.isEmpty()) return o;
    // This mode has its own rules and returns here, so the checks after it can treat --output-dir
    // and --tables-like as misplaced.
    if (o.AllTables) {
        if (o.Db.isEmpty()) throw TUsageError(QStringLiteral("--all-tables needs --db."));
        if (!o.Table.isEmpty() || !o.Query.isEmpty() || !o.Csv.isEmpty() || !o.Output.isEmpty() ||
            !o.ToDb.isEmpty())
            throw TUsageError(QStringLiteral(
                "--all-tables writes one file per table into --output-dir; it takes no "
                "--table, --query, --csv, --output or --to-db."));
        if (o.OutputDir.isEmpty())
            throw TUsageError(QStringLiteral("--all-tables needs --output-dir."));
        if (o.Format.isEmpty()) throw TUsageError(QStringLiteral("--all-tables needs --format."));
        // The result isn't needed; a bad format name is to fail before any work starts.
        ParseFormat(o.Format);
        return o;
    }
    if (!o.OutputDir.isEmpty() || !o.TablesLike.isEmpty())
        throw TUsageError(QStringLiteral("--output-dir and --tables-like go with --all-tables."));
    if (!o.TargetTable.isEmpty() && o.ToDb.isEmpty())
        throw TUsageError(QStringLiteral("--target-table goes with --to-db."));
    // The two are equal when both are empty or both are given, so one comparison refuses no source
    // and two sources. The --table and --query check works the same way.
    if (o.Db.isEmpty() == o.Csv.isEmpty())
        throw TUsageError(QStringLiteral("Give one source: --db or --csv."));
    if (!o.Db.isEmpty() && o.Table.isEmpty() == o.Query.isEmpty())
        throw TUsageError(QStringLiteral("--db needs one of --table or --query."));
    if (!o.Csv.isEmpty() && (!o.Table.isEmpty() || !o.Query.isEmpty()))
        throw TUsageError(QStringLiteral("--table and --query go with --db."));
    // Rows going into a database need neither a file nor a format, so the output checks below
    // don't apply.
    if (!o.ToDb.isEmpty()) {
        if (!o.Output.isEmpty() || !o.Format.isEmpty())
            throw TUsageError(
                QStringLiteral("--to-db writes into a database: no --output or --format."));
        return o;
    }
    // Parsing also validates a given format. The clipboard is the one format that may go without
    // --output.
    const bool clipboard = !o.Format.isEmpty() && ParseFormat(o.Format) == teClipboard;
    if (o.Output.isEmpty() && !clipboard) throw TUsageError(QStringLiteral("--output is missing."));
    // Checks that the extension names a format and drops the result. "-" has no extension to judge
    // by, so it passes here even without --format.
    if (o.Format.isEmpty() && o.Output != u"-") FormatFromExtension(o.Output);
    return o;
}

// Only the last extension counts: "a.b.csv" is judged by "csv".
TTableTypeExport FormatFromExtension(const QString& file) {
    TTableTypeExport t;
    if (FormatOfExtension(QFileInfo(file).suffix(), t)) return t;
    throw TUsageError(
        QStringLiteral("Cannot tell the format from the extension of \"%1\"; use --format.")
            .arg(file));
}

TCharacterSet ParseEncoding(const QString& name) {
    // Letter case, hyphens and underscores don't matter: "UTF-8" and "utf_8" both become "utf8".
    // Names in the table must therefore be lower case and without either sign, or they would never
    // match.
    const QString n = name.trimmed().toLower().remove(u'-').remove(u'_');
    static const struct {
        const char* Name;
        TCharacterSet Value;
    } names[] = {{"utf8", csUTF8},
                 {"csutf8", csUTF8},
                 {"utf16", csUnicode},
                 {"utf16le", csUnicode},
                 {"unicode", csUnicode},
                 {"csunicode", csUnicode},
                 {"windows1252", csANSI_WINDOWS},
                 {"cp1252", csANSI_WINDOWS},
                 {"ansi", csANSI_WINDOWS},
                 {"csansiwindows", csANSI_WINDOWS},
                 {"cp437", csASCII_MSDOS},
                 {"ibm437", csASCII_MSDOS},
                 {"oem", csASCII_MSDOS},
                 {"dos", csASCII_MSDOS},
                 {"csasciimsdos", csASCII_MSDOS},
                 {"ebcdic", csEBCDIC},
                 {"cp037", csEBCDIC},
                 {"ibm037", csEBCDIC},
                 {"csebcdic", csEBCDIC}};
    for (const auto& e : names)
        if (n == QLatin1StringView(e.Name)) return e.Value;
    throw TUsageError(QStringLiteral("--encoding takes utf-8, utf-16, windows-1252, cp437 or "
                                     "ebcdic, not \"%1\".")
                          .arg(name));
}

// Accepts a format's ordinal or its name, the ordinal first. A number outside 0 to TableTypeCount
// - 1 is tried as a name and, if that fails too, ends in the error.
TTableTypeExport ParseFormat(const QString& name) {
    bool isNumber = false;
    const int ord = name.trimmed().toInt(&isNumber);
    if (isNumber && ord >= 0 && ord < TableTypeCount) return TTableTypeExport(ord);
    TTableTypeExport t;
    if (FormatOfName(name, t)) return t;
    const QMetaEnum e = QMetaEnum::fromType<TTableTypeExport>();
    QStringList names;
    // The list in the message comes from the enumeration itself, without the two-letter prefix:
    // teClipboard is shown as "Clipboard".
    for (int i = 0; i < e.keyCount(); ++i) names << QString::fromLatin1(e.key(i)).mid(2);
    throw TUsageError(QStringLiteral("Unknown format \"%1\"; formats: %2.")
                          .arg(name, names.join(QStringLiteral(", "))));
}

namespace {

// Reads records of CSV bytes (RFC 4180 quoting; CR, LF or CR LF ends a
// record outside quotes; blank lines are skipped) from a seekable file, a
// buffer at a time.
class TCsvReader {
public:
    // Keeps a reference, so the device must outlive the reader.
    explicit TCsvReader(QIODevice& Device) : FDevice(Device) {}

    // Continues at a record that starts at byte Offset on line Line.
    void Seek(qint64 Offset, qint64 Line) {
        // The device is moved first, then the buffered bytes are dropped, as they belong to the
        // old place. FBufferStart takes the new offset so that Position stays right.
        if (!FDevice.seek(Offset))
            throw Exception(QStringLiteral("Cannot read the CSV file: ") + FDevice.errorString());
        FBuffer.clear();
        FPos = 0;
        FBufferStart = Offset;
        FLine = Line;
    }
    // The next record's fields; false at the end of the file.
    bool Read(std::vector<QByteArray>& Fields) {
        Fields.clear();
        QByteArray field;
        // any records that something other than a line end was seen. It tells a line holding just
        // "" (one empty field) from a blank line, where field is empty as well.
        bool quoted = false, any = false;
        FRecordOffset = -1;
        for (;;) {
            const int c = Get();
            if (c < 0) break;
            if (FRecordOffset < 0) {
                // Get has already stepped over the first character, hence the - 1.
                FRecordOffset = Position() - 1;
                FRecordLine = FLine;
            }
            if (quoted) {
                if (c == '"') {
                    // A doubled quote stands for one quote and the field goes on; a single one
                    // ends the quoted part. "a ""b""" gives a "b".
                    if (Peek() == '"')
                        field += '"', Get();
                    else
                        quoted = false;
                } else {
                    // Line ends inside quotes belong to the value but still count as lines. For CR
                    // LF only the LF is counted, so the pair adds one.
                    if (c == '\n' || (c == '\r' && Peek() != '\n')) ++FLine;
                    field += char(c);
                }
            } else if (c == '"') {
                // A quote opens a quoted part wherever it stands in a field, and text after the
                // closing quote is added to the same field: "ab"c gives abc.
                quoted = any = true;
            } else if (c == ',') {
                Fields.push_back(std::move(field));
                field = QByteArray();
                any = true;
            } else if (c == '\n' || c == '\r') {
                // Takes the LF of a CR LF pair too; otherwise it would be left as a line of its
                // own and Position would point at it after the record.
                if (c == '\r' && Peek() == '\n') Get();
                ++FLine;
                if (any || !field.isEmpty()) {
                    Fields.push_back(std::move(field));
                    return true;
                }
                // Forgets the start so that the next character sets the offset and line of the
                // real record.
                FRecordOffset = -1; // a blank line
                Fields.clear();
            } else {
                field += char(c);
                any = true;
            }
        }
        if (quoted)
            throw Exception(QStringLiteral("The CSV file ends inside a quoted field that starts "
                                           "on line %1.")
                                .arg(FRecordLine));
        // The last record may lack a line end.
        if (any || !field.isEmpty()) {
            Fields.push_back(std::move(field));
            return true;
        }
        return false;
    }
    // Byte offset and line of the record Read returned last.
    qint64 RecordOffset() const { return FRecordOffset; }
    // With line breaks inside quotes a record spans several lines; this is the first of them.
    qint64 RecordLine() const { return FRecordLine; }
    // Offset of the next unread byte in the file, which after Read is where the following record's
    // line begins.
    qint64 Position() const { return FBufferStart + FPos; }
    qint64 Line() const { return FLine; }

private:
    // Replaces a used-up buffer with up to 65536 bytes. The old size must be added to FBufferStart
    // before the buffer is overwritten. An empty read before the end of the device counts as an
    // error, not as the end.
    bool Fill() {
        FBufferStart += FBuffer.size();
        FBuffer = FDevice.read(1 << 16);
        FPos = 0;
        if (FBuffer.isEmpty() && !FDevice.atEnd())
            throw Exception(QStringLiteral("Cannot read the CSV file: ") + FDevice.errorString());
        return !FBuffer.isEmpty();
    }
    int Peek() {
        if (FPos >= FBuffer.size() && !Fill()) return -1;
        // The cast keeps bytes from 0x80 up positive, so no part of a UTF-8 character looks like
        // the -1 that marks the end.
        return uchar(FBuffer[FPos]);
    }
    int Get() {
        const int c = Peek();
        if (c >= 0) ++FPos;
        return c;
    }

    QIODevice& FDevice;
    QByteArray FBuffer;
    qsizetype FPos = 0;
    qint64 FBufferStart = 0;
    qint64 FLine = 1;
    qint64 FRecordOffset = -1, FRecordLine = 1;
};

bool IsIsoDate(const QByteArray& v) {
    // The length test keeps date-times such as 2024-01-05T10:00 as text, since a QDate would lose
    // the time.
    return v.size() == 10 && QDate::fromString(QString::fromLatin1(v), Qt::ISODate).isValid();
}

// A read-only dataset over a CSV file that reads its records as they are
// walked: memory does not grow with the file. Opening reads the file once
// to check it, count the records and find the column types.
class TCsvDataSet : public TDataSet {
public:
    // The whole file is checked here, so bad CSV fails at construction and not in the middle of a
    // walk. The dataset is still closed afterwards; ShownName is only for messages.
    TCsvDataSet(const QString& File, const QString& ShownName)
        : FFile(File), FShownName(ShownName), FReader(FFile), FIdentity(NewDataSetIdentity()) {
        if (!FFile.open(QIODevice::ReadOnly))
            throw Exception(
                QStringLiteral("Cannot open \"%1\": %2").arg(ShownName, FFile.errorString()));
        Scan();
    }
    // Keeps a copy of standard input alive as long as the dataset.
    void KeepFile(std::unique_ptr<QTemporaryFile> f) { FTemp = std::move(f); }

    void Open() override {
        if (FActive) return;
        // Set before First, which refuses to run on a closed dataset.
        FActive = true;
        First();
    }
    // Only the cursor is reset. The file stays open and the fields stay known, so Open can start
    // again without another scan.
    void Close() override {
        FActive = false;
        FRecNo = 0;
        FEof = true;
        Changed();
    }
    bool Active() const override { return FActive; }
    void First() override {
        CheckActive();
        // Goes back to the byte after the header record. With no records FRecNo stays 0 and Eof is
        // true at once.
        FReader.Seek(FDataOffset, FDataLine);
        FRecNo = 0;
        FEof = !ReadRecord();
        if (!FEof) FRecNo = 1;
        Changed();
    }
    void Next() override {
        CheckActive();
        if (FEof) return;
        if (ReadRecord())
            ++FRecNo;
        else
            FEof = true;
        Changed();
    }
    bool Eof() const override { return FEof; }
    int RecordCount() const override { return FCount; }
    int RecNo() const override { return FActive ? FRecNo : 0; }

    // The bookmark holds the record's byte offset and line besides its number, so GotoBookmark can
    // jump there without reading from the start. Before the first record and on a closed dataset
    // it is empty.
    TBookmark GetBookmark() const override {
        if (!FActive || FRecNo <= 0) return {};
        TBookmark b;
        QDataStream s(&b, QIODevice::WriteOnly);
        s << quint32(0x51565843) << quint64(FIdentity) << qint32(FRecNo) << qint64(FOffset)
          << qint64(FLine);
        return b;
    }
    void GotoBookmark(const TBookmark& B) override {
        CheckActive();
        qint32 rec;
        qint64 offset, line;
        if (!Decode(B, rec, offset, line))
            throw EDatabaseError(QStringLiteral("Bookmark is not of this dataset"));
        // Reading the record again also leaves the reader just behind it, so Next carries on with
        // the one that follows.
        FReader.Seek(offset, line);
        if (!ReadRecord()) throw EDatabaseError(QStringLiteral("Record not found"));
        FRecNo = rec;
        FEof = false;
        Changed();
    }
    bool BookmarkValid(const TBookmark& B) const override {
        qint32 rec;
        qint64 offset, line;
        return FActive && Decode(B, rec, offset, line);
    }

    void Append() override { ReadOnly(); }
    void Post() override {}
    void Delete() override { ReadOnly(); }
    QVariant GetFieldData(int i) const override {
        if (i < 0 || i >= FieldCount() || FRecNo <= 0) return VarNull();
        return FValues[size_t(i)];
    }
    // Points into FValues, so what it shows changes with the next record read. Bad indexes and a
    // dataset without a current record give nullptr.
    const QVariant* FieldDataRef(int i) const override {
        if (i < 0 || i >= FieldCount() || FRecNo <= 0) return nullptr;
        return &FValues[size_t(i)];
    }
    bool StoresFieldTypes() const override { return true; }
    void SetFieldData(int, const QVariant&) override { ReadOnly(); }

private:
    [[noreturn]] static void ReadOnly() {
        throw EDatabaseError(QStringLiteral("A CSV source cannot be modified"));
    }
    void CheckActive() const {
        if (!FActive)
            throw EDatabaseError(
                QStringLiteral("Cannot perform this operation on a closed dataset"));
    }
    // The fields must be read in the order and widths GetBookmark wrote. A short or foreign
    // bookmark fails on the stream status, the constant or the identity; the ranges are checked as
    // well.
    bool Decode(const TBookmark& B, qint32& Rec, qint64& Offset, qint64& Line) const {
        QDataStream s(B);
        quint32 magic = 0;
        quint64 id = 0;
        s >> magic >> id >> Rec >> Offset >> Line;
        return s.status() == QDataStream::Ok && magic == 0x51565843 && id == FIdentity &&
               Rec >= 1 && Rec <= FCount && Offset >= FDataOffset;
    }
    [[noreturn]] void Fail(qint64 Line, const QString& Why) const {
        throw Exception(
            QStringLiteral("Line %1 of the CSV file \"%2\": %3").arg(Line).arg(FShownName, Why));
    }
    // A negative Column means the header, whose fields can't be named yet.
    void CheckUtf8(const QByteArray& v, qint64 Line, int Column) const {
        if (!QUtf8StringView(v).isValidUtf8())
            Fail(Line, Column < 0 ? QStringLiteral("the column names are not valid UTF-8.")
                                  : QStringLiteral("the value of column \"%1\" is not valid UTF-8.")
                                        .arg(Fields(Column)->FieldName()));
    }

    // Checks every record, counts them and chooses the column types:
    // integers, floats or ISO dates when every non-empty value of the
    // column is one, else texts.
    void Scan() {
        QByteArray head = FFile.peek(3);
        // A UTF-8 byte order mark is skipped, or it would become part of the first column's name.
        const qint64 start = head == "\xEF\xBB\xBF" ? 3 : 0;
        FReader.Seek(start, 1);
        std::vector<QByteArray> fields;
        // The reader skips blank lines, so a file holding nothing else has no header either.
        if (!FReader.Read(fields))
            throw Exception(
                QStringLiteral("The CSV file \"%1\" has no header line.").arg(FShownName));
        // First returns to this place, and Decode takes it as the lowest valid offset.
        FDataOffset = FReader.Position();
        FDataLine = FReader.Line();
        for (const QByteArray& n : fields) CheckUtf8(n, FReader.RecordLine(), -1);
        const int n = int(fields.size());
        // Every type starts as possible for every column and is struck out by the first value that
        // doesn't fit; it is never tried again after that.
        std::vector<char> ints(size_t(n), 1), floats(size_t(n), 1), dates(size_t(n), 1),
            any(size_t(n), 0);
        std::vector<QString> names;
        for (int c = 0; c < n; ++c) {
            const QString name = QString::fromUtf8(fields[size_t(c)]);
            // An empty name gets its position, counted from 1: the third column becomes "Column3".
            names.push_back(name.isEmpty() ? QStringLiteral("Column%1").arg(c + 1) : name);
        }
        qint64 count = 0;
        // The names are fields' names already for the messages.
        for (int c = 0; c < n; ++c)
            AddField(std::make_unique<TField>(this, names[size_t(c)], ftString));
        while (FReader.Read(fields)) {
            const qint64 line = FReader.RecordLine();
            // Too many fields are an error, while a shorter record is accepted and filled up by
            // ReadRecord.
            if (int(fields.size()) > n)
                Fail(line, QStringLiteral("%1 fields, more than the %2 columns the header line "
                                          "names.")
                               .arg(fields.size())
                               .arg(n));
            for (int c = 0; c < int(fields.size()); ++c) {
                const QByteArray& v = fields[size_t(c)];
                // Empty values say nothing about the type: "1", "" and "3" still make an integer
                // column.
                if (v.isEmpty()) continue;
                CheckUtf8(v, line, c);
                any[size_t(c)] = 1;
                bool ok = false;
                if (ints[size_t(c)]) {
                    v.toLongLong(&ok);
                    ints[size_t(c)] = ok;
                }
                if (floats[size_t(c)]) {
                    v.toDouble(&ok);
                    floats[size_t(c)] = ok;
                }
                if (dates[size_t(c)]) dates[size_t(c)] = IsIsoDate(v);
            }
            if (++count > std::numeric_limits<int>::max() - 1)
                Fail(line, QStringLiteral("more records than a dataset counts."));
        }
        FCount = int(count);
        // The text fields served only for the messages; they are replaced by ones with the types
        // found.
        ClearFields();
        for (int c = 0; c < n; ++c) {
            const size_t k = size_t(c);
            // The narrowest type wins: "1" and "2" give integers, "1" and "2.5" floats. A column
            // without any value stays text.
            const TFieldType t = !any[k]     ? ftString
                                 : ints[k]   ? ftLargeint
                                 : floats[k] ? ftFloat
                                 : dates[k]  ? ftDate
                                             : ftString;
            AddField(std::make_unique<TField>(this, names[k], t));
        }
        FValues.assign(size_t(n), VarNull());
    }

    // Converts without checks because Scan has tried each value against the column's type. At the
    // end of the file it returns false and leaves FValues, FOffset and FLine as they were.
    bool ReadRecord() {
        if (!FReader.Read(FFields)) return false;
        FOffset = FReader.RecordOffset();
        FLine = FReader.RecordLine();
        for (int c = 0; c < FieldCount(); ++c) {
            QVariant& out = FValues[size_t(c)];
            const TFieldType t = Fields(c)->DeclaredType();
            if (size_t(c) >= FFields.size()) {
                // Fields missing at the end of a short record count as empty: an empty text in
                // text columns, Null in the others.
                out = t == ftString ? QVariant(QString()) : VarNull();
                continue;
            }
            const QByteArray& v = FFields[size_t(c)];
            // Quoted and unquoted empty values can't be told apart here, so both become Null in a
            // typed column.
            if (v.isEmpty() && t != ftString)
                out = VarNull();
            else if (t == ftLargeint)
                out = v.toLongLong();
            else if (t == ftFloat)
                out = v.toDouble();
            else if (t == ftDate)
                out = QDate::fromString(QString::fromLatin1(v), Qt::ISODate);
            else
                out = QString::fromUtf8(v);
        }
        return true;
    }

    QFile FFile;
    QString FShownName;
    TCsvReader FReader;
    std::unique_ptr<QTemporaryFile> FTemp;
    // Written into bookmarks, so that one from another dataset is refused.
    quint64 FIdentity;
    qint64 FDataOffset = 0, FDataLine = 2;
    int FCount = 0;
    bool FActive = false, FEof = true;
    // Counts from 1; 0 means there is no current record.
    int FRecNo = 0;
    // Where the current record starts, kept for GetBookmark, since the reader itself has already
    // moved past it.
    qint64 FOffset = 0, FLine = 0;
    std::vector<QByteArray> FFields;
    std::vector<QVariant> FValues;
};

} // namespace

// The dataset is returned open and on its first record.
std::unique_ptr<TDataSet> LoadCsv(const QString& file) {
    if (file != u"-") {
        auto ds = std::make_unique<TCsvDataSet>(file, file);
        ds->Open();
        return ds;
    }
    // Standard input cannot seek: it is copied to a temporary file first.
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot read standard input: ") + in.errorString());
    auto temp = std::make_unique<QTemporaryFile>();
    if (!temp->open())
        throw Exception(QStringLiteral("Cannot create a temporary file: ") + temp->errorString());
    for (;;) {
        const QByteArray chunk = in.read(1 << 16);
        if (chunk.isEmpty()) break;
        if (temp->write(chunk) != chunk.size())
            throw Exception(QStringLiteral("Cannot write a temporary file: ") +
                            temp->errorString());
    }
    // The dataset opens the copy by name through a second handle, so bytes still in this one's
    // buffer would be absent from its scan.
    if (!temp->flush())
        throw Exception(QStringLiteral("Cannot write a temporary file: ") + temp->errorString());
    auto ds = std::make_unique<TCsvDataSet>(temp->fileName(), QStringLiteral("-"));
    // A QTemporaryFile deletes its file when destroyed, so the dataset takes it over before this
    // function returns.
    ds->KeepFile(std::move(temp));
    ds->Open();
    return ds;
}

} // namespace QVX
