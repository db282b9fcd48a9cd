// Detail levels in the document writers: every master and detail value is
// read back by an independent reader and the files stay valid.
#include "TestUtil.h"
#include <QVExport/writers/QVX2HTML.h>
#include <QVExport/writers/QVX2JSON.h>
#include <QVExport/writers/QVX2RTF.h>
#include <QVExport/writers/QVX2XML.h>

#include <QFile>
#include <gtest/gtest.h>

using namespace QVX;

namespace {

// A master table and a detail table without a key between them, so the whole detail table repeats
// under each master row. The writer is given raw pointers to the engines held here. Declare this
// object before the writer, so that it is destroyed after it.
struct TMasterDetail {
    QVXTest::TSampleTable Master, Detail;
    std::unique_ptr<TQVXVirtualDataEngine> MasterEngine, DetailEngine;
    TMasterDetail() {
        Master.Names = {QStringLiteral("Order"), QStringLiteral("Customer")};
        Master.Types = {ctInteger, ctString};
        // The ampersand, the angle brackets, the quotes in the detail rows and the non-ASCII
        // letters each need escaping or encoding in at least one of the formats.
        Master.Rows = {{101, QStringLiteral("Alpha & <Co>")}, {102, QString::fromUtf8("Бета")}};
        Detail.Names = {QStringLiteral("Item"), QStringLiteral("Qty")};
        Detail.Types = {ctString, ctInteger};
        Detail.Rows = {{QStringLiteral("bolt \"M8\""), 5}, {QString::fromUtf8("écrou"), 12}};
        MasterEngine = Master.Engine();
        DetailEngine = Detail.Engine();
    }
    // Taking the common base class lets the HTML, XML, JSON and RTF writers share one setup.
    // Options of a single format are set by the test after this call.
    void Configure(TQVExportToCellFile& w, const QString& file) {
        w.Options &= ~TQVOptions(soShowMessage);
        w.ColumnSource = csDataEngine;
        w.SetDataEngine(MasterEngine.get());
        Master.FillColumns(w.Columns);
        w.AddTitle = true;
        TQVXDataLevel* L = w.DetailSources.Add();
        L->ColumnSource = csDataEngine;
        L->SetDataEngine(DetailEngine.get());
        Detail.FillColumns(L->Columns);
        w.SetFileName(file);
    }
    // Every value of both levels as text, in file order of the master rows.
    QStringList Values() const {
        // A master row contributes its two values and then both detail rows: 101, its customer,
        // bolt, 5, écrou, 12, and the same again from 102. That makes 12 texts.
        QStringList v;
        for (const auto& r : Master.Rows) {
            v << r[0].toString() << r[1].toString();
            for (const auto& d : Detail.Rows) v << d[0].toString() << d[1].toString();
        }
        return v;
    }
};

// The texts of a file as an independent reader sees them, one per line.
QStringList ReaderTexts(const QString& script, const QString& file) {
    const auto r = QVXTest::Python(script, {file});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    // A line of output is one text, so a value with a line break would arrive in pieces. The
    // sample values contain none.
    return QString::fromUtf8(r.Out).split(u'\n', Qt::SkipEmptyParts);
}

// Passes if the needles occur in this order, with other texts such as titles allowed in between.
// The position never moves back, so the second master row's details cannot be matched by those of
// the first.
void ExpectInOrder(const QStringList& haystack, const QStringList& needles) {
    qsizetype at = 0;
    for (const QString& n : needles) {
        bool found = false;
        for (; at < haystack.size(); ++at)
            if (haystack[at].trimmed() == n) {
                found = true;
                // Stepping past the match keeps two equal neighbouring needles from being
                // satisfied by the same text.
                ++at;
                break;
            }
        EXPECT_TRUE(found) << "missing or out of order: " << n.toStdString() << "\n"
                           << haystack.join(u'|').toStdString();
        // After a miss the position is at the end and every later needle would fail too, so one
        // message is enough.
        if (!found) return;
    }
}

} // namespace

TEST(DetailLevels, HtmlCellsReadBackInOrder) {
    QTemporaryDir dir;
    // Details are tested both nested in the parent's table and, with the option removed, outside
    // it. The order of the values must be the same.
    for (bool embedded : {true, false}) {
        TMasterDetail md;
        TQVExportToHTML w;
        const QString file = dir.filePath(QStringLiteral("d%1.htm").arg(embedded));
        md.Configure(w, file);
        w.CharacterSet = csUTF8;
        if (!embedded)
            w.DetailSources[0]->Options &= ~TQVXDataLevelOptions(dloEmbededInParentLevel);
        w.Execute();
        ASSERT_EQ(w.ExportResult(), erCompleted);
        // A cell that contains a table is skipped, because its joined text would run all the inner
        // cells together. The inner cells are visited on their own.
        const QStringList texts = ReaderTexts(
            QStringLiteral(
                "import sys, html5lib\n"
                "doc = html5lib.parse(open(sys.argv[1], 'rb'), namespaceHTMLElements=False)\n"
                "for td in doc.iter():\n"
                "    if td.tag in ('td', 'th') and not td.findall('.//table'):\n"
                "        t = ''.join(td.itertext()).strip()\n"
                "        if t: print(t)\n"),
            file);
        ExpectInOrder(texts, md.Values());
    }
}

