// JSON files read back by Python's json module and jq in every layout and
// option combination that changes separators or values.
#include "TestUtil.h"
#include <QVExport/core/QVXProperties.h>
#include <QVExport/platform/MemDataSet.h>
#include <QVExport/writers/QVX2JSON.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <functional>

using namespace QVX;

namespace {

// A file that can't be opened gives the text "<missing>" instead of empty bytes, so a comparison
// with the expected content fails and prints a telling value.
QByteArray ReadFile(const QString& f) {
    QFile file(f);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// ASSERT_EQ returns from this helper only, not from the test that called it. After a failed export
// the test carries on and goes on to read the file, so look at the first failure reported.
void Export(const QVXTest::TSampleTable& t, const QString& File,
            const std::function<void(TQVExportToJSON&)>& Setup = {}) {
    ASSERT_EQ(QVXTest::ExportWith(t, File, Setup), erCompleted);
}

// Parses files with Python's json module (strict: no BOM, no trailing
// commas, no bare words) and hands back what it read.
QJsonArray PyLoad(const QStringList& Files) {
    // The paths go in as arguments, so one interpreter run reads them all. The result has one
    // entry per file, in the order of Files, which is why callers with a single file take element
    // 0. json.dumps escapes non-ASCII characters, so the console encoding can't alter the values
    // on the way back.
    const auto r = QVXTest::Python(
        QStringLiteral("import json,sys\n"
                       "out=[]\n"
                       "for f in sys.argv[1:]:\n"
                       "    with open(f,encoding='utf-8') as h: out.append(json.load(h))\n"
                       "print(json.dumps(out))\n"),
        Files);
    // A fatal ASSERT needs a function returning void, so this has to be EXPECT. The script prints
    // only after the last file has loaded, so one rejected file leaves no output and the caller
    // gets an empty array.
    EXPECT_EQ(r.ExitCode, 0) << "python json rejected the file: " << r.Err.toStdString();
    return QJsonDocument::fromJson(r.Out).array();
}

// Compares one parsed object with one source row, column by column. With blanks set, an empty
// source value must appear as a key holding null; otherwise the key must be absent. Keys in the
// object that are not columns of the table go unnoticed.
void ExpectRecord(const QJsonObject& o, const QVXTest::TSampleTable& t, size_t row, bool blanks) {
    for (int k = 0; k < t.Names.size(); ++k) {
        const QVariant& src = t.Rows[row][size_t(k)];
        const QString& n = t.Names[k];
        SCOPED_TRACE(qPrintable(n + QString::number(row)));
        if (VarIsEmptyOrNull(src)) {
            if (blanks)
                EXPECT_TRUE(o.contains(n) && o.value(n).isNull());
            else
                EXPECT_FALSE(o.contains(n));
            continue;
        }
        const QJsonValue v = o.value(n);
        switch (t.Types[size_t(k)]) {
        case ctInteger:
        case ctDouble:
            ASSERT_TRUE(v.isDouble());
            EXPECT_DOUBLE_EQ(v.toDouble(), src.toDouble());
            break;
        case ctBoolean:
            ASSERT_TRUE(v.isBool());
            EXPECT_EQ(v.toBool(), src.toBool());
            break;
        case ctDate:
            // Only the presence of a text is checked here, as the date's form depends on the
            // writer's settings. ISODateTimesFromFieldsAndEngines compares exact dates.
            EXPECT_FALSE(v.toString().isEmpty());
            break;
        default:
            EXPECT_EQ(v.toString(), src.toString());
        }
    }
}

} // namespace

TEST(JSONWriter, StandardFormIsExact) {
    QVXTest::TSampleTable t;
    t.Names = {QStringLiteral("Name"), QStringLiteral("Age")};
    t.Types = {ctString, ctInteger};
    t.Rows = {{QStringLiteral("Ann"), 5}, {QStringLiteral("Ann"), 5}};
    QTemporaryDir dir;
    const QString f = dir.filePath(QStringLiteral("a.json"));
    Export(t, f);
    // Fixes the bytes that a parser would ignore: CRLF line ends, the indent of one space, the
    // blanks inside the braces and no comma after the last record. The two equal rows must both be
    // written.
    EXPECT_EQ(ReadFile(f), QByteArray("[\r\n { \"Name\": \"Ann\", \"Age\": 5 },\r\n"
                                      " { \"Name\": \"Ann\", \"Age\": 5 }\r\n]\r\n"));
    // Values unquoted with QuoteTerm code 0 (names keep standard quotes).
    Export(t, f, [](TQVExportToJSON& w) { w.QuoteTerm = QChar(0); });
    // The unquoted Ann is not valid JSON, so the raw bytes are searched instead of calling PyLoad.
    // The export before wrote "Ann" with quotes to the same path, so a match can only come from
    // this second run.
    EXPECT_TRUE(ReadFile(f).contains("{ \"Name\": Ann, \"Age\": 5 }"));
}

// Every layout, with and without blank values, split files and rejected
// records: each file parses and holds exactly its records.
TEST(JSONWriter, EveryLayoutParsesWithHostileValues) {
    const QVXTest::TSampleTable t = QVXTest::HostileSample();
    const int n = int(t.Rows.size());
    // Three layouts times three two-way choices give 24 exports. A split of 0 stands for a single
    // file.
    for (TQVXJSONForm form : {ejfStandard, ejfSpaceFormatted, ejfRJSON})
        for (bool blanks : {false, true})
            for (int split : {0, 4})
                for (bool reject : {false, true}) {
                    SCOPED_TRACE(QStringLiteral("form %1 blanks %2 split %3 reject %4")
                                     .arg(form)
                                     .arg(blanks)
                                     .arg(split)
                                     .arg(reject)
                                     .toStdString());
                    // A new directory for each combination keeps split files of an earlier one
                    // from being read in place of files this run failed to write.
                    QTemporaryDir dir;
                    const QString f = dir.filePath(QStringLiteral("h.json"));
                    // The handler below changes this counter by reference, so it has to outlive
                    // the Export call.
                    int seen = 0;
                    Export(t, f, [&](TQVExportToJSON& w) {
                        w.JSONForm = form;
                        w.RowsPerFile = split;
                        if (blanks) w.Options |= soExportBlankValues;
                        // The quote, the line feed and the backslash each need escaping inside a
                        // JSON string, so a header copied through raw would break the parse.
                        w.Header = QStringList{QStringLiteral("head \"1\"\n\\")};
                        w.Footer = QStringList{QStringLiteral("foot")};
                        // Rejects the first and the last record.
                        if (reject)
                            w.OnBeforeRecord = [&, n](QObject*, bool& Accept) {
                                // Counts the calls from 1, while the expected list below counts
                                // rows from 0: calls 1 and n are rows 0 and n - 1.
                                ++seen;
                                Accept = seen != 1 && seen != n;
                            };
                    });
                    // Source row numbers that should reach the output, in order. The handler and
                    // this loop must reject the same rows.
                    std::vector<size_t> expected;
                    for (int i = 0; i < n; ++i)
                        if (!reject || (i != 0 && i != n - 1)) expected.push_back(size_t(i));
                    QStringList files{f};
                    if (split)
                        for (int k = 1; k * split < int(expected.size()); ++k)
                            files << TQVExportToCellFile::SplitFileName(f, k);
                    const QJsonArray docs = PyLoad(files);
                    ASSERT_EQ(docs.size(), files.size());
                    // Runs on across the files, so a record lost, doubled or moved at a file
                    // boundary shifts the comparisons that follow.
                    size_t next = 0;
                    for (const QJsonValue& d : docs) {
                        QJsonArray items = d.toArray();
                        // Each file carries its own header and footer object around the records.
                        // Both are checked and then removed, so that only records remain in items.
                        ASSERT_GE(items.size(), 2);
                        EXPECT_EQ(
                            items.first().toObject().value(QStringLiteral("LINE0")).toString(),
                            u"head \"1\"\n\\");
                        const QJsonObject foot = items.last().toObject();
                        ASSERT_EQ(foot.size(), 1);
                        // Only the start of the key is checked, so the number given to the footer
                        // line is left open.
                        EXPECT_TRUE(foot.begin().key().startsWith(u"LINE"));
                        EXPECT_EQ(foot.begin().value().toString(), u"foot");
                        items.removeFirst();
                        items.removeLast();
                        if (form != ejfRJSON) {
                            for (const QJsonValue& o : items)
                                ExpectRecord(o.toObject(), t, expected.at(next++), blanks);
                            continue;
                        }
                        // RJSON: the first record named, the others flat after the count.
                        ASSERT_GE(items.size(), 1);
                        const QJsonObject first = items[0].toObject();
                        // Blanks are expected as null here whatever the loop's setting: the flat
                        // values are matched to names by position, so a column can't be left out.
                        ExpectRecord(first, t, expected.at(next++), true);
                        // A file with a single record has no flat array after it.
                        if (items.size() == 1) continue;
                        ASSERT_EQ(items.size(), 2);
                        const QJsonArray flat = items[1].toArray();
                        const int cols = int(t.Names.size());
                        // The flat array is the column count followed by the values row by row.
                        // With 3 columns and 2 further records it has 1 + 6 = 7 elements, (7 - 1)
                        // % 3 is 0, and the records start at 1 and 4.
                        ASSERT_EQ(flat[0].toInt(), cols);
                        ASSERT_EQ((flat.size() - 1) % cols, 0);
                        for (qsizetype p = 1; p < flat.size(); p += cols) {
                            QJsonObject o;
                            // Puts the names back by position, so the flat values go through the
                            // same check as named records.
                            for (int k = 0; k < cols; ++k) o.insert(t.Names[k], flat[p + k]);
                            ExpectRecord(o, t, expected.at(next++), true);
                        }
                    }
                    // Catches records missing at the end. Surplus ones fail earlier, as
                    // expected.at throws past its last element.
                    EXPECT_EQ(next, expected.size());
                }
}

TEST(JSONWriter, DatesBooleansAndBlobsFromFields) {
    TMemDataSet ds;
    ds.AddFieldDef(QStringLiteral("When"), ftDateTime);
    ds.AddFieldDef(QStringLiteral("Ok"), ftBoolean);
    ds.AddFieldDef(QStringLiteral("Note"), ftMemo);
    ds.AddFieldDef(QStringLiteral("Data"), ftBlob);
    ds.Open();
    // Noon on 2 January 1970 is 36 hours after the epoch, and 36 * 3600 * 1000 = 129600000
    // milliseconds. The clock reading is expected as it stands, without a shift for the local time
    // zone. The blob needs its explicit length because it begins with a zero byte, which would end
    // a C string at once.
    ds.AppendRecord({QDateTime(QDate(1970, 1, 2), QTime(12, 0)), true,
                     QString::fromUtf8("Ωmega\n\"x\""), QByteArray("\x00\x01\xff", 3)});
    ds.AppendRecord({QDateTime(QDate(1970, 1, 1), QTime(0, 0)), false, QVariant(), QVariant()});
    for (TQVXBLOBEncoding enc : {beEncode64, beNone}) {
        SCOPED_TRACE(enc);
        QTemporaryDir dir;
        const QString f = dir.filePath(QStringLiteral("d.json"));
        TQVExportToJSON w;
        QVXTest::Quiet(w);
        w.ColumnSource = csDataSet;
        w.SetDataSet(&ds);
        w.BLOBEncoding = enc;
        w.SetFileName(f);
        w.Execute();
        const QByteArray raw = ReadFile(f);
        EXPECT_FALSE(raw.startsWith("\xEF\xBB\xBF")) << "UTF-8 without a byte-order mark";
        // The slashes must be escaped in the file itself. A parser drops those backslashes, so
        // only the raw bytes can show them; the parsed value below has plain slashes.
        EXPECT_TRUE(raw.contains("\"\\/Date(129600000)\\/\"")) << raw.toStdString();
        EXPECT_TRUE(raw.contains("\"\\/Date(0)\\/\""));
        const QJsonArray rows = PyLoad({f})[0].toArray();
        ASSERT_EQ(rows.size(), 2);
        const QJsonObject a = rows[0].toObject();
        EXPECT_EQ(a.value(QStringLiteral("When")).toString(), u"/Date(129600000)/");
        EXPECT_EQ(a.value(QStringLiteral("Ok")), QJsonValue(true));
        EXPECT_EQ(rows[1].toObject().value(QStringLiteral("Ok")), QJsonValue(false));
        // With beEncode64 the memo is encoded as well, as the Base64 of its UTF-8 bytes, not just
        // the binary field. With beNone it is expected as readable text.
        if (enc == beEncode64) {
            EXPECT_EQ(QByteArray::fromBase64(a.value(QStringLiteral("Note")).toString().toLatin1()),
                      QString::fromUtf8("Ωmega\n\"x\"").toUtf8());
            EXPECT_EQ(QByteArray::fromBase64(a.value(QStringLiteral("Data")).toString().toLatin1()),
                      QByteArray("\x00\x01\xff", 3));
        } else {
            EXPECT_EQ(a.value(QStringLiteral("Note")).toString(),
                      QString::fromUtf8("Ωmega\n\"x\""));
        }
        // Blank values are not switched on here, so the null memo has no key at all.
        EXPECT_FALSE(rows[1].toObject().contains(QStringLiteral("Note")));
    }
}

// Detail rows become an array member of their master object.
TEST(JSONWriter, DetailRowsNestUnderTheirMaster) {
    QVXTest::TSampleTable master;
    master.Names = {QStringLiteral("Id")};
    master.Types = {ctInteger};
    master.Rows = {{1}, {2}};
    QVXTest::TSampleTable detail;
    detail.Names = {QStringLiteral("Item"), QStringLiteral("Qty")};
    detail.Types = {ctString, ctInteger};
    detail.Rows = {{QStringLiteral("a,\"b\""), 3}, {QVariant(), 4}};
    // The writer gets only the raw pointer, so this owner must live until the last export has
    // finished. The same engine serves both layouts.
    auto de = detail.Engine();
    for (TQVXJSONForm form : {ejfStandard, ejfSpaceFormatted}) {
        QTemporaryDir dir;
        const QString f = dir.filePath(QStringLiteral("m.json"));
        Export(master, f, [&](TQVExportToJSON& w) {
            w.JSONForm = form;
            TQVXDataLevel* L = w.DetailSources.Add();
            L->Caption = QStringLiteral("Items");
            L->ColumnSource = csDataEngine;
            L->SetDataEngine(de.get());
            detail.FillColumns(L->Columns);
        });
        if (QVXTest::HaveProgram(QStringLiteral("jq"))) {
            const auto r =
                QVXTest::Run(QStringLiteral("jq"),
                             {QStringLiteral("-c"), QStringLiteral("[.[].Items[].Qty]"), f});
            // Nothing ties the detail rows to a master, so both masters hold the full set: 3,4 and
            // again 3,4. This also shows that the detail source is read from its start for each
            // master.
            EXPECT_EQ(r.Out.trimmed(), QByteArray("[3,4,3,4]")) << r.Err.toStdString();
        } else {
            ADD_FAILURE() << "jq is not installed (Debian package jq)";
        }
        const QJsonArray rows = PyLoad({f})[0].toArray();
        ASSERT_EQ(rows.size(), 2);
        for (const QJsonValue& m : rows) {
            const QJsonArray items = m.toObject().value(QStringLiteral("Items")).toArray();
            ASSERT_EQ(items.size(), 2);
            EXPECT_EQ(items[0].toObject().value(QStringLiteral("Item")).toString(), u"a,\"b\"");
            // The null Item is left out of the nested object, just as in top-level records.
            EXPECT_FALSE(items[1].toObject().contains(QStringLiteral("Item")));
        }
    }
}

TEST(JSONWriter, BadInputGivesValidJSON) {
    QTemporaryDir dir;
    // Empty source and zero columns.
    QVXTest::TSampleTable empty;
    empty.Names = {QStringLiteral("A")};
    empty.Types = {ctString};
    const QString f = dir.filePath(QStringLiteral("e.json"));
    Export(empty, f);
    EXPECT_EQ(PyLoad({f})[0].toArray().size(), 0);
    QVXTest::TSampleTable none;
    // Two rows without columns still count as two records, so the array must have two elements.
    none.Rows = {{}, {}};
    const QString g = dir.filePath(QStringLiteral("z.json"));
    Export(none, g);
    EXPECT_EQ(PyLoad({g})[0].toArray().size(), 2);
    // A 1 MB text with every control character, and numbers that are no
    // JSON numbers.
    QVXTest::TSampleTable big;
    big.Names = {QStringLiteral("M"), QStringLiteral("N")};
    big.Types = {ctString, ctDouble};
    QString memo;
    // 1 << 20 is 1048576 characters, running through codes 0 to 127 8192 times. That covers
    // U+0000, the quote and the backslash as well as the control characters.
    for (int i = 0; i < 1 << 20; ++i) memo += QChar(char16_t(i % 128));
    // Both texts sit in a double column, yet neither NAN nor a number with leading zeros is
    // allowed bare in JSON. They must come out as strings, unchanged; toString gives an empty
    // string for a JSON number, so the checks below would notice one.
    big.Rows = {{memo, QStringLiteral("NAN")}, {QStringLiteral("x"), QStringLiteral("007")}};
    const QString h = dir.filePath(QStringLiteral("m.json"));
    Export(big, h);
    const QJsonArray rows = PyLoad({h})[0].toArray();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toObject().value(QStringLiteral("M")).toString(), memo);
    EXPECT_EQ(rows[0].toObject().value(QStringLiteral("N")).toString(), u"NAN");
    EXPECT_EQ(rows[1].toObject().value(QStringLiteral("N")).toString(), u"007");
}

