// DBF tables with memo files: layout, values read back by independent
// readers, appending and what bad targets leave behind.
#include "TestUtil.h"
#include <QVExport/platform/MemDataSet.h>
#include <QVExport/sources/QVXEngDB.h>
#include <QVExport/writers/QVX2DBF.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <map>

using namespace QVX;
using QVXTest::TSampleTable;

namespace {

// A virtual engine that declares data-access field types per column.
class TTypedEngine : public TQVXVirtualDataEngine {
public:
    std::map<QString, TFieldType> Types;
    // Columns without an entry fall back to the base class, so a test lists just the fields whose
    // declared type matters to it. NumbersAreNeverChanged, for example, names S and L and leaves F
    // out.
    TFieldType DataTypeByColumn(TQVXColumn* c) const override {
        auto it = Types.find(c->FieldName);
        return it != Types.end() ? it->second : TQVXVirtualDataEngine::DataTypeByColumn(c);
    }
};

// One export from an in-memory table. Fill T and Types first, then either call Execute, or call
// Prepare, adjust the columns and run W.Execute. Prepare stores pointers to T and to the engine in
// callbacks, so a prepared TRun must stay where it is in memory. W is declared after E and is
// therefore destroyed before the engine it was given.
struct TRun {
    TSampleTable T;
    std::map<QString, TFieldType> Types;
    std::unique_ptr<TTypedEngine> E;
    TQVExportToDBF W;