TEST(DetailLevels, XmlDialectsStayWellFormedWithDetails) {
    QTemporaryDir dir;
    // The loop relies on the dialects being consecutive enum values. One added outside this range
    // needs new bounds to be tested.
    for (int f = TQVExportToXML::xmlIE; f <= TQVExportToXML::xmlADO; ++f) {
        TMasterDetail md;
        TQVExportToXML w;
        const QString file = dir.filePath(QStringLiteral("d%1.xml").arg(f));
        md.Configure(w, file);
        w.CharacterSet = csUTF8;
        w.Format = TQVExportToXML::TQVXXMLFormat(f);
        w.Execute();
        ASSERT_EQ(w.ExportResult(), erCompleted) << f;
        // With --noout the tool parses the file and reports errors without printing the document,
        // so the exit code tells whether it is well-formed.
        const auto lint =
            QVXTest::Run(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file});
        EXPECT_EQ(lint.ExitCode, 0) << f << " " << lint.Err.toStdString();
        // Every value is somewhere in the document, as text or attribute.
        const QStringList texts = ReaderTexts(
            QStringLiteral("import sys\n"
                           "from lxml import etree\n"
                           "for e in etree.parse(sys.argv[1]).iter():\n"
                           "    if isinstance(e.tag, str):\n"
                           "        if e.text and e.text.strip(): print(e.text.strip())\n"
                           "        for v in e.attrib.values(): print(v)\n"),
            file);
        // The element dialect writes values in the quote term, as texts.
        QStringList values;
        // The loop variable is a copy because it may be shortened. Just the outer pair of quotes
        // goes, so the inner quotes of bolt "M8" stay. The size check keeps a lone quote from
        // counting as a pair.
        for (QString v : texts) {
            if (f == TQVExportToXML::xmlElement && v.size() >= 2 && v.startsWith(u'"') &&
                v.endsWith(u'"'))
                v = v.mid(1, v.size() - 2);
            values << v;
        }
        // Dialects differ in where they put a value, so its presence is checked and not its order.
        for (const QString& v : md.Values())
            EXPECT_TRUE(values.contains(v)) << f << " " << v.toStdString() << "\n"
                                            << texts.join(u'|').toStdString();
    }
}

TEST(DetailLevels, RtfAndJsonCarryEveryValue) {
    QTemporaryDir dir;
    {
        TMasterDetail md;
        TQVExportToJSON w;
        const QString file = dir.filePath(QStringLiteral("d.json"));
        md.Configure(w, file);
        w.Execute();
        ASSERT_EQ(w.ExportResult(), erCompleted);
        // The walk prints the leaves of the document in file order, so order can be checked here.
        // A number and a string with the same digits print alike, but 101.0 would not match 101.
        const QStringList texts =
            ReaderTexts(QStringLiteral("import sys, json\n"
                                       "def walk(v):\n"
                                       "    if isinstance(v, dict):\n"
                                       "        for x in v.values(): walk(x)\n"
                                       "    elif isinstance(v, list):\n"
                                       "        for x in v: walk(x)\n"
                                       "    else: print(v)\n"
                                       "walk(json.load(open(sys.argv[1], encoding='utf-8')))\n"),
                        file);
        ExpectInOrder(texts, md.Values());
    }
    {
        TMasterDetail md;
        TQVExportToRTF w;
        const QString file = dir.filePath(QStringLiteral("d.rtf"));
        md.Configure(w, file);
        w.Execute();
        ASSERT_EQ(w.ExportResult(), erCompleted);
        // LibreOffice's text of the document (unrtf moves a leading 8-bit
        // character out of its cell).
        const auto r = QVXTest::Run(
            QStringLiteral("soffice"),
            {QStringLiteral("--headless"),
             QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("lo")),
             QStringLiteral("--convert-to"), QStringLiteral("txt:Text (encoded):UTF8"),
             QStringLiteral("--outdir"), dir.path(), file});
        // The conversion uses a profile directory of its own inside the temporary one, which keeps
        // it apart from a LibreOffice already running for the user.
        ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        // The converter names its result after the source file, so d.rtf becomes d.txt in the
        // output directory.
        QFile txt(dir.filePath(QStringLiteral("d.txt")));
        ASSERT_TRUE(txt.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(txt.readAll());
        // Cell boundaries are lost in plain text, so each value is searched for in the whole text.
        for (const QString& v : md.Values()) EXPECT_TRUE(text.contains(v)) << v.toStdString();
    }
}