// With ISODateTimes, dates, times and date-times of fields and of sources
// without fields are ISO 8601 strings that pandas reads as dates.
TEST(JSONWriter, ISODateTimesFromFieldsAndEngines) {
    TMemDataSet ds;
    ds.AddFieldDef(QStringLiteral("Day"), ftDate);
    ds.AddFieldDef(QStringLiteral("At"), ftTime);
    ds.AddFieldDef(QStringLiteral("Stamp"), ftDateTime);
    ds.Open();
    ds.AppendRecord(
        {QDate(2024, 1, 15), QTime(13, 45, 30), QDateTime(QDate(1999, 12, 31), QTime(0, 0))});
    // Covers the edges of the format: year 987 is padded to 0987, and milliseconds are written
    // with three digits, 5 as .005. The row before has none, and there the fraction is left out.
    ds.AppendRecord(
        {QDate(987, 6, 5), QTime(0, 0, 1, 250), QDateTime(QDate(2030, 6, 15), QTime(8, 0, 0, 5))});
    ds.AppendRecord({QVariant(), QVariant(), QVariant()});
    QTemporaryDir dir;
    const QString f = dir.filePath(QStringLiteral("d.json"));
    TQVExportToJSON w;
    QVXTest::Quiet(w);
    // Needed for the third row: its keys must be present with null. An absent key reads as
    // undefined, for which isNull is false.
    w.Options |= soExportBlankValues;
    w.ColumnSource = csDataSet;
    w.SetDataSet(&ds);
    w.ISODateTimes = true;
    w.SetFileName(f);
    w.Execute();
    const QJsonArray rows = PyLoad({f})[0].toArray();
    ASSERT_EQ(rows.size(), 3) << ReadFile(f).toStdString();
    const char* expected[2][3] = {{"2024-01-15", "13:45:30", "1999-12-31T00:00:00"},
                                  {"0987-06-05", "00:00:01.250", "2030-06-15T08:00:00.005"}};
    const char* names[3] = {"Day", "At", "Stamp"};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(rows[r].toObject().value(QLatin1StringView(names[c])).toString(),
                      QLatin1StringView(expected[r][c]))
                << names[c] << r;
    for (const char* n : names)
        EXPECT_TRUE(rows[2].toObject().value(QLatin1StringView(n)).isNull()) << n;

    // Sources without fields: the engine's date values.
    QVXTest::TSampleTable t = QVXTest::HostileSample();
    // Writes over the file of the first part, whose rows have already been read into memory.
    Export(t, f, [](TQVExportToJSON& x) { x.ISODateTimes = true; });
    const QJsonArray hostile = PyLoad({f})[0].toArray();
    ASSERT_EQ(hostile.size(), qsizetype(t.Rows.size()));
    EXPECT_EQ(hostile[0].toObject().value(QStringLiteral("Born")).toString(), u"2024-02-29");
    // 1900 was not a leap year, so 1 March directly follows 28 February. A date calculation that
    // wrongly counts a leap day there would be off by one around this value.
    EXPECT_EQ(hostile[5].toObject().value(QStringLiteral("Born")).toString(), u"1900-03-01");
}