    // Column widths, captions and the character set have to be changed after this call, because it
    // rebuilds the columns and sets CharacterSet itself.
    void Prepare(const QString& file) {
        E = std::make_unique<TTypedEngine>();
        // This is a copy: entries added to Types after Prepare do not reach the engine. The rows
        // are read through a pointer to T, so later changes to them do count.
        E->Types = Types;
        const TSampleTable* t = &T;
        auto* raw = E.get();
        E->OnCount = [t](QObject*, int& n) { n = int(t->Rows.size()); };
        // The cell is looked up by field name and the engine's current row. An unknown name or a
        // row past the end leaves v as it came in. indexOf finds the first match, so two columns
        // with the same FieldName both show the first one's values.
        E->OnGetValue = [t, raw](QObject*, TQVXColumn* c, QVariant& v) {
            const int col = t->Names.indexOf(c->FieldName);
            const int row = raw->CurrentRow();
            if (col >= 0 && row < int(t->Rows.size())) v = t->Rows[size_t(row)][size_t(col)];
        };
        W.AnimatedStatus = false;
        W.Options &= ~TQVOptions(soShowMessage);
        W.ColumnSource = csDataEngine;
        W.SetDataEngine(E.get());
        W.Columns.Clear();
        T.FillColumns(W.Columns);
        W.SetFileName(file);
        // Expected texts in the TRun tests rest on this code page: a letter it lacks is expected
        // as a question mark, as in "?ó?w € ©".
        W.CharacterSet = csANSI_WINDOWS;
    }
    void Execute(const QString& file) {
        Prepare(file);
        W.Execute();
    }
};

// A file that cannot be opened gives an empty array, the same as an empty file. Callers notice a
// missing file through their size or content checks.
QByteArray ReadAll(const QString& f) {
    QFile file(f);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Reads a table with python3-dbf (or dbfread) into JSON: fields and records.
QJsonObject ReadWith(const QString& reader, const QString& file) {
    // Both scripts print the same JSON shape: a field entry is name, type, length, decimals, so
    // the tests find the length at index 2 and the decimals at index 3. Dates become ISO strings,
    // raw bytes become "hex:" plus digits, and None becomes a JSON null.
    const QString dbfScript = QStringLiteral(R"(
import sys, json, dbf, datetime
t = dbf.Table(sys.argv[1]); t.open()
out = {"version": hex(t._meta.header.version), "fields": [], "rows": []}
for n in t.field_names:
    info = t.field_info(n)
    out["fields"].append([n, chr(info.field_type) if isinstance(info.field_type, int) else str(info.field_type), info.length, info.decimal])
def conv(v):
    if v is None: return None
    if isinstance(v, (datetime.date,)): return v.isoformat()
    if isinstance(v, bytes): return "hex:" + v.hex()
    if isinstance(v, bool): return v
    if isinstance(v, (int, float)): return v
    return str(v).rstrip()
for r in t:
    out["rows"].append([conv(r[i]) for i in range(len(t.field_names))])
print(json.dumps(out))
)");
    // Strict decoding makes a byte that is invalid in the table's encoding end the script with an
    // error instead of being replaced unnoticed. Trailing zero bytes are cut from texts and binary
    // values, so padding does not take part in comparisons.
    const QString dbfreadScript = QStringLiteral(R"(
import sys, json, dbfread, datetime
t = dbfread.DBF(sys.argv[1], char_decode_errors="strict")
out = {"version": hex(t.dbversion_id if hasattr(t,'dbversion_id') else t.header.dbversion), "fields": [], "rows": []}
for f in t.fields:
    out["fields"].append([f.name, f.type, f.length, f.decimal_count])
def conv(v):
    if v is None: return None
    if isinstance(v, datetime.date): return v.isoformat()
    if isinstance(v, bytes):
        return "hex:" + v.rstrip(b"\0").hex()
    if isinstance(v, (bool, int, float)): return v
    return str(v).rstrip().rstrip("\0")
for r in t:
    out["rows"].append([conv(v) for v in r.values()])
print(json.dumps(out))
)");
    const auto r = QVXTest::Python(reader == u"dbf" ? dbfScript : dbfreadScript, {file});
    // An ASSERT cannot be used in a function that returns a value. After a failed script the
    // output normally parses to an empty object, and the caller's check of the row count then
    // stops the test.
    EXPECT_EQ(r.ExitCode, 0) << reader.toStdString() << ": " << r.Err.toStdString();
    return QJsonDocument::fromJson(r.Out).object();
}

// Importing both modules up front turns a missing package into one failure that names the package
// list, ahead of the reader errors that would follow from it.
void RequireReaders() {
    const auto r = QVXTest::Python(QStringLiteral("import dbf, dbfread"));
    ASSERT_EQ(r.ExitCode, 0)
        << "python3-dbf and python3-dbfread are needed (scripts/packages/dbf_spss.txt): "
        << r.Err.toStdString();
}

// The rows cover different risks: plain values with a leap day, a negative number of 11 characters
// with letters outside Windows-1252, nulls in all columns but ID, and a text longer than its field
// with a memo that holds a line break.
TSampleTable Mixed() {
    TSampleTable t;
    t.Names = {QStringLiteral("ID"),   QStringLiteral("Name"),   QStringLiteral("Amount"),
               QStringLiteral("Born"), QStringLiteral("Active"), QStringLiteral("Notes")};
    t.Types = {ctInteger, ctString, ctDouble, ctDate, ctBoolean, ctMEMO};
    // At 603 characters the memo is longer than one 512-byte block. The closing END shows that the
    // tail past the block boundary was stored and read too.
    const QString longMemo = QString(600, u'x') + QStringLiteral("END");
    t.Rows = {
        {1, QStringLiteral("plain"), 1.5, QDate(2024, 2, 29), true, QStringLiteral("short memo")},
        {-2147483647, QString::fromUtf8("Żółw € ©"), -0.25, QDate(1999, 12, 31), false, longMemo},
        {3, QVX::VarNull(), QVX::VarNull(), QVX::VarNull(), QVX::VarNull(), QVX::VarNull()},
        {4, QStringLiteral("a long text that is cut"), 1234567.89, QDate(1900, 3, 1), true,
         QString::fromUtf8("line1\r\nline2 é")},
    };
    return t;
}

} // namespace

TEST(DBF, HeaderLayoutOfThreeTextColumns) {
    QTemporaryDir dir;
    TRun r;
    r.T.Names = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    r.T.Types = {ctString, ctString, ctString};
    r.T.Rows = {{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")}};
    const QString f = dir.filePath(QStringLiteral("t.dbf"));
    r.Prepare(f);
    // The widths are set between Prepare and Execute because Prepare recreates the columns.
    r.W.Columns[0]->Width = 10;
    r.W.Columns[1]->Width = 20;
    r.W.Columns[2]->Width = 5;
    r.W.Execute();
    const QByteArray b = ReadAll(f);
    // The header is 32 bytes, plus 3 descriptors of 32, plus 1 terminator, which makes 129. The
    // record is 1 deletion flag plus 10 + 20 + 5, which makes 36. The exact size also means that
    // no end-of-file byte follows the last record.
    ASSERT_EQ(b.size(), 129 + 36);
    // Plain char may be signed, and the low byte of the header size is 129, which would then read
    // as -127.
    const uchar* p = reinterpret_cast<const uchar*>(b.constData());
    EXPECT_EQ(p[0], 0x03);
    EXPECT_EQ(p[4], 1); // one record
    // Both sizes are 16-bit numbers with the low byte first.
    EXPECT_EQ(p[8] | p[9] << 8, 129);
    EXPECT_EQ(p[10] | p[11] << 8, 36);
    // Byte 12 of a descriptor holds the field's offset in the record. The first field starts at 1,
    // behind the deletion flag, the second at 1 + 10 = 11 and the third at 11 + 20 = 31.
    EXPECT_EQ(p[32 + 12], 1);
    EXPECT_EQ(p[64 + 12], 11);
    EXPECT_EQ(p[96 + 12], 31);
    EXPECT_EQ(p[128], 0x0D);
    // The leading blank is the deletion flag of a live record. Texts are left-aligned and padded
    // with blanks to the field width.
    EXPECT_EQ(b.mid(129), QByteArray(" x         y                   z    "));
    // A table without memo columns gets no memo file.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("t.dbt"))));
}

TEST(DBF, FieldNamesAreValidAndUnique) {
    QTemporaryDir dir;
    TRun r;
    r.T.Names = {QStringLiteral("Total"),      QStringLiteral("total"),
                 QStringLiteral("Unit Price"), QStringLiteral("NAME1"),
                 QStringLiteral("NAME1"),      QStringLiteral("VeryLongName12345")};
    r.T.Types = std::vector<TCellType>(6, ctString);
    r.T.Rows = {std::vector<QVariant>(6, QStringLiteral("v"))};
    const QString f = dir.filePath(QStringLiteral("n.dbf"));
    r.Prepare(f);
    // With this caption the first two columns clash exactly. The expected "Total1" has a capital T
    // although the field name is "total", so names are built from captions.
    r.W.Columns[1]->Title.Caption = QStringLiteral("Total");
    r.W.Execute();
    const QByteArray b = ReadAll(f);
    QStringList names;
    // Descriptors follow the 32-byte header at steps of 32, and the name takes the first 11 bytes.
    // Passing constData makes the conversion stop at the first zero byte, which drops the padding.
    for (int i = 0; i < 6; ++i) names << QString::fromLatin1(b.mid(32 + 32 * i, 11).constData());
    // A repeated name gets a number: "Total" becomes "Total1", while "NAME1" already ends in one
    // and counts up to "NAME2". The blank in "Unit Price" turns into an underscore, and the last
    // name is cut to its first 10 characters.
    EXPECT_EQ(names,
              (QStringList{"Total", "Total1", "Unit_Price", "NAME1", "NAME2", "VeryLongNa"}));
}

// Every version that a Debian reader opens: values, types and memo texts.
TEST(DBF, VersionsReadBackByIndependentReaders) {
    RequireReaders();
    // Byte is the version as Python's hex() prints it, and PythonDbf tells whether python3-dbf
    // reads the case as well. FoxPro and VFP3 ask for dmDBT yet expect an fpt file, so there the
    // version decides the memo format. For dBase3 the memo type decides between dbt and fpt.
    struct Case {
        TQVExportToDBF::TDBFVersion Version;
        TQVExportToDBF::TDBFMemoType Memo;
        const char* Byte;
        const char* MemoExt;
        bool PythonDbf;
    } cases[] = {
        {TQVExportToDBF::dBase3, TQVExportToDBF::dmDBT, "0x83", "dbt", true},
        {TQVExportToDBF::dBase4, TQVExportToDBF::dmDBT, "0x8b", "dbt", false},
        {TQVExportToDBF::FoxPro, TQVExportToDBF::dmDBT, "0xf5", "fpt", true},
        {TQVExportToDBF::VFP3, TQVExportToDBF::dmDBT, "0x30", "fpt", true},
        {TQVExportToDBF::dBase3, TQVExportToDBF::dmFPT, "0x83", "fpt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Byte);
        QTemporaryDir dir;
        TRun r;
        r.T = Mixed();
        r.W.DBFVersion = c.Version;
        r.W.DBFMemoType = c.Memo;
        const QString f = dir.filePath(QStringLiteral("m.dbf"));
        r.Prepare(f);
        // This width cuts the 23-character text of the last row to 15, "a long text tha".
        r.W.Columns[1]->Width = 15;
        // A memo column's width must not limit its text: the 603-character memo is expected back
        // in full.
        r.W.Columns[5]->Width = 10;
        r.W.Execute();
        ASSERT_EQ(r.W.ExportResult(), erCompleted);
        EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("m.") + c.MemoExt)));
        QStringList readers{QStringLiteral("dbfread")};
        if (c.PythonDbf) readers << QStringLiteral("dbf");
        for (const QString& reader : readers) {
            SCOPED_TRACE(reader.toStdString());
            const QJsonObject o = ReadWith(reader, f);
            // The version byte is compared for python3-dbf alone. In the cases without that
            // reader, Byte serves just as the label in the trace.
            if (reader == u"dbf") {
                EXPECT_EQ(o["version"].toString(), QString::fromLatin1(c.Byte));
            }
            const QJsonArray fields = o["fields"].toArray();
            ASSERT_EQ(fields.size(), 6);
            EXPECT_EQ(fields[0].toArray()[0].toString().toUpper(), u"ID");
            // No width was set for ID, so 12 is what the sample columns give. The longest value,
            // -2147483647, needs 11 characters.
            EXPECT_EQ(fields[0].toArray()[2].toInt(), 12);
            EXPECT_EQ(fields[2].toArray()[3].toInt(), 2);
            EXPECT_EQ(fields[3].toArray()[2].toInt(), 8);
            const QJsonArray rows = o["rows"].toArray();
            ASSERT_EQ(rows.size(), 4);
            const QJsonArray r0 = rows[0].toArray(), r1 = rows[1].toArray(), r3 = rows[3].toArray();
            // Numbers are compared as doubles, so it makes no difference whether a reader hands
            // them over as integers or as floats.
            EXPECT_EQ(r0[0].toDouble(), 1);
            EXPECT_EQ(r0[1].toString(), u"plain");
            EXPECT_DOUBLE_EQ(r0[2].toDouble(), 1.5);
            EXPECT_EQ(r0[3].toString(), u"2024-02-29");
            EXPECT_EQ(r0[4].toBool(), true);
            EXPECT_EQ(r0[5].toString(), u"short memo");
            EXPECT_EQ(r1[0].toDouble(), -2147483647.0);
            EXPECT_EQ(r1[1].toString(), QString::fromUtf8("?ó?w € ©")); // cp1252 has no Ż, ł
            EXPECT_DOUBLE_EQ(r1[2].toDouble(), -0.25);
            EXPECT_EQ(r1[4].toBool(), false);
            EXPECT_EQ(r1[5].toString(), QString(600, u'x') + QStringLiteral("END"));
            // A date field left blank for a null must come back as null and not as some default
            // date.
            EXPECT_TRUE(rows[2].toArray()[3].isNull());
            EXPECT_EQ(r3[1].toString(), u"a long text tha"); // leftmost characters
            EXPECT_DOUBLE_EQ(r3[2].toDouble(), 1234567.89);
            EXPECT_EQ(r3[3].toString(), u"1900-03-01");
            EXPECT_EQ(r3[5].toString(), QString::fromUtf8("line1\r\nline2 é"));
        }
    }
}

TEST(DBF, DBaseIIIReadByDbview) {
    ASSERT_TRUE(QVXTest::HaveProgram(QStringLiteral("dbview"))) << "dbview is needed";
    QTemporaryDir dir;
    TRun r;
    r.T = Mixed();
    const QString f = dir.filePath(QStringLiteral("v.dbf"));
    // No width is set here, so the text field keeps the 12 characters of the sample columns. The
    // last row is cut to "a long text " and the -t option trims the closing blank, hence the 11
    // characters expected below.
    r.Execute(f);
    const auto out =
        QVXTest::Run(QStringLiteral("dbview"), {QStringLiteral("-b"), QStringLiteral("-t"), f});
    ASSERT_EQ(out.ExitCode, 0) << out.Err.toStdString();
    const QList<QByteArray> lines = out.Out.trimmed().split('\n');
    // Four records have to give four lines, although the memo of the last one contains a line
    // break.
    ASSERT_EQ(lines.size(), 4);
    // The tool shows the stored characters: 1.5 appears with the field's two decimals and the date
    // as YYYYMMDD. Comparing just the start of the line leaves the memo column out of the check.
    EXPECT_TRUE(lines[0].startsWith("1:plain:1.50:20240229:T:")) << lines[0].toStdString();
    EXPECT_TRUE(lines[3].startsWith("4:a long text:1234567.89:19000301:T:"))
        << lines[3].toStdString();
}

TEST(DBF, NumbersAreNeverChanged) {
    QTemporaryDir dir;
    {
        TRun r;
        r.T.Names = {QStringLiteral("S"), QStringLiteral("F"), QStringLiteral("L")};
        r.T.Types = {ctInteger, ctDouble, ctInteger};
        r.Types = {{QStringLiteral("S"), ftSmallint}, {QStringLiteral("L"), ftLargeint}};
        // The smallest 64-bit value is built by subtraction because 9223372036854775808 does not
        // fit a signed 64-bit literal. It takes all 20 characters of its field.
        r.T.Rows = {{-32768, 3.14159, QVariant(qint64(-9223372036854775807LL - 1))}};
        const QString f = dir.filePath(QStringLiteral("ok.dbf"));
        r.Prepare(f);
        // The expected record has fields of 6, 20 and 20 characters, so the width of 10 asked for
        // here neither cuts nor pads these numbers.
        for (auto& c : r.W.Columns) c->Width = 10;
        r.W.Execute();
        const QByteArray b = ReadAll(f);
        const int hs = uchar(b[8]) | uchar(b[9]) << 8;
        // A float of unknown precision (Precision 0) keeps all its digits in N(20,2).
        EXPECT_EQ(b.mid(hs), QByteArray(" -32768             3.14159-9223372036854775808"));
    }
    // A value too wide for its field fails the run; no file is left.
    TRun r;
    r.T.Names = {QStringLiteral("N")};
    r.T.Types = {ctInteger};
    // With a width of 5 the value 12 fits and 123456 needs 6 characters, so the failure comes at
    // the second row, after a valid one.
    r.T.Rows = {{12}, {123456}};
    const QString f = dir.filePath(QStringLiteral("bad.dbf"));
    r.Prepare(f);
    r.W.Columns[0]->Width = 5;
    EXPECT_THROW(r.W.Execute(), EConvertError);
    EXPECT_FALSE(QFile::exists(f));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("bad.dbt"))));
}

