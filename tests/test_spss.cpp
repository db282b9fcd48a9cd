// SPSS system files: dictionary, compressed cases and what pspp and readstat
// read back.
#include "TestUtil.h"
#include <QVExport/core/QVXMIME.h>
#include <QVExport/platform/MemDataSet.h>
#include <QVExport/writers/QVX2SPSS.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <cstring>

using namespace QVX;
using QVXTest::TSampleTable;

namespace {

// Exports small sample tables to SPSS system files and checks them at two levels. Some tests read
// the bytes themselves: they walk the dictionary records, split the compressed cases into command
// codes and 8-byte slots and compare these with codes worked out by hand. Others pass the file to
// readstat, pspp or pspp-convert as separate processes and compare the printed cells with the
// source. A test fills in names, types and rows before it runs the export, because the engine and
// the columns are built from them at that moment.
struct TSpssRun {
    TSampleTable T;
    // W is handed a raw pointer to this engine. Members are destroyed in reverse order of
    // declaration, so the writer goes before the engine; keep E above W.
    std::unique_ptr<TQVXVirtualDataEngine> E;
    TQVExportToSPSS W;
    void Execute(const QString& file, int width = 12) {
        E = T.Engine();
        W.AnimatedStatus = false;
        W.Options &= ~TQVOptions(soShowMessage);
        W.ColumnSource = csDataEngine;
        W.SetDataEngine(E.get());
        W.Columns.Clear();
        T.FillColumns(W.Columns);
        // FillColumns must come first, as it supplies the columns whose width is set here. For a
        // text the width becomes the byte length of the SPSS variable (12 gives A12, two slots); a
        // number takes one slot whatever its width.
        for (auto& c : W.Columns) c->Width = width;
        W.SetFileName(file);
        W.Execute();
    }
};

QByteArray ReadAll(const QString& f) {
    QFile file(f);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Copies four bytes in the host's byte order and asks no alignment of the offset. Nothing is
// range-checked, so the caller must know that at + 4 bytes exist.
qint32 I32(const QByteArray& b, int at) {
    qint32 v;
    std::memcpy(&v, b.constData() + at, 4);
    return v;
}

// The compressed data after the dictionary: command bytes and 8-byte slots.
struct TCases {
    // Codes in file order without the zero padding; the closing 252 is kept as the last one.
    QByteArray Commands;
    // One entry for each code 253, in the same order, so the nth 253 in Commands belongs to Data[n
    // - 1].
    std::vector<QByteArray> Data;
};
// Walks the dictionary from the end of the 176-byte header to its terminator, then reads the
// blocks of eight command bytes. It knows variable records (2) and extension records (7) and takes
// any other type for the terminator, so it suits dictionaries without value labels or
// missing-value lists. A Boolean column brings value labels and needs another way of checking.
TCases ParseData(const QByteArray& b) {
    int p = 176;
    for (;;) {
        const qint32 rt = I32(b, p);
        if (rt == 2) {
            const qint32 hasLabel = I32(b, p + 8);
            p += 32;
            // A label is a 4-byte length followed by the text padded to a multiple of four: one
            // character takes 4 + 4 = 8 bytes, five take 4 + 8 = 12.
            if (hasLabel) p += 4 + ((I32(b, p) + 3) / 4) * 4;
        } else if (rt == 7) {
            // The 16-byte head gives element size and count, so the record can be stepped over
            // whatever its subtype holds.
            p += 16 + I32(b, p + 8) * I32(b, p + 12);
        } else {
            p += 8; // 999
            break;
        }
    }
    TCases c;
    // The slots of a block stand behind all eight of its commands. That is why cmd is copied first
    // and p then moves on by one slot for each 253 found in it.
    while (p + 8 <= b.size()) {
        const QByteArray cmd = b.mid(p, 8);
        p += 8;
        for (char x : cmd) {
            const uchar u = uchar(x);
            if (u == 0) continue;
            c.Commands.append(x);
            if (u == 253) {
                c.Data.push_back(b.mid(p, 8));
                p += 8;
            }
            // 252 ends the cases; what is left of its block is filler and must not be read as
            // commands.
            if (u == 252) return c;
        }
    }
    return c;
}

double D(const QByteArray& s) {
    double v;
    std::memcpy(&v, s.constData(), 8);
    return v;
}

void RequireReaders() {
    // The ASSERT leaves this function only: the failure is recorded and the calling test runs on.
    ASSERT_TRUE(QVXTest::HaveProgram(QStringLiteral("pspp")) &&
                QVXTest::HaveProgram(QStringLiteral("pspp-convert")) &&
                QVXTest::HaveProgram(QStringLiteral("readstat")))
        << "pspp and readstat are needed (scripts/packages/dbf_spss.txt)";
}

// CSV rows read by Python's csv module from a converter's output.
QJsonArray CsvRows(const QString& csvFile) {
    const auto r =
        QVXTest::Python(QStringLiteral("import "
                                       "csv,json,sys\nprint(json.dumps(list(csv.reader(open(sys."
                                       "argv[1],encoding='utf-8',newline='')))))"),
                        {csvFile});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    return QJsonDocument::fromJson(r.Out).array();
}

} // namespace

// A small whole number is stored in its command byte as value + 100, provided that this lands in 1
// to 251: 151 gives 251 (FB), -99 gives 1 and 0 gives 100 (hex 64). 152 would give 252, the end
// code, and -100 would give 0, the padding code, so both are written as 253 with a full double in
// a data slot.
TEST(SPSS, IntegerCompressionAndNames) {
    QTemporaryDir dir;
    TSpssRun r;
    r.T.Names = {QStringLiteral("Amount"), QStringLiteral("Amount"), QStringLiteral("Qty2"),
                 QStringLiteral("Qty2"), QStringLiteral("Long Field Name")};
    r.T.Types = {ctInteger, ctInteger, ctInteger, ctInteger, ctInteger};
    r.T.Rows = {{151, 152, -99, -100, 0}};
    const QString f = dir.filePath(QStringLiteral("i.sav"));
    // This run creates the engine and the columns, which the handler below needs. The file that is
    // checked comes from the second run, which writes over the first.
    r.Execute(f);
    // The sample engine finds values by name: serve them by column here.
    r.E->OnGetValue = [&](QObject*, TQVXColumn* c, QVariant& v) {
        // Two pairs of columns share a name, so the position picks the value. Rows[0] is enough,
        // as the table has one row.
        v = r.T.Rows[0][size_t(c->Index())];
    };
    r.W.Execute();
    const QByteArray b = ReadAll(f);
    ASSERT_GT(b.size(), 176);
    EXPECT_EQ(b.left(4), "$FL2");
    EXPECT_EQ(I32(b, 68), 5); // nominal case size
    EXPECT_EQ(I32(b, 80), 1);
    QStringList names;
    int p = 176;
    for (int i = 0; i < 5; ++i) {
        names << QString::fromLatin1(b.mid(p + 24, 8)).trimmed();
        p += 32;
        // p has already moved on, so p - 24 is offset 8 of the record just read, its label flag. A
        // label lies between this record and the next.
        if (I32(b, p - 24)) p += 4 + ((I32(b, p) + 3) / 4) * 4;
    }
    // Names are put in capitals, a space becomes an underscore and eight characters are kept. A
    // repeated name is numbered: AMOUNT becomes AMOUNT1, while QTY2, which already ends in a
    // digit, counts on to QTY3.
    EXPECT_EQ(names, (QStringList{"AMOUNT", "AMOUNT1", "QTY2", "QTY3", "LONG_FIE"}));
    const TCases c = ParseData(b);
    EXPECT_EQ(c.Commands, QByteArray("\xFB\xFD\x01\xFD\x64\xFC", 6));
    ASSERT_EQ(c.Data.size(), 2u);
    EXPECT_EQ(D(c.Data[0]), 152.0);
    EXPECT_EQ(D(c.Data[1]), -100.0);
    EXPECT_EQ(TQVExportToSPSS::CreationDate(QDate(2026, 3, 5)), "05 MAR 26");
}

// A width of 12 is rounded up to 16 bytes, so each row takes two slots. The first row is cut to
// abcdefghijkl and needs 253 twice; x needs 253 and then 254, the code for eight spaces; an empty
// text is 254 twice and adds no data.
TEST(SPSS, TextSlotsAndBlocks) {
    QTemporaryDir dir;
    TSpssRun r;
    r.T.Names = {QStringLiteral("T")};
    r.T.Types = {ctString};
    r.T.Rows = {{QStringLiteral("abcdefghijklmnopqrst")},
                {QString()},
                {QStringLiteral("x")},
                {QString()},
                {QString()}};
    const QString f = dir.filePath(QStringLiteral("t.sav"));
    r.Execute(f, 12);
    const QByteArray b = ReadAll(f);
    EXPECT_EQ(I32(b, 68), 2);
    EXPECT_EQ(I32(b, 176 + 4), 12);        // type = width
    // The print format packs type, width and decimals into one number: 01 for A, 0C for 12, 00 for
    // no decimals.
    EXPECT_EQ(I32(b, 176 + 16), 0x010C00); // A12
    const TCases c = ParseData(b);
    // Ten slots: the ninth opens a second block.
    EXPECT_EQ(c.Commands, QByteArray("\xFD\xFD\xFE\xFE\xFD\xFE\xFE\xFE\xFE\xFE\xFC"));
    ASSERT_EQ(c.Data.size(), 3u);
    EXPECT_EQ(c.Data[0], "abcdefgh");
    EXPECT_EQ(c.Data[1], "ijkl    ");
    EXPECT_EQ(c.Data[2], "x       ");
    EXPECT_EQ(r.W.Statistic.TruncatedValues, 1); // the text of 20 in a width of 12
}

// A null date in the first record does not shift later values: every
// variable keeps its declared type and width.
TEST(SPSS, ReadersSeeSourceValues) {
    RequireReaders();
    TSampleTable t;
    t.Names = {QStringLiteral("Id"),        QStringLiteral("Born"),  QStringLiteral("Name"),
               QStringLiteral("Amount"),    QStringLiteral("Stamp"), QStringLiteral("At"),
               QStringLiteral("Long Text"), QStringLiteral("Flag")};
    t.Types = {ctInteger, ctDate, ctString, ctDouble, ctDateTime, ctTime, ctString, ctBoolean};
    // These are 54 characters but 77 bytes in UTF-8, which the width of 120 set below holds whole.
    const QString longText = QString::fromUtf8("Żółć Ωμέγα Привет € 日本語 ") + QString(30, u'z');
    t.Rows = {
        {1, QVX::VarNull(), QStringLiteral("first"), 1.25, QVX::VarNull(), QVX::VarNull(),
         QString(), true},
        {2, QDate(2024, 2, 29), QString::fromUtf8("Żółw"), -0.5,
         QDateTime(QDate(2001, 9, 9), QTime(1, 46, 40)), QTime(15, 4, 5), longText, false},
        {-300, QDate(1900, 3, 1), QVX::VarNull(), QVX::VarNull(),
         QDateTime(QDate(1970, 1, 1), QTime(0, 0, 1)), QTime(0, 0, 0), QStringLiteral("x"),
         QVX::VarNull()},
    };
    QTemporaryDir dir;
    TSpssRun r;
    r.T = t;
    r.W.CharacterSet = csUTF8;
    const QString f = dir.filePath(QStringLiteral("v.sav"));
    // The steps of TSpssRun::Execute are written out because one column needs its own width and
    // label. They have to be set after FillColumns and before the export, and Execute(file) would
    // give every column the same width.
    r.E = t.Engine();
    r.W.AnimatedStatus = false;
    r.W.Options &= ~TQVOptions(soShowMessage);
    r.W.ColumnSource = csDataEngine;
    r.W.SetDataEngine(r.E.get());
    t.FillColumns(r.W.Columns);
    r.W.Columns[6]->Width = 120;
    r.W.Columns[6]->Title.Caption = QString::fromUtf8("Long text — label");
    r.W.SetFileName(f);
    r.W.Execute();
    ASSERT_EQ(r.W.ExportResult(), erCompleted);

    // readstat: raw values (dates as their SPSS seconds would be formatted by readstat).
    const QString rs = dir.filePath(QStringLiteral("rs.csv"));
    auto out = QVXTest::Run(QStringLiteral("readstat"), {f, rs});
    ASSERT_EQ(out.ExitCode, 0) << out.Err.toStdString();
    const QJsonArray a = CsvRows(rs);
    ASSERT_EQ(a.size(), 4);
    EXPECT_EQ(a[0].toArray(),
              QJsonArray({"ID", "BORN", "NAME", "AMOUNT", "STAMP", "AT", "LONG_TEX", "FLAG"}));
    auto cell = [&](int row, int col) { return a[row].toArray()[col].toString(); };
    // readstat prints numbers as they are stored: dates are seconds since 14 Oct 1582.
    auto secs = [](QDate d) { return double(QDate(1582, 10, 14).daysTo(d)) * 86400.0; };
    EXPECT_EQ(cell(1, 0).toDouble(), 1.0);
    EXPECT_EQ(cell(1, 1), u"");
    EXPECT_EQ(cell(1, 2), u"first");
    EXPECT_EQ(cell(1, 3).toDouble(), 1.25);
    EXPECT_EQ(cell(2, 1).toDouble(), secs(QDate(2024, 2, 29)));
    // 01:46:40 is 3600 + 2760 + 40 = 6400 seconds after midnight.
    EXPECT_EQ(cell(2, 4).toDouble(), secs(QDate(2001, 9, 9)) + 6400);
    EXPECT_EQ(cell(2, 5).toDouble(), 15 * 3600 + 4 * 60 + 5);
    EXPECT_EQ(cell(2, 2), QString::fromUtf8("Żółw"));
    EXPECT_EQ(cell(2, 3).toDouble(), -0.5);
    EXPECT_EQ(cell(2, 6), longText);
    EXPECT_EQ(cell(3, 0).toDouble(), -300.0);
    EXPECT_EQ(cell(3, 1).toDouble(), secs(QDate(1900, 3, 1)));
    EXPECT_EQ(cell(3, 3), u"");
    EXPECT_EQ(cell(3, 6), u"x");
    EXPECT_EQ(cell(1, 7).toDouble(), 1.0);
    // Compared as text, because an empty cell would also convert to 0.0 and hide a false stored as
    // missing.
    EXPECT_EQ(cell(2, 7), u"0.000000");
    EXPECT_EQ(cell(3, 7), u"");

    // pspp: dictionary (types, formats, labels) and formatted values.
    const QString sps = dir.filePath(QStringLiteral("l.sps"));
    QFile s(sps);
    ASSERT_TRUE(s.open(QIODevice::WriteOnly));
    s.write("GET FILE='" + f.toUtf8() + "'.\nDISPLAY DICTIONARY.\nLIST.\n");
    // Closing writes out the buffered commands before pspp opens the script.
    s.close();
    out = QVXTest::Run(QStringLiteral("pspp"),
                       {QStringLiteral("-O"), QStringLiteral("format=csv"), sps});
    ASSERT_EQ(out.ExitCode, 0) << out.Out.toStdString() << out.Err.toStdString();
    const QString text = QString::fromUtf8(out.Out);
    // Without its first letter the word is found both as Warning and as warning.
    EXPECT_FALSE(text.contains(u"arning")) << text.toStdString();
    // The Boolean variable is numeric 0/1 with labels for false and true.
    EXPECT_TRUE(text.contains(u",F1.0,F1.0")) << text.toStdString();
    // pspp names the variable beside its first label only, so the second line starts with an empty
    // cell.
    EXPECT_TRUE(text.contains(u"\nFlag,0,False\n,1,True\n")) << text.toStdString();
    EXPECT_TRUE(text.contains(u"DATE11")) << text.toStdString();
    EXPECT_TRUE(text.contains(u"DATETIME20")) << text.toStdString();
    EXPECT_TRUE(text.contains(u"TIME8")) << text.toStdString();
    EXPECT_TRUE(text.contains(u"A120")) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("Long text — label"))) << text.toStdString();
    EXPECT_TRUE(text.contains(u"09-SEP-2001 01:46:40")) << text.toStdString();
    EXPECT_TRUE(text.contains(u"15:04:05")) << text.toStdString();
    EXPECT_TRUE(text.contains(u"29-FEB-2024")) << text.toStdString();
    EXPECT_TRUE(text.contains(longText)) << text.toStdString();

    // pspp-convert to CSV: the same cases.
    const QString pc = dir.filePath(QStringLiteral("pc.csv"));
    out = QVXTest::Run(QStringLiteral("pspp-convert"), {f, pc});
    ASSERT_EQ(out.ExitCode, 0) << out.Err.toStdString();
    const QJsonArray p = CsvRows(pc);
    ASSERT_EQ(p.size(), 4);
    EXPECT_EQ(p[2].toArray()[2].toString(), QString::fromUtf8("Żółw"));
    EXPECT_EQ(p[2].toArray()[6].toString(), longText);
    EXPECT_EQ(p[3].toArray()[0].toString(), u"-300");
}

