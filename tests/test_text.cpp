// Delimited and fixed-width text through a dataset's fields: which values are
// qualified, what readers of delimited text read back, and fixed widths that
// hold every value.
#include "TestUtil.h"
#include <QVExport/platform/MemDataSet.h>
#include <QVExport/writers/QVX2TXT.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace QVX;

namespace {

// A file that can't be opened yields the text "<missing>" instead of an empty array, so a
// comparison fails with a visible marker and a lost file is not mistaken for an empty one.
QByteArray ReadAll(const QString& f) {
    QFile file(f);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A table as the SQLite source gives it: TEXT of unknown width, VARCHAR(40),
// numbers, dates, booleans and bytes, with values that break careless writers.
struct THostileTable {
    // Rows holds the same values that go into ds. The tests compute what a reader should see from
    // Rows, so the expectation never passes through the dataset or the writer.
    TMemDataSet ds;
    QList<QVariantList> Rows;
    // The order of the fields is a contract: the values in a row are matched to them by position,
    // and the Python script further down repeats the seven names in this order. A new field needs
    // a value in each row and a name in that script.
    THostileTable() {
        ds.AddFieldDef(QStringLiteral("id"), ftInteger);
        // Width 0 stands for an unknown width. The fourth row puts 320 letters and then END into
        // this field, so a cut at some assumed width would lose the END and show up in the
        // comparison.
        ds.AddFieldDef(QStringLiteral("note"), ftString, 0);
        ds.AddFieldDef(QStringLiteral("name"), ftString, 40);
        ds.AddFieldDef(QStringLiteral("amount"), ftFloat);
        ds.AddFieldDef(QStringLiteral("day"), ftDate);
        ds.AddFieldDef(QStringLiteral("at"), ftDateTime);
        ds.AddFieldDef(QStringLiteral("ok"), ftBoolean);
        ds.Open();
        const QVariant null = VarNull();
        Rows = {
            {1, QStringLiteral("say \"hi\", ok"), QStringLiteral("a,b;c\td|e"), 1.5,
             QDate(2024, 2, 29), QDateTime(QDate(2024, 2, 29), QTime(10, 20, 30)), true},
            {2, QStringLiteral("line1\r\nline2\nline3\rend"), QStringLiteral("<b>&amp;</b>"), -0.25,
             QDate(1999, 12, 31), QDateTime(QDate(1999, 12, 31), QTime(0, 0)), false},
            {3, QStringLiteral("'); DROP TABLE x; --"),
             QString::fromUtf8("Ωμέγα Привет 日本語 \xF0\x9F\x98\x80"), 1e6, QDate(2000, 1, 1),
             QDateTime(QDate(2000, 1, 1), QTime(23, 59, 59)), null},
            {4, QString(320, u'x') + QStringLiteral("END"), QStringLiteral("\"quoted\" start"),
             null, null, null, null},
            {5, null, null, null, null, null, null},
            {6, QStringLiteral("\t leading tab"), QStringLiteral("trailing blank "), 0.0,
             QDate(1970, 1, 1), QDateTime(QDate(1970, 1, 1), QTime(0, 0, 1)), true},
        };
        for (const auto& r : Rows) ds.AppendRecord(r);
    }
};

// Fixes the settings that would otherwise depend on the machine, such as the separators and the
// date order, so that the expected bytes can be written down as constants. Call it before setting
// Separator, TextQualifier or Fixed, which it leaves to the test.
void Configure(TQVExportToText& w, TDataSet* ds, const QString& file) {
    // This variable lies outside the component, so the assignment outlives w and also holds for
    // exports that run later in the same process.
    TQVExportToCellFile_SyncOnRowBatches = false;
    QVXTest::Quiet(w);
    w.ColumnSource = csDataSet;
    w.SetDataSet(ds);
    w.SetFileName(file);
    w.CharacterSet = csUTF8;
    w.ByteOrderMark = false;
    w.DataFormats.DecimalSeparator = u'.';
    w.DataFormats.DateSeparator = u'-';
    w.DataFormats.TimeSeparator = u':';
    w.DataFormats.DateOrder = doYMD;
    w.DataFormats.FourDigitYear = true;
    w.DataFormats.LeadingZerosInDate = true;
}

// What a reader of the file should see for a source value.
QString Expected(const QVariant& v) {
    // A null is expected as an empty cell. In the JSON for Python it becomes an empty string,
    // which is also what the csv module returns for a field with nothing in it.
    if (VarIsEmptyOrNull(v)) return {};
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(u"yyyy-MM-dd");
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        // A time of midnight is not written: 1999-12-31 00:00 reads back as "1999-12-31", while
        // 1970-01-01 00:00:01 keeps its time part. The table holds both kinds.
        return dt.time() == QTime(0, 0) ? dt.toString(u"yyyy-MM-dd")
                                        : dt.toString(u"yyyy-MM-dd HH:mm:ss");
    }
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
        // With 15 significant digits the 'g' format gives the short form without an exponent for
        // the amounts used here: 1e6 becomes "1000000", -0.25 stays "-0.25" and 0.0 becomes "0".
        return QString::number(v.toDouble(), 'g', 15);
    default:
        return v.toString();
    }
}

} // namespace