TEST(DBF, MemoBlocksAndFiles) {
    QTemporaryDir dir;
    // dBase IV: a 600-byte memo takes two blocks, the next free block goes 1 -> 3.
    TRun r;
    r.T.Names = {QStringLiteral("M"), QStringLiteral("B")};
    r.T.Types = {ctMEMO, ctBLOB};
    // The length is passed explicitly because the data starts with a zero byte, where a plain C
    // string would end. The bytes above 0x7F show that no text conversion touches a BLOB.
    const QByteArray blob("\x00\x01\x80\x9f\xff PNG", 9);
    r.T.Rows = {{QString(600, u'm'), blob}, {QVX::VarNull(), QVX::VarNull()}};
    r.W.DBFVersion = TQVExportToDBF::dBase4;
    const QString f = dir.filePath(QStringLiteral("d4.dbf"));
    r.Execute(f);
    // The writer itself moves DBFVersion from dBase4 to the memo variant when the table has memo
    // columns, so the property differs after the run.
    EXPECT_EQ(r.W.DBFVersion, TQVExportToDBF::dBase4Memo);
    const QByteArray m = ReadAll(dir.filePath(QStringLiteral("d4.dbt")));
    // Block 0 is the memo file's header. The first memo needs 600 + 8 = 608 bytes and thus two
    // blocks, and the blob takes one, which makes four blocks in all.
    ASSERT_EQ(m.size(), 512 * 4);
    EXPECT_EQ(uchar(m[0]), 4); // blocks 1-2 memo, 3 blob
    // A memo starts with an 8-byte head: four fixed bytes and then the length, low byte first. The
    // length includes the head: 0x0260 is 608, which is 600 + 8.
    EXPECT_EQ(m.mid(512, 8), QByteArray("\xff\xff\x08\x00\x60\x02\x00\x00", 8));
    // Block 3 starts at 3 * 512 = 1536, and the data follows its 8-byte head.
    EXPECT_EQ(m.mid(1536 + 8, blob.size()), blob);
    const QByteArray b = ReadAll(f);
    const int hs = uchar(b[8]) | uchar(b[9]) << 8;
    // A memo field holds its block number right-aligned in 10 characters, here 1 and 3. In the
    // second record both nulls are blank, so the flag and the two fields make 21 blanks.
    EXPECT_EQ(b.mid(hs), QByteArray("          1         3"
                                    "                     "));

    // Split files keep their own memo files.
    TRun s;
    s.T.Names = {QStringLiteral("M")};
    s.T.Types = {ctMEMO};
    s.T.Rows = {{QStringLiteral("one")}, {QStringLiteral("two")}, {QStringLiteral("three")}};
    // Three rows at two per file give s.dbf with two rows and s001.dbf with the third.
    s.W.RowsPerFile = 2;
    s.Execute(dir.filePath(QStringLiteral("s.dbf")));
    RequireReaders();
    EXPECT_EQ(
        ReadWith(QStringLiteral("dbf"), dir.filePath(QStringLiteral("s.dbf")))["rows"].toArray(),
        QJsonArray({QJsonArray{"one"}, QJsonArray{"two"}}));
    // The text is found through the second table's own memo file, so a block number must refer to
    // that file and not continue from the first one.
    EXPECT_EQ(
        ReadWith(QStringLiteral("dbf"), dir.filePath(QStringLiteral("s001.dbf")))["rows"].toArray(),
        QJsonArray({QJsonArray{"three"}}));
}

