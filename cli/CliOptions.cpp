#include "CliOptions.h"

#include "platform/MemDataSet.h"
#include "writers/QVX2XLS.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>

#include <cstdio>

namespace QVX {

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

TCliOptions ParseArguments(const QStringList& args) {
    TCliOptions o;
    auto value = [&](int& i) -> QString {
        if (i + 1 >= args.size()) throw TUsageError(args[i] + QStringLiteral(" needs a value."));
        return args[++i];
    };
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
        else if (a == u"--list-properties")
            o.ListProperties = value(i);
        else if (a == u"--encoding") {
            o.Encoding = value(i);
            ParseEncoding(o.Encoding);
        } else if (a == u"--delimiter" || a == u"-d")
            o.Delimiter = value(i);
        else if (a == u"--db")
            o.Db = value(i);
        else if (a == u"--table")
            o.Table = value(i);
        else if (a == u"--query")
            o.Query = value(i);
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
            if (eq <= 0)
                throw TUsageError(QStringLiteral("--set takes Property=Value, not \"%1\".").arg(s));
            o.Sets.emplace_back(s.left(eq).trimmed(), s.mid(eq + 1));
        } else
            throw TUsageError(QStringLiteral("Unknown option \"%1\".").arg(a));
    }
    if (o.Help || o.ListFormats || !o.ListProperties.isEmpty()) return o;
    if (o.Db.isEmpty() == o.Csv.isEmpty())
        throw TUsageError(QStringLiteral("Give one source: --db or --csv."));
    if (!o.Db.isEmpty() && o.Table.isEmpty() == o.Query.isEmpty())
        throw TUsageError(QStringLiteral("--db needs one of --table or --query."));
    if (!o.Csv.isEmpty() && (!o.Table.isEmpty() || !o.Query.isEmpty()))
        throw TUsageError(QStringLiteral("--table and --query go with --db."));
    const bool clipboard = !o.Format.isEmpty() && ParseFormat(o.Format) == teClipboard;
    if (o.Output.isEmpty() && !clipboard) throw TUsageError(QStringLiteral("--output is missing."));
    if (o.Format.isEmpty() && o.Output != u"-") FormatFromExtension(o.Output);
    return o;
}

TTableTypeExport FormatFromExtension(const QString& file) {
    const QString ext = QFileInfo(file).suffix().toUpper();
    static const struct {
        const char* ext;
        TTableTypeExport t;
    } map[] = {{"CSV", teText},  {"TXT", teText},       {"TSV", teText},    {"TAB", teText},
               {"HTM", teHTML},  {"HTML", teHTML},      {"XLS", teXLS},     {"SLK", teSYLK},
               {"DIF", teDIF},   {"WK1", teWKS},        {"WQ1", teQuattro}, {"SQL", teSQL},
               {"XML", teXML},   {"RTF", teRTF},        {"SAV", teSPSS},    {"PDF", tePDF},
               {"LDIF", teLDIF}, {"XLSX", teExcel2007}, {"JSON", teJSON},   {"DOCX", teWord2007},
               {"DBF", teDBase}};
    for (const auto& m : map)
        if (ext == QLatin1String(m.ext)) return m.t;
    throw TUsageError(
        QStringLiteral("Cannot tell the format from the extension of \"%1\"; use --format.")
            .arg(file));
}