TEST(SPSS, DeclaredCodePageIsHonoured) {
    RequireReaders();
    // readstat converts texts from the code page the file declares to UTF-8, so both passes expect
    // the same cell. The text has eight characters and takes 12 bytes in UTF-8, within the width
    // of 16.
    for (TCharacterSet cs : {csANSI_WINDOWS, csUTF8}) {
        QTemporaryDir dir;
        TSpssRun r;
        r.T.Names = {QStringLiteral("S")};
        r.T.Types = {ctString};
        r.T.Rows = {{QString::fromUtf8("Größe €5")}};
        r.W.CharacterSet = cs;
        const QString f = dir.filePath(QStringLiteral("c.sav"));
        r.Execute(f, 16);
        const QString csv = dir.filePath(QStringLiteral("c.csv"));
        const auto out = QVXTest::Run(QStringLiteral("readstat"), {f, csv});
        ASSERT_EQ(out.ExitCode, 0) << out.Err.toStdString();
        EXPECT_EQ(CsvRows(csv)[1].toArray()[0].toString(), QString::fromUtf8("Größe €5"))
            << int(cs);
    }
}

// Texts wider than 255 bytes are very long strings of 255-byte segments: the
// dictionary declares what the cases carry. Cases skipped by OnBeforeRecord
// are not counted in the header.
TEST(SPSS, WideTextAndSkippedCases) {
    QTemporaryDir dir;
    TSpssRun r;
    r.T.Names = {QStringLiteral("W"), QStringLiteral("N")};
    r.T.Types = {ctString, ctInteger};
    r.T.Rows = {{QString(300, u'a'), 1}, {QStringLiteral("b"), 2}, {QStringLiteral("c"), 3}};
    int n = 0;
    // n is 0, 1 and 2 for the three rows, so the second row is refused, and the header must count
    // two cases.
    r.W.OnBeforeRecord = [&](QObject*, bool& Accept) { Accept = n++ != 1; };
    const QString f = dir.filePath(QStringLiteral("w.sav"));
    r.Execute(f, 300);
    const QByteArray b = ReadAll(f);
    // Segments of 255 and 300 - 252 = 48 bytes: 32 + 6 slots.
    EXPECT_EQ(I32(b, 68), 38 + 1);
    EXPECT_EQ(I32(b, 80), 2);
    EXPECT_EQ(I32(b, 176 + 4), 255);
    // The first variable record takes 32 bytes and its label 4 + 4. Then come 31 continuation
    // records of 32 bytes, one for each further slot of the 255-byte segment. The second segment
    // starts behind them, with its width at offset 4.
    EXPECT_EQ(I32(b, 176 + 32 + 8 + 31 * 32 + 4), 48); // after the label "W"
    const TCases c = ParseData(b);
    // Two cases of 39 codes each and the end code make 79.
    EXPECT_EQ(c.Commands.size(), 2 * 39 + 1);
    RequireReaders();
    const QString csv = dir.filePath(QStringLiteral("w.csv"));
    const auto out = QVXTest::Run(QStringLiteral("readstat"), {f, csv});
    ASSERT_EQ(out.ExitCode, 0) << out.Err.toStdString();
    const QJsonArray rows = CsvRows(csv);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[1].toArray()[0].toString(), QString(300, u'a'));
    EXPECT_EQ(rows[2].toArray()[0].toString(), u"c");
    EXPECT_EQ(rows[2].toArray()[1].toString().toDouble(), 3.0);
}