// One cell at a time: the text of a string field under each separator and
// qualifier setting, as the file holds it.
TEST(TextWriter, TextsThatWouldBreakARecordAreAlwaysQualified) {
    // The cases without a qualifier still expect double quotes, but only where a reader would
    // otherwise split or misread the cell: around a separator, a CR or LF, or a leading quote. A
    // quote further inside, as in 5" disk, stays as it is.
    struct TCase {
        const char* What;
        QString Separator, Qualifier;
        TQVExportToText::TQVXTextQualifying Qualifying;
        TFieldType Type;
        QVariant Value;
        // The raw bytes of the first cell, qualifiers included. For the qualifier 0 and the date
        // 2024-01-31, both zeros of the date are doubled, giving 20024-001-31, and one more 0 goes
        // on either side: 020024-001-310.
        QByteArray Cell;
    } cases[] = {
        {"quotes doubled", ",", "\"", TQVExportToText::tqStringOnly, ftString,
         QStringLiteral("say \"hi\""), "\"say \"\"hi\"\"\""},
        {"plain string qualified", ",", "\"", TQVExportToText::tqStringOnly, ftString,
         QStringLiteral("x"), "\"x\""},
        {"number bare", ",", "\"", TQVExportToText::tqStringOnly, ftInteger, 1234, "1234"},
        {"date bare", ",", "\"", TQVExportToText::tqStringOnly, ftDate, QDate(2024, 1, 31),
         "2024-01-31"},
        {"date holding the separator", "-", "\"", TQVExportToText::tqStringOnly, ftDate,
         QDate(2024, 1, 31), "\"2024-01-31\""},
        {"date holding the qualifier", ",", "0", TQVExportToText::tqStringOnly, ftDate,
         QDate(2024, 1, 31), "020024-001-310"},
        {"no qualifier, plain", "\t", QString(QChar(0)), TQVExportToText::tqStringOnly, ftString,
         QStringLiteral("x y"), "x y"},
        {"no qualifier, a quote alone stays", "\t", QString(QChar(0)),
         TQVExportToText::tqStringOnly, ftString, QStringLiteral("5\" disk"), "5\" disk"},
        {"no qualifier, leading quote", "\t", QString(QChar(0)), TQVExportToText::tqStringOnly,
         ftString, QStringLiteral("\"5\" disk"), "\"\"\"5\"\" disk\""},
        {"no qualifier, separator", "\t", QString(QChar(0)), TQVExportToText::tqStringOnly,
         ftString, QStringLiteral("a\t\"b\""), "\"a\t\"\"b\"\"\""},
        {"no qualifier, CR LF", ";", QString(), TQVExportToText::tqStringOnly, ftString,
         QStringLiteral("1\r\n2"), "\"1\r\n2\""},
        {"no qualifier, lone CR", ";", QString(), TQVExportToText::tqAny, ftString,
         QStringLiteral("1\r2"), "\"1\r2\""},
        {"no qualifier, LF in a number-less column", ";", QString(), TQVExportToText::tqNoNumber,
         ftString, QStringLiteral("1\n2"), "\"1\n2\""},
        {"no qualifier, multi-character separator", "||", QString(), TQVExportToText::tqAny,
         ftString, QStringLiteral("a||b"), "\"a||b\""},
        {"tqNoNumber leaves numbers bare", ",", "'", TQVExportToText::tqNoNumber, ftFloat, 2.5,
         "2.5"},
    };
    // The cases share one file name, so the exact comparison at the end also requires that an
    // export replaces what the case before it wrote.
    QTemporaryDir dir;
    for (const TCase& c : cases) {
        TMemDataSet ds;
        ds.AddFieldDef(QStringLiteral("v"), c.Type, c.Type == ftString ? 20 : 0);
        // The second column puts a separator after the cell under test. Without it, a cell that
        // ran on or lost its closing qualifier would be harder to tell from the end of the line.
        ds.AddFieldDef(QStringLiteral("w"), ftInteger);
        ds.Open();
        ds.AppendRecord({c.Value, 7});
        TQVExportToText w;
        const QString file = dir.filePath(QStringLiteral("c.txt"));
        Configure(w, &ds, file);
        w.Separator = c.Separator;
        w.TextQualifier = c.Qualifier;
        w.TextQualifying = c.Qualifying;
        w.Execute();
        ASSERT_EQ(w.ExportResult(), erCompleted) << c.What;
        const QByteArray sep = c.Separator.toUtf8();
        // The whole file is compared, not just the cell: no byte order mark, no title row, one
        // record and a closing CR LF. The 7 is expected bare in every case, since no qualifying
        // mode used here touches a number without special characters.
        EXPECT_EQ(ReadAll(file), c.Cell + sep + "7\r\n") << c.What;
    }
}