TEST(DBF, AppendKeepsOldRows) {
    RequireReaders();
    QTemporaryDir dir;
    const QString f = dir.filePath(QStringLiteral("a.dbf"));
    // Both calls build a fresh TRun, so nothing but the files on disk carries over from the first
    // export to the second.
    auto run = [&](int first, bool merge) {
        TRun r;
        r.T.Names = {QStringLiteral("N"), QStringLiteral("M")};
        r.T.Types = {ctInteger, ctMEMO};
        for (int i = first; i < first + 2; ++i)
            r.T.Rows.push_back({i, QStringLiteral("memo %1").arg(i)});
        r.Prepare(f);
        // With this option the run adds its rows to the existing table instead of replacing it.
        if (merge) r.W.Options |= soMergeData;
        r.W.Execute();
    };
    run(1, false);
    run(3, true);
    for (const QString& reader : {QStringLiteral("dbf"), QStringLiteral("dbfread")}) {
        const QJsonArray rows = ReadWith(reader, f)["rows"].toArray();
        ASSERT_EQ(rows.size(), 4) << reader.toStdString();
        // Numbers and memo texts have to run from 1 to 4. That holds only if the old records still
        // point at their old memos and the new ones at memos added behind them.
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(rows[i].toArray()[0].toDouble(), i + 1);
            EXPECT_EQ(rows[i].toArray()[1].toString(), QStringLiteral("memo %1").arg(i + 1));
        }
    }
}