TCharacterSet ParseEncoding(const QString& name) {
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

TTableTypeExport ParseFormat(const QString& name) {
    // File extensions name formats too: csv, xlsx, docx.
    const QString ext = name.trimmed().startsWith(u'.') ? name.trimmed().mid(1) : name.trimmed();
    if (!ext.isEmpty() && !ext.contains(u'/')) {
        try {
            return FormatFromExtension(QStringLiteral("x.") + ext);
        } catch (const TUsageError&) {
        }
    }
    const QMetaEnum e = QMetaEnum::fromType<TTableTypeExport>();
    QString n = name.trimmed();
    bool isNumber = false;
    const int ord = n.toInt(&isNumber);
    if (isNumber && ord >= 0 && ord < TableTypeCount) return TTableTypeExport(ord);
    if (!n.startsWith(QLatin1String("te"), Qt::CaseInsensitive) || n.size() <= 2 ||
        e.keyToValue(n.toLatin1()) < 0) {
        for (int i = 0; i < e.keyCount(); ++i) {
            const QString key = QString::fromLatin1(e.key(i));
            if (key.compare(n, Qt::CaseInsensitive) == 0 ||
                key.mid(2).compare(n, Qt::CaseInsensitive) == 0)
                return TTableTypeExport(e.value(i));
        }
        QStringList names;
        for (int i = 0; i < e.keyCount(); ++i) names << QString::fromLatin1(e.key(i)).mid(2);
        throw TUsageError(QStringLiteral("Unknown format \"%1\"; formats: %2.")
                              .arg(name, names.join(QStringLiteral(", "))));
    }
    return TTableTypeExport(e.keyToValue(n.toLatin1()));
}

namespace {

// Splits CSV text into records of fields (RFC 4180 quoting).
std::vector<QStringList> ParseCsv(const QString& text) {
    std::vector<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false, any = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < text.size() && text[i + 1] == u'"')
                    field += u'"', ++i;
                else
                    quoted = false;
            } else
                field += c;
        } else if (c == u'"') {
            quoted = true;
            any = true;
        } else if (c == u',') {
            row << field;
            field.clear();
            any = true;
        } else if (c == u'\n' || c == u'\r') {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            if (any || !field.isEmpty()) {
                row << field;
                rows.push_back(row);
            }
            row.clear();
            field.clear();
            any = false;
        } else {
            field += c;
            any = true;
        }
    }
    if (quoted) throw Exception(QStringLiteral("The CSV file ends inside a quoted field."));
    if (any || !field.isEmpty()) {
        row << field;
        rows.push_back(row);
    }
    return rows;
}

TFieldType ColumnType(const std::vector<QStringList>& rows, int col) {
    bool ints = true, floats = true, dates = true, any = false;
    for (size_t r = 1; r < rows.size(); ++r) {
        const QString v = col < rows[r].size() ? rows[r][col] : QString();
        if (v.isEmpty()) continue;
        any = true;
        bool ok = false;
        v.toLongLong(&ok);
        ints = ints && ok;
        v.toDouble(&ok);
        floats = floats && ok;
        dates = dates && QDate::fromString(v, Qt::ISODate).isValid() && v.size() == 10;
    }
    if (!any) return ftString;
    return ints ? ftLargeint : floats ? ftFloat : dates ? ftDate : ftString;
}

} // namespace

std::unique_ptr<TDataSet> LoadCsv(const QString& file) {
    QFile f(file);
    const bool ok = file == u"-" ? f.open(stdin, QIODevice::ReadOnly) : f.open(QIODevice::ReadOnly);
    if (!ok) throw Exception(QStringLiteral("Cannot open \"%1\": %2").arg(file, f.errorString()));
    QByteArray bytes = f.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    const auto rows = ParseCsv(QString::fromUtf8(bytes));
    if (rows.empty())
        throw Exception(QStringLiteral("The CSV file \"%1\" has no header line.").arg(file));
    auto ds = std::make_unique<TMemDataSet>();
    const QStringList& names = rows[0];
    std::vector<TFieldType> types;
    for (int c = 0; c < names.size(); ++c) {
        types.push_back(ColumnType(rows, c));
        ds->AddFieldDef(names[c].isEmpty() ? QStringLiteral("Column%1").arg(c + 1) : names[c],
                        types.back());
    }
    ds->Open();
    for (size_t r = 1; r < rows.size(); ++r) {
        QVariantList values;
        for (int c = 0; c < names.size(); ++c) {
            const QString v = c < rows[r].size() ? rows[r][c] : QString();
            if (v.isEmpty() && types[size_t(c)] != ftString)
                values << VarNull();
            else if (types[size_t(c)] == ftLargeint)
                values << v.toLongLong();
            else if (types[size_t(c)] == ftFloat)
                values << v.toDouble();
            else if (types[size_t(c)] == ftDate)
                values << QDate::fromString(v, Qt::ISODate);
            else
                values << v;
        }
        ds->AppendRecord(values);
    }
    ds->First();
    return ds;
}

} // namespace QVX