// JSONForm and BLOBEncoding are enumerations: set by value name or number,
// and stored specification files with numbers still load.
TEST(JSONWriter, EnumerationPropertiesByNameAndNumber) {
    TQVExportToJSON w;
    SetPublishedProperty(w, QStringLiteral("JSONForm"), QStringLiteral("ejfSpaceFormatted"));
    EXPECT_EQ(w.JSONForm, ejfSpaceFormatted);
    // Numbers arrive as text too: "2" selects ejfRJSON, and "1" below selects beEncode64.
    SetPublishedProperty(w, QStringLiteral("JSONForm"), QStringLiteral("2"));
    EXPECT_EQ(w.JSONForm, ejfRJSON);
    SetPublishedProperty(w, QStringLiteral("BLOBEncoding"), QStringLiteral("beNone"));
    EXPECT_EQ(w.BLOBEncoding, beNone);
    SetPublishedProperty(w, QStringLiteral("BLOBEncoding"), QStringLiteral("1"));
    EXPECT_EQ(w.BLOBEncoding, beEncode64);
    SetPublishedProperty(w, QStringLiteral("ISODateTimes"), QStringLiteral("true"));
    EXPECT_TRUE(w.ISODateTimes);
    // An unknown value name must raise an error instead of quietly keeping or resetting the
    // property.
    EXPECT_THROW(SetPublishedProperty(w, QStringLiteral("JSONForm"), QStringLiteral("ejfNone")),
                 EQVXPropertyError);

    // Saved and loaded again, by name; a file holding numbers loads too.
    w.JSONForm = ejfSpaceFormatted;
    w.BLOBEncoding = beNone;
    QStringList l;
    w.SaveSpecificationToStringList(l, QStringLiteral("S"));
    EXPECT_TRUE(l.contains(u"JSONForm=ejfSpaceFormatted")) << l.join(u'\n').toStdString();
    // Loads into a new writer, so the values checked can't be left over from the one that saved
    // them.
    TQVExportToJSON v;
    v.LoadSpecificationFromStrings(l);
    EXPECT_EQ(v.JSONForm, ejfSpaceFormatted);
    EXPECT_EQ(v.BLOBEncoding, beNone);
    EXPECT_TRUE(v.ISODateTimes);
    // Iterates by reference because the lines are changed in place. This turns the saved names
    // into numbers, choosing other values than those saved, so a load that ignored the numbers
    // would be seen.
    for (QString& s : l) {
        if (s.startsWith(u"JSONForm=")) s = QStringLiteral("JSONForm=2");
        if (s.startsWith(u"BLOBEncoding=")) s = QStringLiteral("BLOBEncoding=1");
    }
    TQVExportToJSON n;
    n.LoadSpecificationFromStrings(l);
    EXPECT_EQ(n.JSONForm, ejfRJSON);
    EXPECT_EQ(n.BLOBEncoding, beEncode64);
}