// Numbers are stored as the source holds them (not as their 15-digit texts
// read back), unless OnGetCellParams changed the text, which then counts.
TEST(SPSS, NumbersKeepEveryBitAndEditedTextsWin) {
    RequireReaders();
    QTemporaryDir dir;
    TSpssRun r;
    r.T.Names = {QStringLiteral("A"), QStringLiteral("I")};
    r.T.Types = {ctDouble, ctInteger};
    r.T.Rows = {{1 / 3.0, 7}, {2 / 3.0, 8}, {2.5, 9}};
    r.W.OnGetCellParams = [](QObject*, TField*, QString& Value, TFont&, TAlignment&, TColor&,
                             TCellType&) {
        // The handler sees the text of every cell, so the values are picked by their text. 42.75
        // does not match the second test, so no value is changed twice.
        if (Value == u"2.5") Value = QStringLiteral("42.75");
        if (Value == u"9") Value = QStringLiteral("-3");
    };
    const QString f = dir.filePath(QStringLiteral("n.sav"));
    r.Execute(f);
    ASSERT_EQ(r.W.ExportResult(), erCompleted);
    const QString sps = dir.filePath(QStringLiteral("n.sps"));
    QFile s(sps);
    ASSERT_TRUE(s.open(QIODevice::WriteOnly));
    // LIST prints 16 decimals in this format, which is where a difference shows: the double 1/3
    // gives .3333333333333333, but its 15-digit text read back would give .3333333333333330.
    s.write("GET FILE='" + f.toUtf8() + "'.\nFORMATS A (F40.16).\nLIST.\n");
    s.close();
    const auto out = QVXTest::Run(QStringLiteral("pspp"),
                                  {QStringLiteral("-O"), QStringLiteral("format=csv"), sps});
    ASSERT_EQ(out.ExitCode, 0) << out.Out.toStdString() << out.Err.toStdString();
    const QString text = QString::fromUtf8(out.Out);
    EXPECT_TRUE(text.contains(u"\n.3333333333333333,7")) << text.toStdString();
    EXPECT_TRUE(text.contains(u"\n.6666666666666666,8")) << text.toStdString();
    EXPECT_TRUE(text.contains(u"42.7500000000000000,-3")) << text.toStdString();
}