// The hostile table as RFC 4180 CSV and as tab-separated text, each with and
// without a qualifier, read back by Python's csv module and by pandas with no
// arguments, value by value.
TEST(TextWriter, DelimitedFilesReadBackWholeInCsvAndPandas) {
    // One open dataset serves the four exports in turn, so each export has to begin at the first
    // record again. The row count checked in the script would reveal one that started where the
    // last had stopped.
    THostileTable t;
    QTemporaryDir dir;
    struct TVariant {
        const char* Name;
        QString Separator, Qualifier;
    } variants[] = {
        {"q.csv", ",", "\""},
        {"q.tsv", "\t", "\""},
        {"bare.csv", ",", QString(QChar(0))},
        {"bare.tsv", "\t", QString(QChar(0))},
    };
    QJsonArray want;
    for (const auto& r : t.Rows) {
        QJsonArray row;
        // Numbers, dates and booleans go in as strings too, because the csv module returns strings
        // and the script compares them directly.
        for (const QVariant& v : r) row << Expected(v);
        want << row;
    }
    const QByteArray wantJson = QJsonDocument(want).toJson(QJsonDocument::Compact);
    for (const TVariant& v : variants) {
        TQVExportToText w;
        const QString file = dir.filePath(QString::fromLatin1(v.Name));
        Configure(w, &t.ds, file);
        w.Separator = v.Separator;
        w.TextQualifier = v.Qualifier;
        // The title row gives DictReader and pandas their column names. Without it they would take
        // the first record as the header and the check of the names would fail.
        w.AddTitle = true;
        w.Execute();
        ASSERT_EQ(w.ExportResult(), erCompleted) << v.Name;
        EXPECT_EQ(w.Statistic.TruncatedValues, 0);
        // The script opens the file with newline='' so that line breaks inside quoted cells reach
        // the csv module unchanged; translated to LF, the second row's note would no longer match.
        // In the pandas half an empty cell is NaN, and id and amount are compared as floats
        // because pandas chooses the column type, so 1000000 may come back as 1000000.0. The other
        // columns are compared as text, except ok, which is compared by truth value.
        const auto r = QVXTest::Python(
            QStringLiteral(
                "import csv, json, sys\n"
                "path, sep, want = sys.argv[1], sys.argv[2], json.loads(sys.argv[3])\n"
                "names = ['id','note','name','amount','day','at','ok']\n"
                "with open(path, encoding='utf-8', newline='') as f:\n"
                "    rows = list(csv.DictReader(f, delimiter=sep))\n"
                "assert [list(r.keys()) for r in rows] == [names] * len(want), rows\n"
                "got = [[r[n] for n in names] for r in rows]\n"
                "for g, w in zip(got, want):\n"
                "    assert g == w, (g, w)\n"
                "assert len(got) == len(want)\n"
                "import pandas as pd, math\n"
                "df = pd.read_csv(path) if sep == ',' else pd.read_csv(path, sep='\\t')\n"
                "assert list(df.columns) == names, list(df.columns)\n"
                "assert len(df) == len(want), len(df)\n"
                "for i, w in enumerate(want):\n"
                "    for n, x in zip(names, w):\n"
                "        y = df[n][i]\n"
                "        if x == '':\n"
                "            assert isinstance(y, float) and math.isnan(y), (i, n, y)\n"
                "        elif n in ('id', 'amount'):\n"
                "            assert float(y) == float(x), (i, n, y, x)\n"
                "        elif n == 'ok':\n"
                "            assert bool(y) == (x == 'True'), (i, n, y)\n"
                "        else:\n"
                "            assert str(y) == x, (i, n, y, x)\n"
                "print('ok')\n"),
            {file, v.Separator, QString::fromUtf8(wantJson)});
        // A failed assert in the script ends Python with a non-zero code, and the message on the
        // error stream carries the pair of values that differ.
        EXPECT_EQ(r.ExitCode, 0) << v.Name << ": " << r.Err.toStdString();
    }
}