TEST(DBF, BadAppendTargetsStayUnchanged) {
    QTemporaryDir dir;
    auto makeTable = [&](const QString& f, const QStringList& names) {
        TRun r;
        r.T.Names = names;
        r.T.Types = std::vector<TCellType>(size_t(names.size()), ctString);
        r.T.Rows = {std::vector<QVariant>(size_t(names.size()), QStringLiteral("v"))};
        r.Execute(f);
    };
    const QString good = dir.filePath(QStringLiteral("good.dbf"));
    makeTable(good, {QStringLiteral("A"), QStringLiteral("B")});
    const QByteArray table = ReadAll(good);
    // Reason is a part of the expected error message. Three of the contents come from a good
    // table: 20 bytes are less than the 32-byte header, the cut one lacks the end of its record,
    // and the last has another byte at offset 32 + 2 * 32 = 96, where the terminator belongs.
    struct Case {
        const char* Name;
        QByteArray Bytes;
        const char* Reason;
    } cases[] = {
        {"text", QByteArray("just some text, certainly not a table\n"), "not a DBF"},
        {"short", table.left(20), "too short"},
        {"cut", table.left(table.size() - 5), "truncated"},
        {"noterm", QByteArray(table).replace(96, 1, "\x41"), "descriptors"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString f = dir.filePath(QString::fromLatin1(c.Name) + QStringLiteral(".dbf"));
        QFile out(f);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.Bytes);
        // Closing writes the bytes out before the export opens the same path.
        out.close();
        TRun r;
        r.T.Names = {QStringLiteral("A"), QStringLiteral("B")};
        r.T.Types = {ctString, ctString};
        r.T.Rows = {{QStringLiteral("x"), QStringLiteral("y")}};
        r.Prepare(f);
        r.W.Options |= soMergeData;
        // The message is compared as well as the exception, which EXPECT_THROW cannot do. Reaching
        // ADD_FAILURE means that the bad target was accepted.
        try {
            r.W.Execute();
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.Reason))) << e.what();
        }
        // A refused target must keep its exact bytes, so the checks have to come before the first
        // write to it.
        EXPECT_EQ(ReadAll(f), c.Bytes);
    }
    // Different fields.
    TRun r;
    // The number and types of the columns match the good table, and just the second name differs,
    // C instead of B. That alone must be enough to refuse the append.
    r.T.Names = {QStringLiteral("A"), QStringLiteral("C")};
    r.T.Types = {ctString, ctString};
    r.T.Rows = {{QStringLiteral("x"), QStringLiteral("y")}};
    r.Prepare(good);
    r.W.Options |= soMergeData;
    EXPECT_THROW(r.W.Execute(), EReadError);
    EXPECT_EQ(ReadAll(good), table);
}

