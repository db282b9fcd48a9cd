// Specification files of the writers: every published setting, reached
// through the meta-object system like the command line's --set, comes back
// after a save and a load into a new writer of the same format.
#include <QVExport/core/QVXProperties.h>
#include <QVExport/core/QVXSpecification.h>
#include <QVExport/writers/QVXRegistry.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

using namespace QVX;

namespace {

// Published properties that a specification does not keep: the object's
// name and the binding to the data source.
bool NotKept(const QString& Path) {
    return Path == u"objectName" || Path == u"ColumnSource";
}

// A published property of a writer: its own, or one of a settings object
// ("Gadget.Property").
struct TProp {
    QString Path;
    QString Gadget;
    QMetaProperty Meta;
};

std::vector<TProp> PublishedProperties(TQVExportBaseComponent& C) {
    std::vector<TProp> out;
    const QMetaObject* mo = C.metaObject();
    for (int i = 0; i < mo->propertyCount(); ++i) {
        const QMetaProperty p = mo->property(i);
        out.push_back({QString::fromLatin1(p.name()), QString(), p});
    }
    for (const QString& g : PublishedGadgetNamesOf(C)) {
        const auto ref = C.PublishedGadget(g);
        for (int i = 0; i < ref.Meta->propertyCount(); ++i) {
            const QMetaProperty p = ref.Meta->property(i);
            out.push_back({g + u'.' + QString::fromLatin1(p.name()), g, p});
        }
    }
    return out;
}

QVariant Read(TQVExportBaseComponent& C, const TProp& p) {
    if (p.Gadget.isEmpty()) return p.Meta.read(&C);
    return p.Meta.readOnGadget(C.PublishedGadget(p.Gadget).Object);
}

bool Write(TQVExportBaseComponent& C, const TProp& p, const QVariant& v) {
    if (p.Gadget.isEmpty()) return p.Meta.write(&C, v);
    return p.Meta.writeOnGadget(C.PublishedGadget(p.Gadget).Object, v);
}

const TProp* Find(const std::vector<TProp>& Props, const QString& Path) {
    for (const TProp& p : Props)
        if (p.Path == Path) return &p;
    return nullptr;
}

qint64 EnumOf(const QVariant& v) {
    const void* d = v.constData();
    switch (v.metaType().sizeOf()) {
    case 1:
        return *static_cast<const qint8*>(d);
    case 2:
        return *static_cast<const qint16*>(d);
    default:
        return *static_cast<const qint32*>(d);
    }
}

QVariant EnumVariant(QMetaType t, int v) {
    const qint8 v1 = qint8(v);
    const qint16 v2 = qint16(v);
    return t.sizeOf() == 1   ? QVariant(t, &v1)
           : t.sizeOf() == 2 ? QVariant(t, &v2)
                             : QVariant(t, &v);
}

// Readable form of a value for failure messages.
std::string Show(const TProp& p, const QVariant& v) {
    if (p.Meta.isEnumType()) return std::to_string(EnumOf(v));
    if (v.metaType().id() == QMetaType::QStringList)
        return ('[' + v.toStringList().join(QStringLiteral("|")) + ']').toStdString();
    if (v.metaType().id() == QMetaType::QChar)
        return "U+" + QString::number(v.toChar().unicode(), 16).toStdString();
    if (v.metaType().id() == QMetaType::Float)
        return QString::number(v.toFloat(), 'g', 9).toStdString();
    return v.toString().toStdString();
}

bool Same(const TProp& p, const QVariant& a, const QVariant& b) {
    if (p.Meta.isEnumType()) return EnumOf(a) == EnumOf(b);
    return a == b;
}

// Values other than Current to try, best first.
std::vector<QVariant> OtherValues(const QMetaProperty& p, const QVariant& Current) {
    std::vector<QVariant> out;
    if (p.isEnumType()) {
        const QMetaEnum e = p.enumerator();
        const int cur = int(EnumOf(Current));
        if (e.isFlag()) {
            int all = 0;
            for (int i = 0; i < e.keyCount(); ++i) all |= e.value(i);
            out.push_back(EnumVariant(p.metaType(), all ^ cur));
            out.push_back(EnumVariant(p.metaType(), all));
        }
        for (int i = e.keyCount() - 1; i >= 0; --i)
            if (e.value(i) != cur) out.push_back(EnumVariant(p.metaType(), e.value(i)));
        return out;
    }
    switch (p.metaType().id()) {
    case QMetaType::Bool:
        out.push_back(!Current.toBool());
        break;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::LongLong:
        for (qlonglong v : {Current.toLongLong() + 3, 2LL, 1LL, Current.toLongLong() - 1}) {
            QVariant x(v);
            if (x.convert(p.metaType())) out.push_back(x);
        }
        break;
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULongLong:
        for (qulonglong v : {Current.toULongLong() + 3, 2ULL, 1ULL}) {
            QVariant x(v);
            if (x.convert(p.metaType())) out.push_back(x);
        }
        break;
    case QMetaType::Float:
        out.push_back(QVariant(Current.toFloat() + 0.1f));
        break;
    case QMetaType::Double:
        out.push_back(QVariant(Current.toDouble() + 0.1));
        break;
    case QMetaType::QChar:
        out.push_back(QVariant(QChar(Current.toChar() == u'|' ? u'\t' : u'|')));
        break;
    case QMetaType::QString:
        out.push_back(QVariant(Current.toString() + QStringLiteral("x=1; y\\n\r\nΩ€")));
        break;
    case QMetaType::QStringList:
        out.push_back(QVariant(QStringList{QStringLiteral("first line"), QString(),
                                           QStringLiteral("a=b; \"c\" \\r\r\nd")}));
        break;
    default:
        break;
    }
    return out;
}

std::vector<TTableTypeExport> Formats() {
    std::vector<TTableTypeExport> out;
    for (int t = 0; t < TableTypeCount; ++t)
        if (CanWriteFormat(TTableTypeExport(t))) out.push_back(TTableTypeExport(t));
    return out;
}

std::string FormatName(TTableTypeExport t) {
    return TableTypeName(t).toStdString();
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Saves C to a file, loads it into a new writer of the same format and
// returns that writer.
std::unique_ptr<TQVExportBaseComponent> RoundTrip(TTableTypeExport t, TQVExportBaseComponent& C,
                                                  const QString& File) {
    C.SaveSpecification(QStringLiteral("Every setting"), File, false);
    std::unique_ptr<TQVExportBaseComponent> d(CreateExportComponent(t));
    d->LoadSpecification(File);
    return d;
}

} // namespace

// For every writer: each published property set to a value other than its
// default, saved, loaded into a new writer: every property is equal, and
// the second save gives the same bytes.
TEST(SpecificationWriters, EveryPublishedPropertyComesBack) {
    QTemporaryDir dir;
    const auto formats = Formats();
    ASSERT_GE(formats.size(), 10u);
    for (TTableTypeExport t : formats) {
        SCOPED_TRACE(FormatName(t));
        std::unique_ptr<TQVExportBaseComponent> c(CreateExportComponent(t));
        const std::vector<TProp> props = PublishedProperties(*c);
        int changed = 0;
        for (const TProp& p : props) {
            if (NotKept(p.Path) || !p.Meta.isWritable() || !p.Meta.isStored()) continue;
            const QVariant before = Read(*c, p);
            bool done = false;
            for (const QVariant& v : OtherValues(p.Meta, before)) {
                Write(*c, p, v);
                if (!Same(p, Read(*c, p), before)) {
                    done = true;
                    break;
                }
            }
            EXPECT_TRUE(done) << p.Path.toStdString() << " keeps its default";
            changed += done;
        }
        EXPECT_GT(changed, 40);
        // The settings of the export base that are not properties.
        TQVXColumn* col = c->Columns.Add();
        col->FieldName = QStringLiteral("ID");
        col->Title.Caption = QStringLiteral("Nummer");

        const QString f1 = dir.filePath(QStringLiteral("%1-a.qvx").arg(t));
        const QString f2 = dir.filePath(QStringLiteral("%1-b.qvx").arg(t));
        std::unique_ptr<TQVExportBaseComponent> d = RoundTrip(t, *c, f1);
        for (const TProp& p : props) {
            if (NotKept(p.Path)) continue;
            const QVariant a = Read(*c, p), b = Read(*d, p);
            EXPECT_TRUE(Same(p, a, b))
                << p.Path.toStdString() << ": saved " << Show(p, a) << ", loaded " << Show(p, b);
        }
        d->SaveSpecification(QStringLiteral("Every setting"), f2, false);
        const QStringList l1 = DecodeSpecificationText(ReadFile(f1));
        const QStringList l2 = DecodeSpecificationText(ReadFile(f2));
        for (qsizetype i = 0; i < std::max(l1.size(), l2.size()); ++i)
            if (l1.value(i) != l2.value(i)) {
                ADD_FAILURE() << "line " << i + 1 << " first \"" << l1.value(i).toStdString()
                              << "\", second \"" << l2.value(i).toStdString() << '"';
                break;
            }
        EXPECT_EQ(ReadFile(f1), ReadFile(f2));
    }
}

// Values that are easily lost on the way: control characters, line breaks,
// quotes, "=" and ";", non-Latin scripts, empty texts where the default is
// not empty, empty lines in lists; in each character set of the file.
TEST(SpecificationWriters, TrickyValuesComeBack) {
    struct Case {
        TTableTypeExport format;
        const char* path;
        QVariant value;
    };
    const Case cases[] = {
        {teText, "Separator", QStringLiteral("\t")},
        {teText, "RecordSeparator", QStringLiteral("\r\n")},
        {teText, "TextQualifier", QStringLiteral("'")},
        {teText, "TextQualifier", QString()},
        {teText, "Header", QStringList{QString(), QStringLiteral("second = 2;"), QString()}},
        {teText, "Footer", QStringList{QStringLiteral("Σύνολο"), QString()}},
        {teText, "TableName", QStringLiteral("a=b;c\\nd [x]")},
        {teText, "KeyGenerator", QString()},
        {teText, "TitleStatus", QStringLiteral("line 1\r\nline 2\nline 3\r")},
        {teText, "DataFormats.DecimalSeparator", QChar(0)},
        {teText, "DataFormats.ThousandSeparator", QChar(0x00A0)},
        {teText, "DataFormats.DateSeparator", QChar(u'\t')},
        {teText, "DataFormats.BooleanTrue", QString()},
        {teText, "DataFormats.CurrencyString", QStringLiteral("₽ \"€\"")},
        {teText, "SendTo.EMailBody", QStringLiteral("Hallo,\r\n\r\nanbei = die Datei; 日本語\\")},
        {teText, "PageSetup.TopMargin", 0.1f},
        {teText, "PageSetup.LeftMargin", -1.0e-7f},
#if __has_include("writers/QVX2SQL.h")
        {teSQL, "SQLTerm", QString()},
        {teSQL, "SQLQuote", QChar(0)},
        {teSQL, "SQLQuote", QChar(u'`')},
        {teSQL, "SQLNULL", QString()},
        {teSQL, "CommitTerm", QStringLiteral("COMMIT;\r\nGO")},
#endif
#if __has_include("writers/QVX2JSON.h")
        {teJSON, "QuoteTerm", QChar(u'\'')},
#endif
#if __has_include("writers/QVX2HTML.h")
        {teHTML, "HTMLPattern",
         QStringList{QStringLiteral("<p class=\"a;b\">"), QString(), QStringLiteral("Ж\t</p>")}},
#endif
#if __has_include("writers/QVX2LDIF.h")
        {teLDIF, "BaseDN", QStringLiteral("cn=Ωμέγα, dc=例え,dc=jp")},
#endif
#if __has_include("writers/QVX2XML.h")
        {teXML, "XMLTags.RecordTag", QString()},
        {teXML, "XMLParams", QStringLiteral("<a b=\"1\"/>\r\n<c/>")},
#endif
    };
    QTemporaryDir dir;
    int n = 0;
    for (TCharacterSet cs : {csANSI_WINDOWS, csUTF8, csUnicode}) {
        for (const Case& k : cases) {
            if (!CanWriteFormat(k.format)) continue;
            SCOPED_TRACE(std::string(k.path) + " in " + FormatName(k.format) + ", character set " +
                         std::to_string(cs));
            std::unique_ptr<TQVExportBaseComponent> c(CreateExportComponent(k.format));
            const std::vector<TProp> props = PublishedProperties(*c);
            const TProp* p = Find(props, QLatin1String(k.path));
            ASSERT_NE(p, nullptr);
            c->CharacterSet = cs;
            ASSERT_TRUE(Write(*c, *p, k.value));
            ASSERT_TRUE(Same(*p, Read(*c, *p), k.value));
            const QString f = dir.filePath(QStringLiteral("t%1.qvx").arg(n++));
            std::unique_ptr<TQVExportBaseComponent> d = RoundTrip(k.format, *c, f);
            const QVariant got = Read(*d, *p);
            EXPECT_TRUE(Same(*p, got, k.value)) << "loaded " << Show(*p, got);
        }
    }
}

// Each key of a setting without a place in the fixed layout, and the
// section it is written in.
TEST(SpecificationWriters, KeysAndSectionsOfFurtherSettings) {
    struct Case {
        TTableTypeExport format;
        const char* section;
        const char* line;
    };
    const Case cases[] = {
        {teText, "[Settings]", "Header.Count=0"},
        {teText, "[Settings]", "Footer.Count=0"},
        {teText, "[Settings]", "KeyGenerator=QVExport 5.0 (b17)"},
        {teText, "[Settings]", "AnimatedStatus=1"},
        {teText, "[Settings]", "RightToLeft=0"},
        {teText, "[Settings]", "SpecificationDir="},
        {teText, "[Settings]", "SendTo.EMailCC="},
        {teText, "[Settings]", "PageSetup.Zoom=100"},
        {teText, "[Settings]", "Statistic.UpdateStep=1"},
        {teText, "[TextFile]", "TextQualifying=tqStringOnly"},
        {teText, "[TextFile]", "AddCtrlZ=0"},
#if __has_include("writers/QVX2XML.h")
        {teXML, "[XML]", "Format=xmlIE"},
        {teXML, "[XML]", "BLOBEncoding=beEncode64"},
        {teXML, "[XML]", "QuoteTerm=22"},
        {teXML, "[XML]", "XMLTags.RecordsTag=RECORDS"},
#endif
#if __has_include("pdf/QVX2PDF.h")
        {tePDF, "[PDF]", "ViewerPreferences="},
        {tePDF, "[PDF]", "CompressionMethod=cmNormal"},
#endif
#if __has_include("writers/xls/QVX2XLS.h")
        {teXLS, "[XLS]", "PageHeader.Count=0"},
#endif
    };
    for (const Case& k : cases) {
        if (!CanWriteFormat(k.format)) continue;
        std::unique_ptr<TQVExportBaseComponent> c(CreateExportComponent(k.format));
        QStringList l;
        c->SaveSpecificationToStringList(l, QStringLiteral("S"));
        const qsizetype at = l.indexOf(QLatin1String(k.line));
        ASSERT_GE(at, 0) << k.line;
        qsizetype s = at;
        while (s > 0 && !l[s].startsWith(u'[')) --s;
        EXPECT_EQ(l[s], QLatin1String(k.section)) << k.line;
        // The fixed layout ends with [DataFormat]; further sections follow it.
        EXPECT_GT(s, l.indexOf(QStringLiteral("[DataFormat]"))) << k.line;
    }
}

#if __has_include("writers/QVX2SQL.h")
// [SQL] holds the keys of the SQL options in their order, the letter case
// as its number, then the SQL writer's further settings.
TEST(SpecificationWriters, SqlSectionKeepsItsLayout) {
    std::unique_ptr<TQVExportBaseComponent> c(CreateExportComponent(teSQL));
    SetPublishedProperty(*c, QStringLiteral("FieldNameCharCase"), QStringLiteral("2"));
    SetPublishedProperty(*c, QStringLiteral("SQLQuote"), QStringLiteral("'"));
    QStringList l;
    c->SaveSpecificationToStringList(l, QStringLiteral("S"));
    const qsizetype at = l.indexOf(QStringLiteral("[SQL]"));
    ASSERT_GE(at, 0);
    const QStringList expected = {"[SQL]",
                                  "SQLTerm=;",
                                  "SQLQuote=27",
                                  "SQLNULL=NULL",
                                  "CommitTerm=COMMIT;",
                                  "BatchRecCount=2147483647",
                                  "AddCreateTable=0",
                                  "MultiRowInsert=0",
                                  "FieldNameCharCase=2"};
    EXPECT_EQ(l.mid(at, expected.size()), expected);
    // A hand-made [SQL] section of that layout loads.
    std::unique_ptr<TQVExportBaseComponent> d(CreateExportComponent(teSQL));
    d->LoadSpecificationFromStrings({"[SQL]", "SQLTerm=;;", "SQLQuote=60", "SQLNULL=nil",
                                     "CommitTerm=", "BatchRecCount=5", "AddCreateTable=1",
                                     "MultiRowInsert=1", "FieldNameCharCase=3"});
    EXPECT_EQ(d->property("SQLTerm").toString(), QStringLiteral(";;"));
    EXPECT_EQ(d->property("SQLQuote").toChar(), QChar(u'`'));
    EXPECT_EQ(d->property("SQLNULL").toString(), QStringLiteral("nil"));
    EXPECT_EQ(d->property("CommitTerm").toString(), QString());
    EXPECT_EQ(d->property("BatchRecCount").toInt(), 5);
    EXPECT_TRUE(d->property("AddCreateTable").toBool());
    EXPECT_TRUE(d->property("MultiRowInsert").toBool());
    EXPECT_EQ(EnumOf(d->property("FieldNameCharCase")), 3);
}
#endif

// Enumerations load by name (any case) and by number; names and numbers
// that are no value, numbers out of range and texts that do not convert keep
// the setting, as does a missing key (files of older versions).
TEST(SpecificationWriters, ValuesThatDoNotConvertKeepTheSetting) {
    struct Case {
        TTableTypeExport format;
        const char* path;
        const char* line;
        QVariant expected; // invalid: unchanged
    };
    const Case cases[] = {
        {teText, "TextQualifying", "TextQualifying=tqNoNumber", 2},
        {teText, "TextQualifying", "TextQualifying=TQSTRINGONLY", 1},
        {teText, "TextQualifying", "TextQualifying=1", 1},
        {teText, "TextQualifying", "TextQualifying=Bogus", {}},
        {teText, "TextQualifying", "TextQualifying=3", {}},
        {teText, "TextQualifying", "TextQualifying=-1", {}},
        {teText, "TextQualifying", "TextQualifying=", {}},
        {teText, "AnimatedStatus", "AnimatedStatus=0", false},
        {teText, "PageSetup.Zoom", "PageSetup.Zoom=75", 75},
        {teText, "PageSetup.Zoom", "PageSetup.Zoom=7.5", {}},
        {teText, "PageSetup.Zoom", "PageSetup.Zoom=99999999999", {}},
        {teText, "Statistic.UpdateStep", "Statistic.UpdateStep=x", {}},
        {teText, "KeyGenerator", "KeyGenerator=Mine", QStringLiteral("Mine")},
#if __has_include("writers/QVX2XML.h")
        {teXML, "Format", "Format=xmlADO", 5},
        {teXML, "Format", "Format=6", {}},
        {teXML, "QuoteTerm", "QuoteTerm=", {}},
        {teXML, "QuoteTerm", "QuoteTerm=zz", {}},
        {teXML, "XMLTags.RowTag", "XMLTags.RowTag=R", QStringLiteral("R")},
#endif
#if __has_include("pdf/QVX2PDF.h")
        {tePDF, "ViewerPreferences", "ViewerPreferences=evpHideToolBar|evpFitWindow", 9},
        {tePDF, "ViewerPreferences", "ViewerPreferences=evpHideMenuBar, evpcenterwindow", 18},
        {tePDF, "ViewerPreferences", "ViewerPreferences=", 0},
        {tePDF, "ViewerPreferences", "ViewerPreferences=3", 3},
        {tePDF, "ViewerPreferences", "ViewerPreferences=64", {}},
        {tePDF, "ViewerPreferences", "ViewerPreferences=evpHideToolBar|Nope", {}},
        {tePDF, "PageLayout", "PageLayout=eplTwoPageLeft", 5},
#endif
#if __has_include("writers/QVX2DBF.h")
        {teDBase, "LanguageID", "LanguageID=300", {}},
        {teDBase, "LanguageID", "LanguageID=-1", {}},
        {teDBase, "LanguageID", "LanguageID=38", 38},
#endif
#if __has_include("writers/QVX2JSON.h")
        {teJSON, "JSONForm", "JSONForm=9", {}},
        {teJSON, "JSONForm", "JSONForm=1", 1},
#endif
#if __has_include("writers/xls/QVX2XLS.h")
        {teXLS, "PageHeader", "PageHeader.Count=-2", {}},
        {teXLS, "PageHeader", "PageHeader.Count=2147483647", QStringList{"only"}},
#endif
    };
    for (const Case& k : cases) {
        if (!CanWriteFormat(k.format)) continue;
        SCOPED_TRACE(k.line);
        std::unique_ptr<TQVExportBaseComponent> c(CreateExportComponent(k.format));
        const std::vector<TProp> props = PublishedProperties(*c);
        const TProp* p = Find(props, QLatin1String(k.path));
        ASSERT_NE(p, nullptr);
        if (p->Meta.metaType().id() == QMetaType::QStringList) Write(*c, *p, QStringList{"old"});
        const QVariant before = Read(*c, *p);
        c->LoadSpecificationFromStrings({QLatin1String(k.line), "PageHeader0=only"});
        const QVariant after = Read(*c, *p);
        if (!k.expected.isValid())
            EXPECT_TRUE(Same(*p, after, before)) << "now " << Show(*p, after);
        else if (p->Meta.isEnumType())
            EXPECT_EQ(EnumOf(after), k.expected.toInt());
        else
            EXPECT_EQ(after, k.expected) << "now " << Show(*p, after);
    }

    // A file without the further keys changes none of those settings.
    std::unique_ptr<TQVExportBaseComponent> c(CreateExportComponent(teText));
    c->KeyGenerator = QStringLiteral("Kept");
    c->AnimatedStatus = false;
    c->PageSetup.Zoom = 50;
    SetPublishedProperty(*c, QStringLiteral("TextQualifying"), QStringLiteral("tqNoNumber"));
    c->LoadSpecificationFromStrings(
        {"[Common]", "TableType=Text", "[Header]", "Header0=a", "Header1=", "Header2=c"});
    EXPECT_EQ(c->KeyGenerator, QStringLiteral("Kept"));
    EXPECT_FALSE(c->AnimatedStatus);
    EXPECT_EQ(c->PageSetup.Zoom, 50);
    EXPECT_EQ(EnumOf(c->property("TextQualifying")), 2);
    EXPECT_EQ(c->Header, QStringList{"a"});
}

// What --set gives is what --spec gives back: the command line's text forms
// go through the same file.
TEST(SpecificationWriters, SetPropertyThenSaveAndLoad) {
    struct Case {
        TTableTypeExport format;
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {teText, "Separator", ";"},
        {teText, "RecordSeparator", "\\n"},
        {teText, "DataFormats.DecimalSeparator", ","},
        {teText, "DataFormats.DateOrder", "doYMD"},
        {teText, "PageSetup.Orientation", "emLandscape"},
        {teText, "Header", "one\\n\\nthree"},
        {teText, "Options", "soShowMessage,soMergeData"},
#if __has_include("pdf/QVX2PDF.h")
        {tePDF, "ViewerPreferences", "evpHideMenuBar,evpCenterWindow"},
        {tePDF, "FontDecode", "fdFlate"},
#endif
#if __has_include("writers/QVX2XML.h")
        {teXML, "XMLTags.TableNameAsRecordsTag", "true"},
#endif
#if __has_include("writers/QVX2RTF.h")
        {teRTF, "RTFOptions.ConvertPictureToJPEG", "false"},
#endif
    };
    for (const Case& k : cases) {
        if (!CanWriteFormat(k.format)) continue;
        SCOPED_TRACE(k.name);
        std::unique_ptr<TQVExportBaseComponent> c(CreateExportComponent(k.format));
        const std::vector<TProp> props = PublishedProperties(*c);
        const TProp* p = Find(props, QLatin1String(k.name));
        ASSERT_NE(p, nullptr);
        const QVariant before = Read(*c, *p);
        SetPublishedProperty(*c, QLatin1String(k.name), QLatin1String(k.text));
        const QVariant set = Read(*c, *p);
        ASSERT_FALSE(Same(*p, set, before));
        QStringList l;
        c->SaveSpecificationToStringList(l, QStringLiteral("S"));
        std::unique_ptr<TQVExportBaseComponent> d(CreateExportComponent(k.format));
        d->LoadSpecificationFromStrings(l);
        EXPECT_TRUE(Same(*p, Read(*d, *p), set)) << Show(*p, Read(*d, *p));
    }
}

// The command line: a run with --set and --save-spec and a second run with
// only --spec (saving again) have the same settings, for every format the
// extension chooses, and write the same file where the format holds no
// time of writing.
TEST(SpecificationWriters, CommandLineSpecificationRepeatsTheExport) {
    struct Case {
        const char* ext;
        QStringList sets;
        bool timed = false; // the file holds the time it was written
    };
    const Case cases[] = {
        {"csv", {"Separator=;", "TextQualifying=tqAny", "RecordSeparator=\\n"}},
        {"txt", {"Fixed=true", "AddCtrlZ=true"}},
        {"html", {"HTMLPattern=<html><body>\\n\\n<p>", "HeaderFooterWithHTML=true"}},
        {"xml", {"XMLTags.RowTag=R", "Format=xmlElement", "XMLParams="}},
        {"sql", {"SQLQuote='", "SQLTerm=", "FieldNameCharCase=1", "BatchRecCount=1"}},
        {"json", {"JSONForm=1", "QuoteTerm='"}},
        {"ldif", {"BaseDN=dc=Ωμέγα,dc=x", "ObjectClass=person"}},
        {"rtf", {"RTFOptions.ConvertPictureToJPEG=false"}, true},
        {"xls", {"UserName=Tester", "PageHeader=&LLeft\\n&RRight"}},
        {"xlsx", {"PageFooter=&CPage &P"}, true},
        {"docx", {"PageSetup.Zoom=80"}, true},
        {"pdf",
         {"PageLayout=eplTwoPageLeft", "ViewerPreferences=evpHideToolBar,evpFitWindow"},
         true},
        {"slk", {}},
        {"dif", {}},
        {"wk1", {}},
        {"dbf", {"DBFMemoType=dmFPT"}, true},
        {"sav", {}, true},
    };
    const QStringList common = {"DataFormats.DecimalSeparator=,",
                                "DataFormats.DateSeparator=.",
                                "DataFormats.BooleanTrue=",
                                "PageSetup.Orientation=emLandscape",
                                "Header=Report\\n\\nEnd",
                                "KeyGenerator=Tester",
                                "AddTitle=false",
                                "RowsPerFile=0"};
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("a")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("b")));
    const QString csv = dir.filePath(QStringLiteral("orders.csv"));
    {
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("ID,NAME,PRICE,DAY\n1,\"Gr\xC3\xBC\xC3\x9F\x65, \"\"x\"\"\",3.5,2024-01-02\n"
                "2,\xCE\xA9,,2024-02-03\n");
    }
    auto run = [&](const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(QVX_CLI), QStringList{"--csv", csv, "-q"} + args);
        const bool done = p.waitForFinished(60000);
        return done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0
                   ? QString()
                   : QString::fromUtf8(p.readAllStandardError());
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.ext);
        const QString name = QStringLiteral("orders.") + QLatin1String(k.ext);
        const QString a = dir.filePath(QStringLiteral("a/") + name);
        const QString spec = dir.filePath(QLatin1String(k.ext) + QStringLiteral(".qvx"));
        QStringList first{"--output", a, "--save-spec", spec};
        for (const QString& s : common + k.sets) first << QStringLiteral("--set") << s;
        ASSERT_EQ(run(first), QString());
        const QByteArray x = ReadFile(a);
        ASSERT_FALSE(x.isEmpty());
        // The same output and specification names, so that the files can
        // be the same to the byte.
        const QString again = dir.filePath(QStringLiteral("b/") + QLatin1String(k.ext) + ".qvx");
        ASSERT_EQ(run({"--output", a, "--spec", spec, "--save-spec", again}), QString());
        const QByteArray y = ReadFile(a);
        const QByteArray s1 = ReadFile(spec), s2 = ReadFile(again);
        ASSERT_FALSE(s1.isEmpty());
        EXPECT_TRUE(s1 == s2) << "the second run saves other settings";
        if (!k.timed) {
            EXPECT_TRUE(x == y) << "the second file differs";
        }
    }
}