// Fixed width: a text of unknown width takes the width of its longest value,
// a declared width cuts longer values (counted), and the control file gives
// the positions the lines have; csvkit reads the file with them.
TEST(TextWriter, FixedWidthHoldsTextsOfUnknownWidthAndCountsCutValues) {
    QTemporaryDir dir;
    TMemDataSet ds;
    ds.AddFieldDef(QStringLiteral("ID"), ftInteger);
    ds.AddFieldDef(QStringLiteral("NOTE"), ftString, 0);
    ds.AddFieldDef(QStringLiteral("CODE"), ftString, 4);
    ds.Open();
    // 300 letters and 6 Cyrillic ones make 306 characters but 312 bytes in UTF-8. Widths and
    // positions below count characters, so a count of bytes would show as 312.
    const QString longText = QString(300, u'x') + QString::fromUtf8("Привет");
    ds.AppendRecord({1, longText, QStringLiteral("abcdef")});
    ds.AppendRecord({22, QStringLiteral("two\r\nlines"), QString::fromUtf8("日本語")});
    // The emoji takes two UTF-16 units, so this value is five units long and a cut at four would
    // fall between them. The pair is dropped whole and a blank fills the fourth place.
    ds.AppendRecord({333, VarNull(), QString::fromUtf8("abc\xF0\x9F\x98\x80")});
    TQVExportToText w;
    const QString file = dir.filePath(QStringLiteral("f.txt"));
    Configure(w, &ds, file);
    // Columns of the application's own, so that the control file can be
    // made after the run; the text of unknown width shows 20 characters.
    for (auto [name, width] : {std::pair{"ID", 11}, {"NOTE", 20}, {"CODE", 4}}) {
        TQVXColumn* c = w.Columns.Add();
        c->FieldName = QString::fromLatin1(name);
        c->Title.Caption = c->FieldName;
        // For NOTE the 20 is only the starting width. The field has no declared width, so its
        // longest value widens the column to 306, while CODE keeps its declared 4.
        c->Width = width;
    }
    w.Fixed = true;
    w.Separator = QString(QChar(0));
    w.Execute();
    ASSERT_EQ(w.ExportResult(), erCompleted);
    // abcdef cut to abcd, the line break a blank, abc and a pair cut before the pair.
    EXPECT_EQ(w.Statistic.TruncatedValues, 3);
    const QString text = QString::fromUtf8(ReadAll(file));
    // Three records with a closing CR LF split into three lines and an empty tail. A line break
    // left inside NOTE would add a fifth part.
    QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines.last().isEmpty());
    lines.removeLast();
    // 11 + 306 + 4 = 321 with no separator between the columns. The sizes compared are UTF-16
    // units of the decoded text, not bytes in the file.
    const int width = 11 + int(longText.size()) + 4;
    for (const QString& l : lines) EXPECT_EQ(l.size(), width) << l.toStdString();
    EXPECT_EQ(lines[0].mid(11, longText.size()), longText);
    EXPECT_EQ(lines[0].right(4), QStringLiteral("abcd"));
    EXPECT_EQ(lines[1].mid(11, 9), QStringLiteral("two lines"));
    EXPECT_EQ(lines[2].right(4), QStringLiteral("abc "));

    const QString ctl = dir.filePath(QStringLiteral("f.ctl"));
    w.TableName = QStringLiteral("T");
    // This has to follow Execute: the 306 for NOTE comes from the data, and the control file must
    // state the width the lines really have.
    w.GenerateOraControlFile(ctl);
    const QString control = QString::fromUtf8(ReadAll(ctl));
    // Positions start at 1 and include both ends: ID takes 1 to 11, NOTE 12 to 317, which is 306
    // characters, and CODE 318 to 321.
    EXPECT_TRUE(control.contains(QStringLiteral("ID POSITION (01:11) NUMERIC")))
        << control.toStdString();
    EXPECT_TRUE(control.contains(QStringLiteral("NOTE POSITION (12:317) CHAR(306)")))
        << control.toStdString();
    EXPECT_TRUE(control.contains(QStringLiteral("CODE POSITION (318:321) CHAR(4)")))
        << control.toStdString();

    // Only the reading by csvkit is skipped. The checks of the lines and of the control file have
    // already run by now.
    if (!QVXTest::HaveProgram(QStringLiteral("in2csv"))) GTEST_SKIP() << "csvkit is missing";
    // The schema csvkit takes, made from the control file's positions.
    static const QRegularExpression pos(QStringLiteral("(\\w+) POSITION \\((\\d+):(\\d+)\\)"));
    QString schema = QStringLiteral("column,start,length\n");
    for (auto m = pos.globalMatch(control); m.hasNext();) {
        const auto x = m.next();
        const int a = x.captured(2).toInt(), b = x.captured(3).toInt();
        // Turns a 1-based inclusive range into a 0-based start and a length: 12:317 becomes 11,306
        // and 1:11 becomes 0,11.
        schema += x.captured(1) + u',' + QString::number(a - 1) + u',' +
                  QString::number(b - a + 1) + u'\n';
    }
    QFile s(dir.filePath(QStringLiteral("schema.csv")));
    ASSERT_TRUE(s.open(QIODevice::WriteOnly));
    s.write(schema.toUtf8());
    // Closing writes out buffered data before the other process opens the schema.
    s.close();
    // Without type inference the values stay text, so the comparison below sees the characters cut
    // from the lines and not numbers or dates formed from them.
    const auto r =
        QVXTest::Run(QStringLiteral("in2csv"),
                     {QStringLiteral("-f"), QStringLiteral("fixed"), QStringLiteral("-s"),
                      s.fileName(), QStringLiteral("--no-inference"), file});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    const QStringList got = QString::fromUtf8(r.Out).split(u'\n', Qt::SkipEmptyParts);
    // The title row and three records. The padding is gone in this output, so the blank NOTE of
    // the third record leaves nothing between its commas.
    ASSERT_EQ(got.size(), 4);
    EXPECT_EQ(got[1], QStringLiteral("1,") + longText + QStringLiteral(",abcd"));
    EXPECT_EQ(got[2], QString::fromUtf8("22,two lines,日本語"));
    EXPECT_EQ(got[3], QStringLiteral("333,,abc"));
}