TEST(DBF, DBase7LayoutByOwnChecks) {
    // No Debian reader opens level-7 tables: the published layout is checked here.
    QTemporaryDir dir;
    TRun r;
    r.T.Names = {QStringLiteral("Name"), QStringLiteral("Notes")};
    r.T.Types = {ctString, ctMEMO};
    r.T.Rows = {{QStringLiteral("abc"), QStringLiteral("memo text")}};
    r.W.DBFVersion = TQVExportToDBF::dBase7;
    const QString f = dir.filePath(QStringLiteral("d7.dbf"));
    r.Execute(f);
    const QByteArray b = ReadAll(f);
    const TDBFHeaderInfo h = ReadDBFHeader(b, b.size());
    EXPECT_EQ(h.Version, 0x8C);
    EXPECT_EQ(h.DescriptorSize, 48);
    // Two descriptors of 48 bytes, 33 for the 32-byte main header and the terminator, and 36 for
    // the block in between that begins with the language driver name.
    EXPECT_EQ(h.HeaderSize, 48 * 2 + 33 + 36);
    // The explicit length keeps the closing zero byte in the comparison.
    EXPECT_EQ(b.mid(32, 9), QByteArray("DBWINUS0\0", 9));
    ASSERT_EQ(h.Fields.size(), 2u);
    EXPECT_EQ(h.Fields[0].Name, "Name");
    EXPECT_EQ(h.Fields[1].Type, 'M');
    // The record is the deletion flag, the text padded to 12 characters and the memo's block
    // number right-aligned in 10.
    EXPECT_EQ(b.mid(h.HeaderSize), " abc" + QByteArray(9, ' ') + "         1");
    const QByteArray m = ReadAll(dir.filePath(QStringLiteral("d7.dbt")));
    // The stored length 0x11 is 17: 8 bytes of head plus the 9 characters of the text.
    EXPECT_EQ(m.mid(512, 17), QByteArray("\xff\xff\x08\x00\x11\x00\x00\x00memo text", 17));
}

// Records skipped by OnBeforeRecord are not counted in the header, also when
// the table goes into an application stream after other bytes.
TEST(DBF, HeaderCountsWrittenRecords) {
    TRun r;
    r.T.Names = {QStringLiteral("N")};
    r.T.Types = {ctInteger};
    r.T.Rows = {{1}, {2}, {3}, {4}};
    // The file name stays empty because the output goes to the stream passed to SaveToStream.
    r.Prepare(QString());
    int n = 0;
    // The counter is 0 at the first record, so the first and third are accepted and the values 1
    // and 3 remain.
    r.W.OnBeforeRecord = [&](QObject*, bool& Accept) { Accept = n++ % 2 == 0; };
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    // These six bytes move the table away from the start of the stream. A record count written to
    // a fixed stream position would miss the header.
    buf.write("PREFIX");
    r.W.SaveToStream(&buf);
    const QByteArray b = buf.data().mid(6);
    const TDBFHeaderInfo h = ReadDBFHeader(b, b.size());
    EXPECT_EQ(h.RecordCount, 2u);
    EXPECT_EQ(b.mid(h.HeaderSize), " " + QByteArray(11, ' ') + "1 " + QByteArray(11, ' ') + "3");
}