// Texts of unknown width (and memos) take the longest value's bytes, very
// long ones in segments; Booleans are 0/1 with labels, BLOBs their Base64
// text, nulls system-missing or blank. pspp reads the file without a
// warning, and every reader sees every value whole.
TEST(SPSS, EverydayColumnsReadWhole) {
    RequireReaders();
    // The phrase has 21 characters and 41 bytes in UTF-8, so the whole is 16 * 21 + 3 = 339
    // characters and 16 * 41 + 3 = 659 bytes, more than two 255-byte segments can carry.
    const QString veryLong = QString::fromUtf8("Ωμέγα Привет 日本語 «ü» ").repeated(16) +
                             QStringLiteral("END"); // 300+ characters, 600+ bytes
    ASSERT_GT(veryLong.size(), 300);
    const QString hostile = QString::fromUtf8("quote \" ' ; , \t tab <b>&amp;</b> 😀");
    // The length is passed because the bytes begin with NUL, which would end a plain C string at
    // once.
    const QByteArray blob("\x00\x01\x1a\xff PNG\r\n", 10);
    for (TCharacterSet cs : {csUTF8, csANSI_WINDOWS}) {
        SCOPED_TRACE(int(cs));
        TMemDataSet ds;
        ds.AddFieldDef(QStringLiteral("id"), ftInteger);
        ds.AddFieldDef(QStringLiteral("note"), ftString); // unknown width
        ds.AddFieldDef(QStringLiteral("memo"), ftMemo);
        ds.AddFieldDef(QStringLiteral("name"), ftString, 5);
        ds.AddFieldDef(QStringLiteral("ok"), ftBoolean);
        ds.AddFieldDef(QStringLiteral("pic"), ftBlob);
        ds.AddFieldDef(QStringLiteral("amount"), ftFloat);
        ds.Open();
        ds.AppendRecord({1, veryLong, hostile, QString::fromUtf8("Ωμέγα"), true, blob, 0.1});
        ds.AppendRecord({2, QStringLiteral("x"), veryLong, QStringLiteral("abc"), false,
                         QByteArray("abc"), -2.5e15});
        ds.AppendRecord({3, QVX::VarNull(), QVX::VarNull(), QVX::VarNull(), QVX::VarNull(),
                         QVX::VarNull(), QVX::VarNull()});
        TQVExportToSPSS w;
        w.AnimatedStatus = false;
        w.Options &= ~TQVOptions(soShowMessage);
        w.ColumnSource = csDataSet;
        w.SetDataSet(&ds);
        w.CharacterSet = cs;
        QTemporaryDir dir;
        const QString f = dir.filePath(QStringLiteral("e.sav"));
        w.SetFileName(f);
        w.Execute();
        ASSERT_EQ(w.ExportResult(), erCompleted);
        EXPECT_EQ(w.Statistic.TruncatedValues, 0);
        // What the file's code page holds of a text.
        auto held = [&](const QString& s) {
            if (cs == csUTF8) return s;
            QString out;
            // A character beyond 16 bits is two QChars. Leaving out the low surrogate makes one
            // question mark of the pair, so the emoji counts as a single lost character.
            for (QChar ch : s)
                if (!ch.isLowSurrogate())
                    out += ch.unicode() < 0x80 || ch == u'ü' || ch == u'«' || ch == u'»'
                               ? ch
                               : QChar(u'?');
            return out;
        };
        const QString sps = dir.filePath(QStringLiteral("e.sps"));
        QFile s(sps);
        ASSERT_TRUE(s.open(QIODevice::WriteOnly));
        s.write("GET FILE='" + f.toUtf8() + "'.\nDISPLAY DICTIONARY.\nLIST.\n");
        s.close();
        auto out = QVXTest::Run(QStringLiteral("pspp"),
                                {QStringLiteral("-O"), QStringLiteral("format=csv"), sps});
        ASSERT_EQ(out.ExitCode, 0) << out.Out.toStdString() << out.Err.toStdString();
        const QString text = QString::fromUtf8(out.Out);
        EXPECT_FALSE(text.contains(u"arning")) << text.toStdString();
        // The variable is as wide as the longest value in bytes: 659 in UTF-8, but 339 in the
        // single-byte set, where a character that has no code becomes one question mark.
        const int noteBytes = cs == csUTF8 ? int(veryLong.toUtf8().size()) : int(veryLong.size());
        EXPECT_TRUE(text.contains(QStringLiteral(",A%1,").arg(noteBytes))) << text.toStdString();
        // The field's declared width of 5 does not cut the value: the five Greek letters take 10
        // bytes in UTF-8 and 5 as question marks.
        EXPECT_TRUE(text.contains(QStringLiteral(",A%1,").arg(cs == csUTF8 ? 10 : 5)))
            << text.toStdString();
        EXPECT_TRUE(text.contains(u",A16,")) << text.toStdString(); // Base64 of 10 bytes

        for (const char* reader : {"readstat", "pspp-convert"}) {
            SCOPED_TRACE(reader);
            const QString csv = dir.filePath(QString::fromLatin1(reader) + QStringLiteral(".csv"));
            out = QVXTest::Run(QString::fromLatin1(reader), {f, csv});
            ASSERT_EQ(out.ExitCode, 0) << out.Err.toStdString();
            const QJsonArray rows = CsvRows(csv);
            ASSERT_EQ(rows.size(), 4);
            auto cell = [&](int row, int col) { return rows[row].toArray()[col].toString(); };
            EXPECT_EQ(cell(1, 1), held(veryLong));
            EXPECT_EQ(cell(1, 2), held(hostile));
            EXPECT_EQ(cell(1, 3), held(QString::fromUtf8("Ωμέγα")));
            EXPECT_EQ(cell(1, 4).toDouble(), 1.0);
            EXPECT_EQ(Decode64(cell(1, 5).toLatin1()), blob);
            EXPECT_EQ(cell(1, 6).toDouble(), 0.1);
            EXPECT_EQ(cell(2, 1), u"x");
            EXPECT_EQ(cell(2, 2), held(veryLong));
            EXPECT_EQ(cell(2, 4).toDouble(), 0.0);
            // An empty cell would pass the check above as 0.0; this one proves that false was
            // stored as a value.
            EXPECT_EQ(cell(2, 4).isEmpty(), false);
            EXPECT_EQ(cell(2, 5), u"YWJj");
            EXPECT_EQ(cell(2, 6).toDouble(), -2.5e15);
            // Column 0 is the id and is not null. The others are trimmed, since a null text may
            // come back as blanks.
            for (int k = 1; k < 7; ++k) EXPECT_EQ(cell(3, k).trimmed(), u"") << k;
        }
    }
}