// A string field of unknown width (SQLite TEXT) is plain text; BLOB bytes
// stay Base64.
TEST(JSONWriter, StringsOfUnknownWidthArePlainText) {
    TMemDataSet ds;
    // The size 0 marks the width as unknown. Such a field must not be treated like binary data.
    ds.AddFieldDef(QStringLiteral("Note"), ftString, 0);
    ds.AddFieldDef(QStringLiteral("Data"), ftBlob);
    ds.Open();
    // Mixes Greek letters, quotes and a line break with 300 further characters, so encoding,
    // missing escapes or a cut at a short length would each make the comparison fail.
    const QString note = QString::fromUtf8("Ωμέγα \"q\"\r\n") + QString(300, u'x');
    ds.AppendRecord({note, QByteArray("\x00\x01\xff", 3)});
    QTemporaryDir dir;
    const QString f = dir.filePath(QStringLiteral("t.json"));
    TQVExportToJSON w;
    QVXTest::Quiet(w);
    w.ColumnSource = csDataSet;
    w.SetDataSet(&ds);
    // BLOBEncoding is left untouched, so the Base64 check at the end also depends on the writer's
    // default.
    w.SetFileName(f);
    w.Execute();
    const QJsonObject o = PyLoad({f})[0].toArray()[0].toObject();
    EXPECT_EQ(o.value(QStringLiteral("Note")).toString(), note);
    EXPECT_EQ(QByteArray::fromBase64(o.value(QStringLiteral("Data")).toString().toLatin1()),
              QByteArray("\x00\x01\xff", 3));
}