namespace {

// A table of one in-memory dataset, exported with the writer's settings.
struct TDataSetRun {
    TMemDataSet DS;
    TQVExportToDBF W;
    void Execute(const QString& file) {
        // The writer's column list is left alone here, so the exported fields come from the
        // dataset's field definitions. A test adds fields and records to DS before this call.
        DS.Open();
        W.AnimatedStatus = false;
        W.Options &= ~TQVOptions(soShowMessage);
        W.ColumnSource = csDataSet;
        W.SetDataSet(&DS);
        W.SetFileName(file);
        W.Execute();
        ASSERT_EQ(W.ExportResult(), erCompleted);
    }
};

// Rows as JSON read by dbfread (with the encoding given, or the one the
// header declares) and by python3-dbf (always the declared one).
QJsonArray Rows(const QString& reader, const QString& file, const char* encoding = nullptr) {
    // The encoding argument reaches both scripts, but just the dbfread one looks at it. Without it
    // enc is None and dbfread goes by the header.
    const QString script = reader == u"dbf" ? QStringLiteral(R"(
import sys, json, dbf, datetime
t = dbf.Table(sys.argv[1]); t.open()
def conv(v):
    if isinstance(v, datetime.date): return v.isoformat()
    if isinstance(v, str): return v.rstrip()
    return v
print(json.dumps([[conv(r[i]) for i in range(len(t.field_names))] for r in t]))
)")
                                            : QStringLiteral(R"(
import sys, json, dbfread, datetime
enc = sys.argv[2] if len(sys.argv) > 2 else None
t = dbfread.DBF(sys.argv[1], encoding=enc)
def conv(v):
    if isinstance(v, datetime.date): return v.isoformat()
    return v
print(json.dumps([[conv(v) for v in r.values()] for r in t]))
)");
    QStringList args{file};
    if (encoding) args << QString::fromLatin1(encoding);
    const auto r = QVXTest::Python(script, args);
    EXPECT_EQ(r.ExitCode, 0) << reader.toStdString() << ": " << r.Err.toStdString();
    return QJsonDocument::fromJson(r.Out).array();
}

TDBFHeaderInfo Header(const QString& f) {
    const QByteArray b = ReadAll(f);
    return ReadDBFHeader(b, b.size());
}

} // namespace

// Nulls are blank fields, which readers take as null; a float of unknown
// precision reads back as the same double as far as 20 characters hold it.
TEST(DBF, NullsAreBlankAndFloatsKeepTheirDigits) {
    RequireReaders();
    // Whole is false where the shortest exact form is longer than the field. For example,
    // -0.0033333333333333335 takes 22 characters, while -0.3333333333333333 takes 19 and fits.
    struct Case {
        double V;
        bool Whole; // the 20 characters of the field hold every digit
    } cases[] = {{0.1, true},
                 {1e-7, true},
                 {123456789.123456, true},
                 {-2.5e15, true},
                 {0.1 + 0.2, true},
                 {1 / 3.0, true},
                 {-1 / 3.0, true},
                 {1.7976931348623157e308, false},
                 {5e-324, true},
                 {9007199254740993.0, true},
                 {12345678.9, true},
                 {-0.0033333333333333335, false},
                 {1.2345678901234567e-300, false}};
    TDataSetRun r;
    r.DS.AddFieldDef(QStringLiteral("F"), ftFloat);
    r.DS.AddFieldDef(QStringLiteral("I"), ftInteger);
    r.DS.AddFieldDef(QStringLiteral("D"), ftDate);
    r.DS.AddFieldDef(QStringLiteral("B"), ftBoolean);
    r.DS.AddFieldDef(QStringLiteral("N"), ftBCD)->SetPrecision(2);
    r.DS.Open();
    // The values follow the order of the AddFieldDef calls. Just the float changes from record to
    // record.
    for (const Case& c : cases) r.DS.AppendRecord({c.V, 7, QDate(2024, 2, 29), true, 1.25});
    r.DS.AppendRecord(
        {QVX::VarNull(), QVX::VarNull(), QVX::VarNull(), QVX::VarNull(), QVX::VarNull()});
    r.DS.Close();
    QTemporaryDir dir;
    const QString f = dir.filePath(QStringLiteral("n.dbf"));
    r.Execute(f);
    const TDBFHeaderInfo h = Header(f);
    EXPECT_EQ(h.Fields[0].Type, 'N');
    // The descriptor declares 2 decimals, yet a value may use more of the 20 characters: 0.1 + 0.2
    // is stored with 17 decimals.
    EXPECT_EQ(h.Fields[0].Length, 20);
    EXPECT_EQ(h.Fields[0].Decimals, 2);
    int cut = 0;
    // Each value that does not fit counts once, which gives 3 for this list.
    for (const Case& c : cases) cut += c.Whole ? 0 : 1;
    EXPECT_EQ(r.W.Statistic.TruncatedValues, cut);
    for (const QString& reader : {QStringLiteral("dbfread"), QStringLiteral("dbf")}) {
        SCOPED_TRACE(reader.toStdString());
        const QJsonArray rows = Rows(reader, f);
        ASSERT_EQ(rows.size(), int(std::size(cases)) + 1);
        for (size_t i = 0; i < std::size(cases); ++i) {
            const double got = rows[int(i)].toArray()[0].toDouble();
            // The bound is relative because the shortened values reach from about 1e-300 to 1e308,
            // where no single absolute bound would suit them all.
            if (cases[i].Whole)
                EXPECT_EQ(got, cases[i].V) << i;
            else
                EXPECT_NEAR(got, cases[i].V, std::fabs(cases[i].V) * 1e-12) << i;
        }
        EXPECT_EQ(rows[0].toArray()[1].toDouble(), 7.0);
        EXPECT_EQ(rows[0].toArray()[2].toString(), u"2024-02-29");
        EXPECT_EQ(rows[0].toArray()[3].toBool(), true);
        EXPECT_EQ(rows[0].toArray()[4].toDouble(), 1.25);
        // The last record holds nulls alone, and every field type has to read back as null in both
        // readers.
        const QJsonArray last = rows.last().toArray();
        for (int k = 0; k < 5; ++k) EXPECT_TRUE(last[k].isNull()) << k;
    }
}

// Texts of unknown width take the width of the longest value in bytes of
// the output code page; longer than a character field holds, they are memos.
// A declared width counts characters: the field is as wide as their bytes.
TEST(DBF, TextWidthsFromTheLongestValue) {
    RequireReaders();
    // In UTF-8 the Greek word has 5 letters in 10 bytes and the Cyrillic one 6 letters in 12, so
    // the Cyrillic word sets the width of SHORT.
    const QString greek = QString::fromUtf8("Ωμέγα"), cyr = QString::fromUtf8("Привет");
    const QString cjk = QString::fromUtf8("日本語テキスト");
    const QString hostile = QString::fromUtf8("quote \" ' ; , \t\r\nline <b>&amp;</b> 😀");
    // One repeat takes 34 bytes in UTF-8 and 17 in Windows-1252. With END that makes 683 or 343
    // bytes, so the column becomes a memo in both character sets.
    const QString longText = QString::fromUtf8("Ωμέγα Привет 日本語 ").repeated(20) +
                             QStringLiteral("END"); // > 254 bytes
    struct Case {
        TCharacterSet Set;
        const char* Encoding; // for dbfread, which has no driver id for UTF-8
    } cases[] = {{csUTF8, "utf-8"}, {csANSI_WINDOWS, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.Set));
        TDataSetRun r;
        r.DS.AddFieldDef(QStringLiteral("SHORT"), ftString); // unknown width
        r.DS.AddFieldDef(QStringLiteral("LONG"), ftString);
        r.DS.AddFieldDef(QStringLiteral("NAME"), ftString, 40);
        r.DS.AddFieldDef(QStringLiteral("EMPTY"), ftString);
        r.DS.Open();
        r.DS.AppendRecord({greek, longText, cyr, QString()});
        r.DS.AppendRecord({cyr, QStringLiteral("x"), hostile, QVX::VarNull()});
        r.DS.AppendRecord({QVX::VarNull(), QVX::VarNull(), cjk, QVX::VarNull()});
        r.DS.Close();
        r.W.CharacterSet = c.Set;
        QTemporaryDir dir;
        const QString f = dir.filePath(QStringLiteral("w.dbf"));
        r.Execute(f);
        const TDBFHeaderInfo h = Header(f);
        ASSERT_EQ(h.Fields.size(), 4u);
        EXPECT_EQ(h.Fields[0].Type, 'C');
        EXPECT_EQ(h.Fields[1].Type, 'M');
        // A column with nothing but empty and null texts still gets a field one character wide.
        EXPECT_EQ(h.Fields[3].Length, 1);
        if (c.Set == csUTF8) {
            EXPECT_EQ(h.Fields[0].Length, cyr.toUtf8().size());
            // The text with quotes and markup takes 39 bytes in UTF-8, so the declared 40 is the
            // larger number here.
            EXPECT_EQ(h.Fields[2].Length, std::max<qsizetype>(40, hostile.toUtf8().size()));
            // Byte 29 of the header names the code page, and for UTF-8 the writer puts its own id
            // there.
            EXPECT_EQ(uchar(ReadAll(f)[29]), TQVExportToDBF::UTF8LanguageID);
            EXPECT_EQ(r.W.Statistic.TruncatedValues, 0);
        } else {
            // In Windows-1252 every Cyrillic letter becomes a one-byte question mark, so the width
            // is 6 instead of 12.
            EXPECT_EQ(h.Fields[0].Length, 6);
            EXPECT_EQ(h.Fields[2].Length, 40);
        }
        for (const QString& reader : {QStringLiteral("dbfread"), QStringLiteral("dbf")}) {
            SCOPED_TRACE(reader.toStdString());
            const QJsonArray rows = Rows(reader, f, c.Encoding);
            ASSERT_EQ(rows.size(), 3);
            auto cell = [&](int row, int col) { return rows[row].toArray()[col].toString(); };
            // What Windows-1252 holds of these texts: ASCII, the rest is "?".
            auto held = [&](const QString& s) {
                // UTF-8 output must match the source exactly. For Windows-1252 the Greek word, for
                // example, turns into five question marks.
                if (c.Set == csUTF8) return s;
                QString out;
                for (QChar ch : s)
                    if (!ch.isLowSurrogate()) out += ch.unicode() < 0x80 ? ch : QChar(u'?');
                return out;
            };
            EXPECT_EQ(cell(0, 0), held(greek));
            EXPECT_EQ(cell(1, 0), held(cyr));
            EXPECT_EQ(cell(0, 1), held(longText));
            EXPECT_EQ(cell(1, 1), u"x");
            EXPECT_EQ(cell(0, 2), held(cyr));
            if (c.Set == csUTF8) {
                EXPECT_EQ(cell(1, 2), hostile);
                EXPECT_EQ(cell(2, 2), cjk);
            }
        }
    }
}
