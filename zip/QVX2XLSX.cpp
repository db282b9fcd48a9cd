/*
 * Builds an XLSX package from rows that arrive one at a time, either as a new workbook or as a
 * sheet added to an existing one. The fixed parts are stored first. Each row then grows in
 * strXMLRow and passes through FSheetOut and FSheetWriter into the sheet's archive entry, while
 * its texts collect in a separate shared-string stream and the cell keeps just their index.
 * Counts, styles, drawings and further sheets are known late, so WriteFileEnd stores those parts
 * in a fixed order before the archive is saved. Cleanup drops the state shared by these steps
 * between runs.
 */
#include <QVExport/zip/QVX2XLSX.h>

#include <QVExport/core/QVXUtils.h>
#include <QVExport/platform/Graphics.h>
#include <QVExport/platform/SysUtils.h>
#include <QVExport/writers/sheet/QVXCellText.h>
#include <QVExport/writers/sheet/QVXSheetXml.h>
#include <QVExport/writers/sheet/QVXTemporaryFile.h>

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

namespace QVX {

using namespace SheetXml;

namespace {

// Plain string macros, so that the preprocessor can glue them into the literals around them.
// QVX_RT ends in a slash and takes the relationship kind directly after it, as in QVX_RT
// "worksheet".
#define QVX_XML_DECL "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
#define QVX_NS_MAIN "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
#define QVX_NS_REL "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
#define QVX_NS_PKG_REL "http://schemas.openxmlformats.org/package/2006/relationships"
#define QVX_RT QVX_NS_REL "/"
#define QVX_CT_SML "application/vnd.openxmlformats-officedocument.spreadsheetml."
#define QVX_CT_WORKSHEET QVX_CT_SML "worksheet+xml"

// Relationships of the package root. Ids are local to a relationships part, so rId1 here has
// nothing to do with rId1 in the workbook's relationships.
const char RelsTemplate[] = QVX_XML_DECL
    "<Relationships xmlns=\"" QVX_NS_PKG_REL "\">"
    "<Relationship Id=\"rId3\" Type=\"" QVX_RT "extended-properties\" Target=\"docProps/app.xml\"/>"
    "<Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/"
    "core-properties\" Target=\"docProps/core.xml\"/>"
    "<Relationship Id=\"rId1\" Type=\"" QVX_RT
    "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";

// Declares the parts a new workbook starts with. WriteObjects adds drawings and picture types and
// ListContinuedSheets adds further sheets, both by inserting text in front of the closing Types
// tag.
const char ContentTypesTemplate[] = QVX_XML_DECL
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"bmp\" ContentType=\"image/bmp\"/>"
    "<Override PartName=\"/xl/theme/theme1.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.theme+xml\"/>"
    "<Override PartName=\"/xl/styles.xml\" ContentType=\"" QVX_CT_SML "styles+xml\"/>"
    "<Default Extension=\"rels\" "
    "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/xl/workbook.xml\" ContentType=\"" QVX_CT_SML "sheet.main+xml\"/>"
    "<Override PartName=\"/docProps/app.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
    "<Override PartName=\"/xl/worksheets/sheet2.xml\" ContentType=\"" QVX_CT_WORKSHEET "\"/>"
    "<Override PartName=\"/xl/worksheets/sheet3.xml\" ContentType=\"" QVX_CT_WORKSHEET "\"/>"
    "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"" QVX_CT_WORKSHEET "\"/>"
    "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"" QVX_CT_SML "sharedStrings+xml\"/>"
    "<Override PartName=\"/docProps/core.xml\" "
    "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/></Types>";

// The single %s takes the escaped name of the data sheet through Arg. ListContinuedSheets searches
// this text for the start of the "Sheet2" element and inserts its sheets there, so that spelling
// has to stay. Sheet ids 1 to 3 are used up here; continued sheets start at 4.
const char WorkbookTemplate[] = QVX_XML_DECL
    "<workbook xmlns=\"" QVX_NS_MAIN "\" xmlns:r=\"" QVX_NS_REL "\">"
    "<fileVersion appName=\"xl\" lastEdited=\"4\" lowestEdited=\"4\" rupBuild=\"4505\"/>"
    "<workbookPr defaultThemeVersion=\"124226\"/><bookViews><workbookView "
    "xWindow=\"120\" yWindow=\"45\" windowWidth=\"15135\" windowHeight=\"8130\"/>"
    "</bookViews><sheets><sheet name=\"%s\" sheetId=\"1\" r:id=\"rId1\"/>"
    "<sheet name=\"Sheet2\" sheetId=\"2\" r:id=\"rId2\"/>"
    "<sheet name=\"Sheet3\" sheetId=\"3\" r:id=\"rId3\"/></sheets>"
    "<calcPr calcId=\"124519\"/></workbook>";

// Uses rId1 to rId6, which is why ListContinuedSheets numbers the relationships of continued
// sheets from rId7. Targets are relative to the xl folder.
const char WorkbookRelsTemplate[] = QVX_XML_DECL
    "<Relationships xmlns=\"" QVX_NS_PKG_REL "\">"
    "<Relationship Id=\"rId3\" Type=\"" QVX_RT "worksheet\" Target=\"worksheets/sheet3.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"" QVX_RT "worksheet\" Target=\"worksheets/sheet2.xml\"/>"
    "<Relationship Id=\"rId1\" Type=\"" QVX_RT "worksheet\" Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId6\" Type=\"" QVX_RT "sharedStrings\" Target=\"sharedStrings.xml\"/>"
    "<Relationship Id=\"rId5\" Type=\"" QVX_RT "styles\" Target=\"styles.xml\"/>"
    "<Relationship Id=\"rId4\" Type=\"" QVX_RT
    "theme\" Target=\"theme/theme1.xml\"/></Relationships>";

// An untouched empty sheet of this writer; its size (439 bytes) identifies
// it when a workbook is reopened.
const char EmptySheetTemplate[] =
    QVX_XML_DECL "<worksheet xmlns=\"" QVX_NS_MAIN "\" xmlns:r=\"" QVX_NS_REL "\">"
                 "<dimension ref=\"A1\"/><sheetViews><sheetView workbookViewId=\"0\"/>"
                 "</sheetViews><sheetFormatPr defaultRowHeight=\"15\"/><sheetData/>"
                 "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" "
                 "header=\"0.3\" footer=\"0.3\"/></worksheet>";
// sizeof counts the terminating null, hence the minus one. Any edit that changes the length stops
// the build here: PrepareMerge looks for this exact size, and empty sheets in workbooks already
// written would no longer be found.
static_assert(sizeof(EmptySheetTemplate) - 1 == 439);
constexpr qint64 EmptySheetSize = 439;

// WriteAppProperties finds the sheet count element and the TitlesOfParts element by their literal
// text and replaces them, so both must keep their spelling and occur once.
const char AppTemplate[] = QVX_XML_DECL
    "<Properties "
    "xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
    "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
    "  <Application>Microsoft Excel</Application>  <DocSecurity>0</DocSecurity>"
    "  <ScaleCrop>false</ScaleCrop>  <HeadingPairs><vt:vector size=\"2\" baseType=\"variant\">"
    "<vt:variant><vt:lpstr>Worksheets</vt:lpstr></vt:variant><vt:variant><vt:i4>3</vt:i4>"
    "</vt:variant></vt:vector></HeadingPairs>  <TitlesOfParts><vt:vector size=\"3\" "
    "baseType=\"lpstr\"><vt:lpstr>Sheet1</vt:lpstr><vt:lpstr>Sheet2</vt:lpstr>"
    "<vt:lpstr>Sheet3</vt:lpstr></vt:vector></TitlesOfParts>"
    "  <Company>Morvantel Software</Company>  <LinksUpToDate>false</LinksUpToDate>"
    "  <SharedDoc>false</SharedDoc>  <HyperlinksChanged>false</HyperlinksChanged>"
    "  <AppVersion>12.0000</AppVersion></Properties>";

// The two placeholders are the creation and the modification time; WriteFileBegin fills both with
// the same moment.
const char CoreTemplate[] = QVX_XML_DECL
    "<cp:coreProperties "
    "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
    "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
    "<dc:creator>QVExport suite</dc:creator><cp:lastModifiedBy>QVExport suite</cp:lastModifiedBy>"
    "<dcterms:created xsi:type=\"dcterms:W3CDTF\">%s</dcterms:created>"
    "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">%s</dcterms:modified></cp:coreProperties>";

// Office 2007 default theme; the minor Latin font is the default font.
const char
    ThemeTemplate
        [] =
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
            R"QVX(<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" name="Тема Office"><a:themeElements><a:clrScheme name="Стандартная"><a:dk1><a:sysClr val="windowText" lastClr="000000"/></a:dk1><a:lt1><a:sysClr val="window" lastClr="FFFFFF"/></a:lt1><a:dk2><a:srgbClr val="1F497D"/></a:dk2><a:lt2><a:srgbClr val="EEECE1"/></a:lt2><a:accent1><a:srgbClr val="4F81BD"/></a:accent1><a:accent2><a:srgbClr val="C0504D"/></a:accent2><a:accent3><a:srgbClr val="9BBB59"/></a:accent3><a:accent4><a:srgbClr val="8064A2"/></a:accent4><a:accent5><a:srgbClr val="4BACC6"/></a:accent5><a:accent6><a:srgbClr val="F79646"/></a:accent6><a:hlink><a:srgbClr val="0000FF"/></a:hlink><a:folHlink><a:srgbClr val="800080"/></a:folHlink></a:clrScheme><a:fontScheme name="Стандартная"><a:majorFont><a:latin typeface="Cambria"/><a:ea typeface=""/><a:cs typeface=""/><a:font script="Jpan" typeface="ＭＳ Ｐゴシック"/><a:font script="Hang" typeface="맑은 고딕"/><a:font script="Hans" typeface="宋体"/><a:font script="Hant" typeface="新細明體"/><a:font script="Arab" typeface="Times New Roman"/><a:font script="Hebr" typeface="Times New Roman"/><a:font script="Thai" typeface="Tahoma"/><a:font script="Ethi" typeface="Nyala"/><a:font script="Beng" typeface="Vrinda"/><a:font script="Gujr" typeface="Shruti"/><a:font script="Khmr" typeface="MoolBoran"/><a:font script="Knda" typeface="Tunga"/><a:font script="Guru" typeface="Raavi"/><a:font script="Cans" typeface="Euphemia"/><a:font script="Cher" typeface="Plantagenet Cherokee"/><a:font sc)QVX"
            R"QVX(ript="Yiii" typeface="Microsoft Yi Baiti"/><a:font script="Tibt" typeface="Microsoft Himalaya"/><a:font script="Thaa" typeface="MV Boli"/><a:font script="Deva" typeface="Mangal"/><a:font script="Telu" typeface="Gautami"/><a:font script="Taml" typeface="Latha"/><a:font script="Syrc" typeface="Estrangelo Edessa"/><a:font script="Orya" typeface="Kalinga"/><a:font script="Mlym" typeface="Kartika"/><a:font script="Laoo" typeface="DokChampa"/><a:font script="Sinh" typeface="Iskoola Pota"/><a:font script="Mong" typeface="Mongolian Baiti"/><a:font script="Viet" typeface="Times New Roman"/><a:font script="Uigh" typeface="Microsoft Uighur"/></a:majorFont><a:minorFont><a:latin typeface="%s"/><a:ea typeface=""/><a:cs typeface=""/><a:font script="Jpan" typeface="ＭＳ Ｐゴシック"/><a:font script="Hang" typeface="맑은 고딕"/><a:font script="Hans" typeface="宋体"/><a:font script="Hant" typeface="新細明體"/><a:font script="Arab" typeface="Arial"/><a:font script="Hebr" typeface="Arial"/><a:font script="Thai" typeface="Tahoma"/><a:font script="Ethi" typeface="Nyala"/><a:font script="Beng" typeface="Vrinda"/><a:font script="Gujr" typeface="Shruti"/><a:font script="Khmr" typeface="DaunPenh"/><a:font script="Knda" typeface="Tunga"/><a:font script="Guru" typeface="Raavi"/><a:font script="Cans" typeface="Euphemia"/><a:font script="Cher" typeface="Plantagenet Cherokee"/><a:font script="Yiii" typeface="Microsoft Yi Baiti"/><a:font script="Tibt" typeface="Microsoft Himalaya"/><a:font script="Thaa" typeface="MV Boli"/><)QVX"
            R"QVX(a:font script="Deva" typeface="Mangal"/><a:font script="Telu" typeface="Gautami"/><a:font script="Taml" typeface="Latha"/><a:font script="Syrc" typeface="Estrangelo Edessa"/><a:font script="Orya" typeface="Kalinga"/><a:font script="Mlym" typeface="Kartika"/><a:font script="Laoo" typeface="DokChampa"/><a:font script="Sinh" typeface="Iskoola Pota"/><a:font script="Mong" typeface="Mongolian Baiti"/><a:font script="Viet" typeface="Arial"/><a:font script="Uigh" typeface="Microsoft Uighur"/></a:minorFont></a:fontScheme><a:fmtScheme name="Стандартная"><a:fillStyleLst><a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:gradFill rotWithShape="1"><a:gsLst><a:gs pos="0"><a:schemeClr val="phClr"><a:tint val="50000"/><a:satMod val="300000"/></a:schemeClr></a:gs><a:gs pos="35000"><a:schemeClr val="phClr"><a:tint val="37000"/><a:satMod val="300000"/></a:schemeClr></a:gs><a:gs pos="100000"><a:schemeClr val="phClr"><a:tint val="15000"/><a:satMod val="350000"/></a:schemeClr></a:gs></a:gsLst><a:lin ang="16200000" scaled="1"/></a:gradFill><a:gradFill rotWithShape="1"><a:gsLst><a:gs pos="0"><a:schemeClr val="phClr"><a:shade val="51000"/><a:satMod val="130000"/></a:schemeClr></a:gs><a:gs pos="80000"><a:schemeClr val="phClr"><a:shade val="93000"/><a:satMod val="130000"/></a:schemeClr></a:gs><a:gs pos="100000"><a:schemeClr val="phClr"><a:shade val="94000"/><a:satMod val="135000"/></a:schemeClr></a:gs></a:gsLst><a:lin ang="16200000" scaled="0"/></a:gradFill></a:fillStyleLst><a:lnStyleLst><a:ln w=)QVX"
            R"QVX("9525" cap="flat" cmpd="sng" algn="ctr"><a:solidFill><a:schemeClr val="phClr"><a:shade val="95000"/><a:satMod val="105000"/></a:schemeClr></a:solidFill><a:prstDash val="solid"/></a:ln><a:ln w="25400" cap="flat" cmpd="sng" algn="ctr"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:prstDash val="solid"/></a:ln><a:ln w="38100" cap="flat" cmpd="sng" algn="ctr"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:prstDash val="solid"/></a:ln></a:lnStyleLst><a:effectStyleLst><a:effectStyle><a:effectLst><a:outerShdw blurRad="40000" dist="20000" dir="5400000" rotWithShape="0"><a:srgbClr val="000000"><a:alpha val="38000"/></a:srgbClr></a:outerShdw></a:effectLst></a:effectStyle><a:effectStyle><a:effectLst><a:outerShdw blurRad="40000" dist="23000" dir="5400000" rotWithShape="0"><a:srgbClr val="000000"><a:alpha val="35000"/></a:srgbClr></a:outerShdw></a:effectLst></a:effectStyle><a:effectStyle><a:effectLst><a:outerShdw blurRad="40000" dist="23000" dir="5400000" rotWithShape="0"><a:srgbClr val="000000"><a:alpha val="35000"/></a:srgbClr></a:outerShdw></a:effectLst><a:scene3d><a:camera prst="orthographicFront"><a:rot lat="0" lon="0" rev="0"/></a:camera><a:lightRig rig="threePt" dir="t"><a:rot lat="0" lon="0" rev="1200000"/></a:lightRig></a:scene3d><a:sp3d><a:bevelT w="63500" h="25400"/></a:sp3d></a:effectStyle></a:effectStyleLst><a:bgFillStyleLst><a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:gradFill rotWithShape="1"><a:gsLst><a:gs pos="0"><a:schemeClr val="phClr"><a:ti)QVX"
            R"QVX(nt val="40000"/><a:satMod val="350000"/></a:schemeClr></a:gs><a:gs pos="40000"><a:schemeClr val="phClr"><a:tint val="45000"/><a:shade val="99000"/><a:satMod val="350000"/></a:schemeClr></a:gs><a:gs pos="100000"><a:schemeClr val="phClr"><a:shade val="20000"/><a:satMod val="255000"/></a:schemeClr></a:gs></a:gsLst><a:path path="circle"><a:fillToRect l="50000" t="-80000" r="50000" b="180000"/></a:path></a:gradFill><a:gradFill rotWithShape="1"><a:gsLst><a:gs pos="0"><a:schemeClr val="phClr"><a:tint val="80000"/><a:satMod val="300000"/></a:schemeClr></a:gs><a:gs pos="100000"><a:schemeClr val="phClr"><a:shade val="30000"/><a:satMod val="200000"/></a:schemeClr></a:gs></a:gsLst><a:path path="circle"><a:fillToRect l="50000" t="50000" r="50000" b="50000"/></a:path></a:gradFill></a:bgFillStyleLst></a:fmtScheme></a:themeElements><a:objectDefaults/><a:extraClrSchemeLst/></a:theme>)QVX";

// Placeholders of the sheet and shared-string heads and their padded sizes.
constexpr int DimensionSize = 20;
// Room for the column widths in the sheet head. WriteColWidth stops adding elements before this is
// exceeded, which keeps the head at one fixed length and lets EndSheet replace it after the rows
// are written.
constexpr int ColWidthsSize = 56320;
// Holds a count together with its two quotes. It is used for the blanks InternalFileCreate leaves
// and for the numbers WriteSST later puts over them.
constexpr int SSTCountSize = 20;

// Ends right after "ref=" without a quote: strDimension brings its own quotes, and the blanks that
// pad it fall before the "/>" that opens the next piece, where XML allows them.
const char SheetHead1[] = QVX_XML_DECL "<worksheet xmlns=\"" QVX_NS_MAIN "\" xmlns:r=\"" QVX_NS_REL
                                       "\">  <dimension ref=";
// SheetHead removes the tabSelected attribute, with its trailing blank, from this text for sheets
// after the first, so that one tab is selected when the workbook opens.
const char SheetHead2[] =
    "/>  <sheetViews>    <sheetView tabSelected=\"1\" workbookViewId=\"0\">      <selection "
    "activeCell=\"A1\" sqref=\"A1\"/>    </sheetView>  </sheetViews>  <sheetFormatPr "
    "defaultRowHeight=\"15\"/>";
const char SheetHead3[] = "  <sheetData>\r\n";
// The quoted count follows at once. WriteSST computes its write position from the size of this
// literal, so anything placed between the head and the count would shift the number into the wrong
// place.
const char SSTHead[] = QVX_XML_DECL "<sst xmlns=\"" QVX_NS_MAIN "\" count=";

// Fills up with blanks and does not cut: a value longer than size comes back whole and makes the
// result longer. "A1:Z256" with its quotes is 9 bytes and gets 11 blanks for a size of 20.
QByteArray Padded(const QByteArray& v, int size) {
    QByteArray r = v;
    if (r.size() < size) r.append(QByteArray(size - r.size(), ' '));
    return r;
}

// The text escaped and converted to bytes. Callers place the result inside double-quoted
// attributes, such as sheet and font names, as well as between tags.
QByteArray Esc(QStringView s) {
    QByteArray b;
    AppendText(b, s, true);
    return b;
}

// Fills the %s marks in one pass from left to right. Inserted values are not scanned again, so a
// sheet name that contains "%s" stays as typed. A mark left over when the values run out is copied
// literally, and so is any other percent sign; this is not printf.
QByteArray Arg(const char* Template, std::initializer_list<QByteArray> Values) {
    QByteArray r;
    const char* p = Template;
    auto v = Values.begin();
    while (*p) {
        if (p[0] == '%' && p[1] == 's' && v != Values.end()) {
            r += *v++;
            p += 2;
        } else {
            r += *p++;
        }
    }
    return r;
}

// Column letters of a 1-based column, bijective base 26.
int ColumnLetters(int Col, char* Buf) {
    // Digits come out lowest first and are reversed into Buf. Column 28 gives 27 % 26 = 1, "B",
    // then 27 / 26 = 1, which gives "A": the result is "AB". The minus one makes 26 come out as
    // "Z" instead of carrying. Zero or a negative column gives no letters. Buf gets no terminating
    // null, so callers must use the returned length; seven letters cover the whole int range.
    char tmp[8];
    int n = 0;
    while (Col > 0 && n < 8) {
        tmp[n++] = char('A' + (Col - 1) % 26);
        Col = (Col - 1) / 26;
    }
    for (int i = 0; i < n; ++i) Buf[i] = tmp[n - 1 - i];
    return n;
}

// Number of occurrences of an element start tag <Name> or <Name ...>.
int CountElements(const QByteArray& Xml, const QByteArray& Name) {
    // The character after the name decides: looking for "si", "<si>" and "<si/>" count while
    // "<size>" does not. A tag cut off at the end of the bytes is not counted.
    int n = 0;
    const QByteArray open = '<' + Name;
    for (qsizetype p = Xml.indexOf(open); p >= 0; p = Xml.indexOf(open, p + 1)) {
        const qsizetype e = p + open.size();
        if (e < Xml.size() && (Xml[e] == '>' || Xml[e] == ' ' || Xml[e] == '/' || Xml[e] == '\t' ||
                               Xml[e] == '\r' || Xml[e] == '\n'))
            ++n;
    }
    return n;
}

// The ampersand has to come last. "&amp;lt;" stands for the text "&lt;"; were "&amp;" replaced
// first, the next step would turn it into "<". Numeric character references are left as they are.
QString XmlUnescape(QString s) {
    s.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    s.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    s.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    s.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    s.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return s;
}

// Sheet names of a workbook part.
QStringList SheetNames(const QString& Workbook) {
    QStringList r;
    // The whitespace required after "sheet" keeps the enclosing "sheets" element out. Names come
    // back unescaped and in workbook order, ready to be compared with names that were not escaped
    // yet.
    static const QRegularExpression re(QStringLiteral("<sheet\\s[^>]*name=\"([^\"]*)\""));
    for (auto it = re.globalMatch(Workbook); it.hasNext();) r << XmlUnescape(it.next().captured(1));
    return r;
}

// A name spreadsheet programs accept: at most 31 characters, none of
// : \ / ? * [ ], not empty.
QString ValidSheetName(QString s) {
    // Each refused character becomes an underscore, so the length stays the same until the cut to
    // 31. An apostrophe is refused at the start or the end only: "'a/b'" becomes "_a_b_".
    for (QChar& c : s)
        if (c == u':' || c == u'\\' || c == u'/' || c == u'?' || c == u'*' || c == u'[' ||
            c == u']' || c.unicode() < 0x20)
            c = u'_';
    if (s.startsWith(u'\'')) s[0] = u'_';
    if (s.endsWith(u'\'')) s[s.size() - 1] = u'_';
    s.truncate(31);
    return s.isEmpty() ? QStringLiteral("Sheet1") : s;
}

// Name not among Taken (compared ignoring case): "name", "name (2)", ...
QString UniqueSheetName(const QString& Name, const QStringList& Taken) {
    // The suffix is put on the original name at each try, not on the previous attempt, and the
    // name is shortened to make room. For " (2)" 27 characters of the name remain, so the result
    // keeps within 31.
    QString n = Name;
    for (int k = 2; Taken.contains(n, Qt::CaseInsensitive); ++k) {
        const QString suffix = QStringLiteral(" (%1)").arg(k);
        n = Name.left(31 - suffix.size()) + suffix;
    }
    return n;
}

// Reads the pixel size from a bitmap's header; 26 bytes are enough for the fields used. When the
// bytes are too short or do not start with "BM", W and H keep the values they came with, and
// WriteObjects relies on this for its 100 by 100 default.
bool BitmapSize(const QByteArray& b, int& W, int& H) {
    if (b.size() < 26 || !b.startsWith("BM")) return false;
    auto i32 = [&](int o) {
        return qint32(quint32(uchar(b[o])) | quint32(uchar(b[o + 1])) << 8 |
                      quint32(uchar(b[o + 2])) << 16 | quint32(uchar(b[o + 3])) << 24);
    };
    // The header size at offset 14 tells the layout: 12 is the old core header with 16-bit
    // dimensions, the others hold 32-bit ones. Height is negative in a bitmap stored top row
    // first, hence the absolute value.
    if (i32(14) == 12) {
        W = int(uchar(b[18]) | uchar(b[19]) << 8);
        H = int(uchar(b[20]) | uchar(b[21]) << 8);
    } else {
        W = i32(18);
        H = std::abs(i32(22));
    }
    return W > 0 && H > 0;
}

} // namespace

// ---- component ----------------------------------------------------------------

TQVExportToXLSX::TQVExportToXLSX(QObject* AOwner) : TQVExportToXMLSheet(AOwner) {
    // WriteSST writes shared strings for the Excel 12 versions only, so Version has to be set for
    // the text cells to have something to refer to.
    SetTableType(teExcel2007);
    Version = exvExcel12;
}

TQVExportToXLSX::~TQVExportToXLSX() = default;

// Inserts before the first occurrence of Marker and returns Source unchanged when there is none,
// so a caller can't tell a missing marker from the result alone unless it compares.
QString TQVExportToXLSX::InsertInString(const QString& Source, const QString& Marker,
                                        const QString& Insertion) {
    const qsizetype p = Source.indexOf(Marker);
    if (p < 0) return Source;
    QString r = Source;
    r.insert(p, Insertion);
    return r;
}

namespace {

// The relationships namespace a sheet element of the workbook part needs:
// workbooks of other programs may bind it to another prefix.
QString SheetNamespace(const QString& Workbook) {
    // Looks for the root tag with or without a prefix of its own. If no root is found,
    // capturedStart is -1, the tag text stays empty and the namespace is declared on the element.
    static const QRegularExpression workbook(
        QStringLiteral("<([A-Za-z_][\\w.-]*:)?workbook[\\s>]"));
    const qsizetype root = workbook.match(Workbook).capturedStart();
    const QString rootTag =
        root < 0 ? QString() : Workbook.mid(root, Workbook.indexOf(u'>', root) - root);
    // The declaration starts with a blank so that it can follow the element name directly.
    // Repeating a declaration on the new element is valid XML even where an outer element binds
    // the same prefix.
    return rootTag.contains(QStringLiteral("xmlns:r=\"" QVX_NS_REL "\""))
               ? QString()
               : QStringLiteral(" xmlns:r=\"" QVX_NS_REL "\"");
}

// Position before the closing tag of the list element Name (with any
// namespace prefix); an empty element "<Name/>" is opened up first. -1 when
// the part has no such element. Prefix receives the element's prefix.
qsizetype ListEnd(QString& Part, const QString& Name, QString* Prefix = nullptr) {
    // Part is changed when the element is empty: "<x:sheets/>" becomes "<x:sheets></x:sheets>",
    // and Prefix receives "x:" with its colon, ready to be put before a new element's name. The
    // position holds until the next change of the text, so callers ask again before each
    // insertion.
    const QRegularExpression close(QStringLiteral("</([A-Za-z_][\\w.-]*:)?%1\\s*>").arg(Name));
    auto m = close.match(Part);
    if (!m.hasMatch()) {
        const QRegularExpression empty(
            QStringLiteral("<([A-Za-z_][\\w.-]*:)?%1(\\s[^<>]*)?/>").arg(Name));
        const auto e = empty.match(Part);
        if (!e.hasMatch()) return -1;
        const QString p = e.captured(1);
        Part.replace(e.capturedStart(), e.capturedLength(),
                     u'<' + p + Name + e.captured(2) + QStringLiteral("></") + p + Name + u'>');
        // Matched again because the replacement above moved the text and the first search had
        // found no closing tag.
        m = close.match(Part);
        if (!m.hasMatch()) return -1;
    }
    if (Prefix) *Prefix = m.captured(1);
    return m.capturedStart();
}

} // namespace

// Row and column are both counted from 1 and the row comes first: (5, 28) gives "AB5".
QString TQVExportToXLSX::GetSpreadSheetRange(int Row, int Col) {
    char b[8];
    const int n = ColumnLetters(Col, b);
    return QString::fromLatin1(b, n) + QString::number(Row);
}

// The alpha byte comes first in the colours of a style sheet; "FF" makes them opaque.
QString TQVExportToXLSX::GetXLSXColor(TColor Color) {
    return QStringLiteral("FF") + SheetXml::XmlColor(Color);
}

void TQVExportToXLSX::AddFileToArchive(const QString& Name, quint32 Attribute,
                                       const QByteArray& Content) {
    // Content is ignored for a directory entry, which is why callers pass an empty value for it.
    // For files the attribute handed to the archive is 0 whatever Attribute holds.
    if (Attribute == ZipDirectoryAttribute) {
        fsXLSX->AddFile(Name, ZipDirectoryAttribute);
        return;
    }
    const int i = fsXLSX->AddFile(Name, 0);
    fsXLSX->SetUncompressed(i, Content);
}

void TQVExportToXLSX::AddFileStreamToArchive(const QString& Name, QIODevice* Stream) {
    const int i = fsXLSX->AddFile(Name, 0);
    fsXLSX->WriteUncompressedStreamToFile(i, Stream);
}

void TQVExportToXLSX::InternalBeforeProcess() {
    // Checked before the base class starts, so a wrong value ends the run before anything is
    // prepared. 0 passes and is resolved in DeflateThreads.
    if (CompressionThreads < 0 || CompressionThreads > MaxCompressionThreads)
        throw EQVXInvalidPropertyException(
            QStringLiteral("CompressionThreads is %1: it takes 1 to %2 (0: one per core).")
                .arg(CompressionThreads)
                .arg(MaxCompressionThreads));
    TQVExportToXMLSheet::InternalBeforeProcess();
    // A stand-by range, used until WriteDimensions knows the size. The quotes belong to the value,
    // because SheetHead1 ends without one.
    strDimension = QStringLiteral("\"A1:Z256\"");
    strColWidths.clear();
}

void TQVExportToXLSX::InternalAfterProcess() {
    Cleanup();
    TQVExportToXMLSheet::InternalAfterProcess();
}

// Releases from the outside in: FSheetOut holds a pointer to FSheetWriter, and the writer was
// opened on the archive, so each goes before what it depends on. It may run several times in a
// row; it is called before a file is created, when it is closed and after the run.
void TQVExportToXLSX::Cleanup() {
    FSheetOut.reset();
    FSheetWriter.reset();
    strmSST.reset();
    fsXLSX.reset();
    FSstBuf.clear();
    strXMLRow.clear();
    FSheetStarted = false;
    // -1 marks that no archive entry is reserved yet; WriteFileBegin assigns both indexes.
    FSheetIndex = FSstIndex = -1;
    FContinuedFiles.clear();
    FSheetPictures.clear();
    FPicturesFrom = 0;
    FMergeWorkbook.clear();
    FMergeRels.clear();
}

int TQVExportToXLSX::DeflateThreads() const {
    // A small source is one deflate stream; a large one is deflated in
    // blocks, the same bytes on any number of cores.
    if (!FLargeSource) return 0;
    if (CompressionThreads > 0) return std::min(CompressionThreads, MaxCompressionThreads);
    // hardware_concurrency may return 0 when the number of cores is unknown, so the lower bound
    // makes it one thread. Even then the result is not 0, which is kept for the single stream of a
    // small source.
    return std::clamp(int(std::thread::hardware_concurrency()), 1, MaxCompressionThreads);
}

void TQVExportToXLSX::InternalFileCreate(const QString& AFileName) {
    TQVExportToXMLSheet::InternalFileCreate(AFileName);
    // Clears what an earlier file may have left before the new archive is made; the settings below
    // then start from a known state.
    Cleanup();
    fsXLSX = std::make_unique<TZipArchive>();
    fsXLSX->CompressionLevel = CompressionLevel;
    FMergeTarget.clear();
    if (IsMergedFile() && OutputStream) {
        // The output is a copy of the old workbook beside it: the workbook is
        // read whole from it, and the new one replaces the copy's bytes.
        FlushOutput();
        OutputStream->seek(0);
        fsXLSX->LoadFromStream(OutputStream);
        // A workbook whose directory is gone or that lacks its workbook part
        // cannot take a sheet: the run fails and the file stays.
        if (fsXLSX->Count() == 0 ||
            fsXLSX->GetIndexByFileName(QStringLiteral("xl/workbook.xml")) < 0 ||
            fsXLSX->GetIndexByFileName(QStringLiteral("[Content_Types].xml")) < 0)
            throw EQVXMergeError(
                QStringLiteral("Cannot append to \"%1\": it is not a complete XLSX workbook "
                               "(damaged or of another kind); the file is left as it was.")
                    .arg(QDir::toNativeSeparators(CurrentFileName())));
        // Each part except a directory entry is unpacked and set again as plain content while the
        // old bytes are still in the stream; the resize that follows removes them. PrepareMerge
        // and WriteFileBegin then work on these entries.
        for (int i = 0; i < fsXLSX->Count(); ++i) {
            TLocalFile* f = fsXLSX->Files.Items(i);
            if (f->CentralExternalFileAttributes & ZipDirectoryAttribute) continue;
            fsXLSX->SetUncompressed(i, fsXLSX->GetUncompressed(i));
        }
        // The cast gives null for a stream that is not a file device, such as a memory buffer;
        // then just the seek has to succeed.
        auto* dev = qobject_cast<QFileDevice*>(OutputStream);
        if (!OutputStream->seek(0) || (dev && !dev->resize(0)))
            throw EWriteError(
                QStringLiteral("Cannot write file \"%1\". %2")
                    .arg(QDir::toNativeSeparators(CurrentFileName()), OutputStream->errorString()));
    }
    // One decision steers three things: where the shared strings collect, how many threads
    // deflate, and the mode in which entry writers are opened. Exactly 10000 records still count
    // as small and keep their strings in memory; from 10001 on they go to a temporary file.
    FLargeSource = FRecordCount > 10000;
    if (FLargeSource)
        strmSST = std::make_unique<TTemporaryFileStream>();
    else {
        auto b = std::make_unique<QBuffer>();
        b->open(QIODevice::ReadWrite);
        strmSST = std::move(b);
    }
    // The number of strings is unknown until the last cell, so both counts are blanks for now.
    // WriteSST computes their positions from this same layout; a change here has to be repeated
    // there.
    QByteArray h = SSTHead;
    h += QByteArray(SSTCountSize, ' ');
    h += " uniqueCount=";
    h += QByteArray(SSTCountSize, ' ');
    h += ">\r\n";
    strmSST->write(h);
    countSST = 0;
}

void TQVExportToXLSX::PrepareMerge() {
    // Finds a place for the new sheet in the loaded workbook: a part name, a relationship id and a
    // free sheet name. It edits the workbook, its relationships and the content types as text and
    // copies the old shared strings in front of the new ones. FSheetName must be set and the head
    // of strmSST written before this runs, since the name is adjusted here and the strings are
    // appended right after that head.
    QString wb = fsXLSX->DecompressFileName(QStringLiteral("xl/workbook.xml"));
    QString rels = fsXLSX->DecompressFileName(QStringLiteral("xl/_rels/workbook.xml.rels"));
    // Parts are UTF-8; DecompressFileName gives one character per byte.
    wb = QString::fromUtf8(wb.toLatin1());
    rels = QString::fromUtf8(rels.toLatin1());
    // A part that comes back empty is replaced by the template of a new workbook, so that the
    // insertions below have a list to go into.
    if (wb.isEmpty()) wb = QString::fromUtf8(Arg(WorkbookTemplate, {"Sheet1"}));
    if (rels.isEmpty()) rels = QString::fromUtf8(WorkbookRelsTemplate);
    QString ct = QString::fromUtf8(
        fsXLSX->DecompressFileName(QStringLiteral("[Content_Types].xml")).toLatin1());
    if (ct.isEmpty()) ct = QString::fromUtf8(ContentTypesTemplate);
    // A part that cannot take the new entries fails the run (the old file
    // stays) instead of hiding the new sheet from every reader.
    QString sheetsPrefix, relsPrefix, typesPrefix;
    // The three positions serve as a check only. Later insertions move the text, so each asks
    // ListEnd again; these first calls also open up empty lists and collect the prefixes that the
    // new elements have to carry.
    const qsizetype sheetsEnd = ListEnd(wb, QStringLiteral("sheets"), &sheetsPrefix);
    const qsizetype relsEnd = ListEnd(rels, QStringLiteral("Relationships"), &relsPrefix);
    const qsizetype typesEnd = ListEnd(ct, QStringLiteral("Types"), &typesPrefix);
    if (sheetsEnd < 0 || relsEnd < 0 || typesEnd < 0)
        throw EQVXExcelException(
            QStringLiteral("Cannot add a sheet to %1: its part %2 is not a workbook part")
                .arg(QDir::toNativeSeparators(CurrentFileName()),
                     sheetsEnd < 0 ? QStringLiteral("xl/workbook.xml")
                     : relsEnd < 0 ? QStringLiteral("xl/_rels/workbook.xml.rels")
                                   : QStringLiteral("[Content_Types].xml")));
    FSheetFileNameInXLSX = QStringLiteral("sheet2.xml");
    int slot = 0;
    bool reuse = false;
    // Takes the first part name that is free, or the first untouched empty sheet, whichever comes
    // earlier. In a workbook of this writer with data in sheet1.xml, sheet2.xml is found by its
    // 439 bytes and reused, so the new data fills the second tab instead of adding a fourth.
    for (int i = 1; i <= 99; ++i) {
        const int k =
            fsXLSX->GetIndexByFileName(QStringLiteral("xl/worksheets/sheet%1.xml").arg(i));
        if (k < 0) {
            slot = i;
            break;
        }
        if (fsXLSX->GetFileSize(k, true) == EmptySheetSize) {
            slot = i;
            reuse = true;
            break;
        }
    }
    if (slot) FSheetFileNameInXLSX = QStringLiteral("sheet%1.xml").arg(slot);
    int rid = 2;
    // Any attribute order; an id is taken whole ("rId2" is not "rId25").
    while (rid < 99 && rels.contains(QStringLiteral("Id=\"rId%1\"").arg(rid))) ++rid;

    QStringList names = SheetNames(wb);
    bool renamed = false;
    // A reused sheet already has its element and relationship; just its name changes. The element
    // is recognised by the default name that goes with its part, "Sheet2" for sheet2.xml, ignoring
    // case.
    if (reuse) {
        static const QRegularExpression re(QStringLiteral("<sheet\\s[^>]*name=\"([^\"]*)\""));
        for (auto it = re.globalMatch(wb); it.hasNext();) {
            const auto m = it.next();
            if (XmlUnescape(m.captured(1))
                    .compare(QStringLiteral("sheet%1").arg(slot), Qt::CaseInsensitive) != 0)
                continue;
            // The sheet's own old name must not count as taken, or a sheet to be called "Sheet2"
            // that goes into that very place would become "Sheet2 (2)".
            names.removeAt(names.indexOf(XmlUnescape(m.captured(1))));
            FSheetName = UniqueSheetName(FSheetName, names);
            // Replaces the attribute's value alone. The match offsets belong to the text before
            // this change, so the loop must end here.
            wb.replace(m.capturedStart(1), m.capturedLength(1), QString::fromUtf8(Esc(FSheetName)));
            renamed = true;
            break;
        }
    }
    if (!reuse || !renamed) FSheetName = UniqueSheetName(FSheetName, names);
    // A new part needs an element in the workbook and a relationship that leads to it. The sheet
    // id is one more than the highest in use, even if there are gaps: with 1, 2 and 5 it becomes
    // 6.
    if (!reuse) {
        // The next sheet id after every id in use.
        int sheetId = slot;
        static const QRegularExpression ids(QStringLiteral("sheetId=\"(\\d+)\""));
        for (auto it = ids.globalMatch(wb); it.hasNext();)
            sheetId = std::max(sheetId, it.next().captured(1).toInt() + 1);
        const QString ns = SheetNamespace(wb);
        // The last arg call fills the two numbers still open, %4 with the namespace declaration
        // and %5 with the prefix; both may be empty. The element goes to the end of the list, so
        // the new sheet becomes the last tab.
        wb.insert(ListEnd(wb, QStringLiteral("sheets")),
                  QStringLiteral("<%5sheet%4 name=\"%1\" sheetId=\"%2\" r:id=\"rId%3\"/>")
                      .arg(QString::fromUtf8(Esc(FSheetName)))
                      .arg(sheetId)
                      .arg(rid)
                      .arg(ns, sheetsPrefix));
        // The relationship carries the same rId as the element above; this pair is what connects
        // the tab with its part.
        rels.insert(ListEnd(rels, QStringLiteral("Relationships")),
                    QStringLiteral("<%3Relationship Id=\"rId%1\" Type=\"" QVX_RT
                                   "worksheet\" Target=\"worksheets/%2\"/>")
                        .arg(rid)
                        .arg(FSheetFileNameInXLSX, relsPrefix));
    }
    // A workbook without shared strings has no relationship for them. The search for an id starts
    // after rid because rid may just have been given to the new sheet.
    if (!rels.contains(QStringLiteral(QVX_RT "sharedStrings\""))) {
        int s = rid + 1;
        while (rels.contains(QStringLiteral("Id=\"rId%1\"").arg(s))) ++s;
        rels.insert(ListEnd(rels, QStringLiteral("Relationships")),
                    QStringLiteral("<%2Relationship Id=\"rId%1\" Type=\"" QVX_RT
                                   "sharedStrings\" Target=\"sharedStrings.xml\"/>")
                        .arg(s)
                        .arg(relsPrefix));
    }

    // Existing shared strings stay in front; new indexes continue after
    // them (counted by their elements, not by lines).
    const QString sstText = fsXLSX->DecompressFileName(QStringLiteral("xl/sharedStrings.xml"));
    // toLatin1 gives back the part's own bytes, so the old strings are copied as they are, without
    // being parsed or escaped again.
    if (!sstText.isEmpty()) {
        const QByteArray sst = sstText.toLatin1();
        qsizetype from = -1;
        for (qsizetype p = sst.indexOf("<si"); p >= 0; p = sst.indexOf("<si", p + 1))
            if (p + 3 < sst.size() && (sst[p + 3] == '>' || sst[p + 3] == ' ')) {
                from = p;
                break;
            }
        const qsizetype to = sst.lastIndexOf("</sst>");
        // Takes the elements between the first "si" and the closing tag and leaves the old head
        // behind. If the old table holds 40 strings, countSST becomes 40 and the first new text
        // gets index 40; the old sheets keep pointing to the right texts because their strings
        // stay in front. An empty table copies nothing and numbering starts at 0.
        if (from >= 0 && to > from) {
            const QByteArray body = sst.mid(from, to - from);
            countSST = CountElements(body, "si");
            strmSST->write(body);
            strmSST->write("\r\n");
        }
    }

    const QString part = QStringLiteral("/xl/worksheets/") + FSheetFileNameInXLSX;
    // The part name is searched with its quotes, so that a longer name containing it does not
    // count. A reused sheet is already declared and must not be declared twice.
    if (!ct.contains(QStringLiteral("\"") + part + u'"'))
        ct.insert(
            ListEnd(ct, QStringLiteral("Types")),
            QStringLiteral("<%2Override PartName=\"%1\" ContentType=\"" QVX_CT_WORKSHEET "\"/>")
                .arg(part, typesPrefix));
    if (!ct.contains(QStringLiteral("\"/xl/sharedStrings.xml\"")))
        ct.insert(ListEnd(ct, QStringLiteral("Types")),
                  QStringLiteral("<%1Override PartName=\"/xl/sharedStrings.xml\" "
                                 "ContentType=\"" QVX_CT_SML "sharedStrings+xml\"/>")
                      .arg(typesPrefix));
    AddFileToArchive(QStringLiteral("xl/workbook.xml"), 0, wb.toUtf8());
    AddFileToArchive(QStringLiteral("xl/_rels/workbook.xml.rels"), 0, rels.toUtf8());
    // Kept as text because ListContinuedSheets has to add further sheets to them if the rows do
    // not fit into one; the prefixes are kept for the same purpose.
    FMergeWorkbook = wb;
    FMergeRels = rels;
    FSheetsPrefix = sheetsPrefix;
    FRelsPrefix = relsPrefix;
    FTypesPrefix = typesPrefix;
    FSheetNs = SheetNamespace(wb);
    FContentTypes = ct.toUtf8();
    AddFileToArchive(QStringLiteral("[Content_Types].xml"), 0, FContentTypes);
}

void TQVExportToXLSX::WriteFileBegin() {
    TQVExportToXMLSheet::WriteFileBegin();
    // One time for both entries of the core properties, so that a new workbook shows the same
    // creation and modification time.
    const QByteArray now = GetXMLDateTime(QDateTime::currentDateTime()).toLatin1();
    // The default font's name goes into the theme as the minor Latin font, so the font applied by
    // ApplyDefaultFont is also what the theme offers.
    TFont df;
    ApplyDefaultFont(df, false);
    AddFileToArchive(QStringLiteral("_rels"), ZipDirectoryAttribute, {});
    AddFileToArchive(QStringLiteral("_rels/.rels"), 0, RelsTemplate);
    AddFileToArchive(QStringLiteral("docProps"), ZipDirectoryAttribute, {});
    AddFileToArchive(QStringLiteral("docProps/app.xml"), 0, AppTemplate);
    AddFileToArchive(QStringLiteral("docProps/core.xml"), 0, Arg(CoreTemplate, {now, now}));
    AddFileToArchive(QStringLiteral("xl"), ZipDirectoryAttribute, {});
    AddFileToArchive(QStringLiteral("xl/_rels"), ZipDirectoryAttribute, {});
    AddFileToArchive(QStringLiteral("xl/theme"), ZipDirectoryAttribute, {});
    AddFileToArchive(QStringLiteral("xl/theme/theme1.xml"), 0, Arg(ThemeTemplate, {Esc(df.Name)}));
    AddFileToArchive(QStringLiteral("xl/worksheets"), ZipDirectoryAttribute, {});
    // The name has to be valid before either branch makes it unique, since both compare it with
    // names already in the workbook and PrepareMerge writes it there.
    FSheetName = ValidSheetName(KeyGenerator);
    if (IsMergedFile()) {
        PrepareMerge();
    } else {
        FSheetFileNameInXLSX = QStringLiteral("sheet1.xml");
        // The empty sheets are named "Sheet2" and "Sheet3": the data sheet
        // takes another name.
        FSheetName =
            UniqueSheetName(FSheetName, {QStringLiteral("Sheet2"), QStringLiteral("Sheet3")});
        AddFileToArchive(QStringLiteral("xl/worksheets/sheet2.xml"), 0, EmptySheetTemplate);
        AddFileToArchive(QStringLiteral("xl/worksheets/sheet3.xml"), 0, EmptySheetTemplate);
        AddFileToArchive(QStringLiteral("xl/workbook.xml"), 0,
                         Arg(WorkbookTemplate, {Esc(FSheetName)}));
        AddFileToArchive(QStringLiteral("xl/_rels/workbook.xml.rels"), 0, WorkbookRelsTemplate);
        FContentTypes = ContentTypesTemplate;
        AddFileToArchive(QStringLiteral("[Content_Types].xml"), 0, FContentTypes);
    }
    // The data sheet and the shared strings keep their places after the
    // fixed parts; their content is set when they are complete.
    FSheetPart = FSheetFileNameInXLSX;
    // AddFile returns the index of the entry, and both are needed later: StartSheet opens a writer
    // on the first and WriteSST on the second.
    FSheetIndex = fsXLSX->AddFile(QStringLiteral("xl/worksheets/") + FSheetFileNameInXLSX, 0);
    FSstIndex = fsXLSX->AddFile(QStringLiteral("xl/sharedStrings.xml"), 0);
}

void TQVExportToXLSX::WriteDimensions(int intRowCount, int intColCount) {
    TQVExportToXMLSheet::WriteDimensions(intRowCount, intColCount);
    // The full row count is kept apart from the limited one below: StartNextSheet needs it to work
    // out how many rows are still to come.
    FDimRows = intRowCount;
    FDimCols = intColCount;
    // Rows beyond a full sheet go to the next ones.
    if (ContinueOnNewSheet) intRowCount = std::min(intRowCount, SheetRowLimit());
    strDimension = QString::fromLatin1(SheetDimension(intRowCount));
}

// The value carries its quotes. With 11 rows and FDimCols 5 it is "A1:D11" without detail levels
// and "A1:F12" with them. Without detail levels at least one row and one column are declared, so
// an empty table still gives a valid range.
QByteArray TQVExportToXLSX::SheetDimension(int Rows) const {
    // The cells the sheet holds: rows, and the columns before the one past
    // the last. Detail levels shift their columns right, so sheets with them
    // keep the wider range, which readers take as an upper bound.
    if (DetailSources.Count() == 0)
        return (QStringLiteral("\"A1:") +
                GetSpreadSheetRange(std::max(Rows, 1), std::max(FDimCols - 1, 1)) + u'"')
            .toLatin1();
    return (QStringLiteral("\"A1:") + GetSpreadSheetRange(Rows + 1, FDimCols + 1) + u'"')
        .toLatin1();
}

void TQVExportToXLSX::WriteColWidth(int intCurColumn, int intColWidth) {
    TQVExportToXMLSheet::WriteColWidth(intCurColumn, intColWidth);
    // 10 and values below 1 are written as 12. Columns arrive counted from 0 and are stored from
    // 1, so column 0 with width 10 becomes min 1, max 1, width 12.
    if (intColWidth == 10 || intColWidth < 1) intColWidth = 12;
    // 13 is the length of the enclosing cols tags and 71 the room kept for one more element: 45
    // fixed characters and up to 26 digits. Columns beyond the limit get no element and so show
    // the default width; the rest of the head stays in place.
    if (strColWidths.size() + 71 + 13 < ColWidthsSize)
        strColWidths +=
            QStringLiteral("<col min=\"%1\" max=\"%1\" width=\"%2\" customWidth=\"1\"/>")
                .arg(intCurColumn + 1)
                .arg(intColWidth);
}

// Opens the sheet at the first need and does nothing when it is already open, so it can be called
// before any write to FSheetOut. The head is built here; dimensions and column widths that arrive
// later no longer reach it. FHead keeps the written bytes for EndSheet to compare with.
void TQVExportToXLSX::StartSheet() {
    if (FSheetStarted || !fsXLSX) return;
    FSheetStarted = true;
    FSheetLastRow = 0;
    FHead = SheetHead();
    FSheetWriter = fsXLSX->OpenEntryWriter(FSheetIndex, DeflateThreads(), FLargeSource);
    // Small appends collect here and go to the entry writer in larger pieces; what remains has to
    // be flushed before the writer is finished, as EndSheet does.
    FSheetOut = std::make_unique<TQVXByteWriter>(size_t(TZipArchive::BlockSize));
    FSheetOut->SetDevice(FSheetWriter.get());
    FSheetOut->Put(FHead);
}

// Builds the head from the current members and changes none, so EndSheet can call it a second time
// with a new dimension. As long as the values fit their placeholders, the result has the same
// length each time.
QByteArray TQVExportToXLSX::SheetHead() const {
    // Values a patched head would hold, padded to their placeholders.
    QByteArray h = SheetHead1;
    h += Padded(strDimension.toLatin1(), DimensionSize);
    h += SheetCount() == 1 ? QByteArray(SheetHead2)
                           : QByteArray(SheetHead2).replace("tabSelected=\"1\" ", "");
    h += Padded(strColWidths.isEmpty() ? QByteArray()
                                       : "<cols>" + strColWidths.toLatin1() + "</cols>",
                ColWidthsSize);
    h += SheetHead3;
    return h;
}

void TQVExportToXLSX::CloseRow() {
    // An empty strXMLRow means that no row is open, so the buffer serves as the flag too and a
    // second call is harmless.
    if (strXMLRow.isEmpty()) return;
    strXMLRow += "</row>\r\n";
    // Must come before FSheetOut is used: it does not exist until the sheet is started.
    StartSheet();
    FSheetLastRow = std::max(FSheetLastRow, FRowNo);
    FSheetOut->Put(strXMLRow);
    // resize(0) keeps the allocated memory for the next row, where clear would give it up.
    strXMLRow.resize(0);
}

void TQVExportToXLSX::WriteDataBegin() {
    // A detail level begins inside its parent's row, and rows cannot be nested in a sheet, so the
    // parent's row is finished first. The caption then takes a row number of its own.
    CloseRow();
    if (Statistic.CurrentDataLevel > 0) {
        ++Statistic.CurrentRow;
        WriteLevelCaptionRow();
    }
    TQVExportToXMLSheet::WriteDataBegin();
}

void TQVExportToXLSX::WriteRowStart() {
    TQVExportToXMLSheet::WriteRowStart();
    CloseRow();
    StartSheet();
    // SheetRow counts from 0, the sheet from 1. The number is kept as text because each cell of
    // the row repeats it in its reference.
    FRowNum.resize(0);
    FRowNo = SheetRow() + 1;
    AppendInt(FRowNum, FRowNo);
    strXMLRow += "<row r=\"";
    strXMLRow += FRowNum;
    strXMLRow += '"';
    // Heights are in pixels and written in points, at 3/4: 40 becomes 30. The height 20 equals the
    // sheet's default of 15 points and needs no attribute.
    if (Statistic.CurrentRowHeight != 20) {
        strXMLRow += " ht=\"";
        AppendDouble(strXMLRow, Statistic.CurrentRowHeight * 3 / 4.0);
        strXMLRow += "\" customHeight=\"1\"";
    }
    const TQVXDataLevel* L = Statistic.CurrentDetailLevel;
    // Groups the rows of a detail level under their parent. The format knows outline levels up to
    // 7, so deeper ones share the seventh; a collapsed level is also hidden, or its rows would
    // show when the workbook opens.
    if (Statistic.CurrentDataLevel > 0 && L && L->Options.testFlag(dloOutlineLevel)) {
        strXMLRow += " outlineLevel=\"";
        AppendInt(strXMLRow, std::min(Statistic.CurrentDataLevel, 7));
        strXMLRow += '"';
        if (L->Options.testFlag(dloCollapsedLevel)) strXMLRow += " hidden=\"1\"";
    }
    strXMLRow += '>';
}

void TQVExportToXLSX::WriteRowEnd() {
    CloseRow();
    TQVExportToXMLSheet::WriteRowEnd();
}

namespace {

bool IsHex(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

// A sheet text: control characters, which XML cannot hold, as _xHHHH_, and
// a "_" that would start such an escape as _x005F_, as spreadsheet
// programs read them back.
void AppendSheetText(QByteArray& Out, QStringView s) {
    // Tells which characters need an escape. A control character becomes one, except tab and the
    // two line-end characters. An underscore does when "x", one to four hex digits and another
    // underscore follow: the text "_x000D_" is stored as "_x005F_x000D_", or it would be read back
    // as a carriage return. "_xyz_" has no hex digit and stays.
    auto special = [&](qsizetype i) {
        const char16_t c = s[i].unicode();
        if (c < 0x20) return c != u'\t' && c != u'\n' && c != u'\r';
        // Four hex digits make an escape; LibreOffice also takes fewer.
        if (c != u'_' || i + 3 >= s.size() || s[i + 1] != u'x') return false;
        qsizetype k = i + 2;
        while (k < s.size() && k < i + 6 && IsHex(s[k])) ++k;
        return k > i + 2 && k < s.size() && s[k] == u'_';
    };
    // Looks for the first special character; a text without one goes straight to the output and no
    // copy is made.
    qsizetype i = 0;
    while (i < s.size() && !special(i)) ++i;
    if (i == s.size()) {
        AppendText(Out, s);
        return;
    }
    QString e;
    e.reserve(s.size() + 16);
    e += s.left(i);
    for (; i < s.size(); ++i) {
        if (!special(i)) {
            e += s[i];
            continue;
        }
        static const char digits[] = "0123456789ABCDEF";
        const char16_t c = s[i].unicode();
        e += QLatin1StringView("_x");
        // Takes four bits at a time from the top, so the code has four digits: 0x1F gives 0, 0, 1,
        // F and the escape "_x001F_".
        for (int k = 12; k >= 0; k -= 4) e += QLatin1Char(digits[(c >> k) & 15]);
        e += u'_';
    }
    AppendText(Out, e);
}

} // namespace

void TQVExportToXLSX::AddSharedString(QStringView Text) {
    // Without xml:space a reader may drop the leading blank. Equal texts are not merged: each call
    // adds an entry of its own, and its index is the value of countSST before the increment below.
    FSstBuf += Text.startsWith(u' ') ? "<si><t xml:space=\"preserve\">" : "<si><t>";
    AppendSheetText(FSstBuf, Text);
    FSstBuf += "</t></si>\r\n";
    ++countSST;
    // Keeps the buffer near 256 KB, so the number of strings does not decide how much memory it
    // needs.
    if (FSstBuf.size() > 256 * 1024) FlushSST();
}

void TQVExportToXLSX::FlushSST() {
    if (FSstBuf.isEmpty() || !strmSST) return;
    // A short write, for example on a full disk, has to end the run; otherwise the cells would
    // refer to strings that were never stored.
    if (strmSST->write(FSstBuf) != FSstBuf.size())
        throw EWriteError(
            QStringLiteral("Cannot write the shared strings. %1").arg(strmSST->errorString()));
    FSstBuf.resize(0);
}

void TQVExportToXLSX::WriteData(TQVXCell& Cell) {
    const int ACol = Cell.Col;
    // A cell past the column limit is left out and the row goes on without it.
    if (ACol > GetMaxColCount()) return;
    KeepTitleCell(Cell);
    // Plain numbers are written from their value, the rest from the text.
    const bool typed = TypedNumberCell(Cell);
    // Dates of date columns from their value too (no text to read back).
    const bool typedDate = !typed && Cell.TextSkipped && Cell.Value && Cell.Type == ctDate &&
                           Cell.Value->typeId() == QMetaType::QDate && !Has(soFieldMask);
    if (!typed && !typedDate) Cell.MakeText();
    PrepareCell(Cell);
    TField* fld = Cell.Field;
    // A reference, not a copy: the MakeText calls further down fill the same Cell.Text, and
    // AString then shows the new text.
    const QString& AString = Cell.Text;
    // When the cell is taken as a picture, no cell is written. Its anchor includes the shift of
    // the detail level, just like the column of an ordinary cell below.
    if (AddPicture(fld, Cell.Type,
                   ACol + (Statistic.CurrentDataLevel > 0 && Statistic.CurrentDetailLevel
                               ? Statistic.CurrentDetailLevel->ShiftCount
                               : 0),
                   SheetRow(), AString))
        return;
    TCellType t = EffectiveType(*this, fld, Cell.Type, typed || typedDate || !AString.isEmpty());
    // The text was left out because the value was to be written as a date. If another type applies
    // after all, the branches below read the text, so it is made now.
    if (typedDate && t != ctDate) Cell.MakeText();
    if (t == ctBlank && !Has(soExportBlankValues)) return;
    if (strXMLRow.isEmpty()) { // a cell after its row was closed
        strXMLRow += "<row r=\"";
        FRowNum.resize(0);
        FRowNo = SheetRow() + 1;
        AppendInt(FRowNum, FRowNo);
        strXMLRow += FRowNum;
        strXMLRow += "\">";
    }

    QByteArray& r = strXMLRow;
    // Cells count columns from 0 and references from 1; a detail level adds its shift. Column 2 in
    // a level shifted by 1 becomes column 4, "D".
    int col = ACol + 1;
    if (Statistic.CurrentDataLevel > 0 && Statistic.CurrentDetailLevel)
        col += Statistic.CurrentDetailLevel->ShiftCount;
    // The value first: a text that is not a number goes to the strings.
    QByteArray& v = FTmp;
    v.resize(0);
    bool shared = false;
    switch (t) {
    case ctBlank:
        break;
    case ctInteger:
    case ctDouble:
    case ctCurrency:
        // The source value itself where there is one: its text may hold
        // fewer digits than the double.
        if (const QVariant* cv = Cell.Value; cv && AppendTypedNumber(v, *cv)) break;
        // The ways to read a number are tried in turn: the value itself, the text with the
        // configured decimal separator, then the general conversion. A text that fails them all,
        // such as "n/a", is kept as a shared string instead of being lost.
        if (!AppendNumber(v, AString, FormatSettings().DecimalSeparator)) {
            double d = 0;
            if (TryStrToFloat(AString, d))
                AppendDouble(v, d);
            else
                shared = true;
        }
        break;
    case ctDateTime:
    case ctDate:
    case ctTime: {
        if (typedDate && t == ctDate) {
            const QDate dv = Cell.Value->value<QDate>();
            // Spreadsheet serial numbers count a 29 February 1900 that did not exist, so numbers
            // before March 1900 do not match the calendar. Those dates fall through to the text
            // branch, which stores them as strings; so do years after 9999.
            if (dv.isValid() && dv.year() <= 9999 &&
                (dv.year() > 1900 || (dv.year() == 1900 && dv.month() >= 3))) {
                AppendDouble(v, std::floor(SerialOf(dv, QTime(0, 0))));
                break;
            }
            // The text was skipped for a typed date, and the code below reads the date from it or
            // stores it as it stands.
            Cell.MakeText();
        }
        QDate d;
        QTime tm;
        bool hd = false, ht = false;
        if (!ReadDateTime(AString, d, tm, hd, ht) ||
            (hd && (d.year() < 1900 || d.year() > 9999 || (d.year() == 1900 && d.month() < 3)))) {
            shared = true;
            break;
        }
        // A missing date is passed as a null date and a missing time as midnight. In the serial
        // number the whole part is the day and the fraction the time: from 45000.75 a date cell
        // keeps 45000 and a time cell 0.75.
        double s = SerialOf(hd ? d : QDate(), ht ? tm : QTime(0, 0));
        if (t == ctDate) s = std::floor(s);
        if (t == ctTime) s -= std::floor(s);
        AppendDouble(v, s);
        break;
    }
    default:
        shared = true;
    }
    // Set before the style is chosen, so that a value that ended up as text does not get a number
    // or date format.
    if (shared) t = ctString;
    int style = 0;
    if (Has(soColorsFonts)) {
        // GetXF returns the index of a format in the list that WriteStyles later writes out as
        // cellXfs; that is why the styles are stored after the last cell.
        style = GetXF(Cell.Font ? Cell.Font : &FPlainFont, ColorToRGB(Cell.Color),
                      GetDefaultNumFormat(t), Cell.Alignment, true);
    } else {
        // These numbers are positions in the fixed list of WriteStyles: 7 leads to number format
        // 1, 4 to 2, 5 to 22, 1 to 14, 2 to 44 and 6 to 20. Both lists have to be changed
        // together.
        switch (t) {
        case ctInteger:
            style = 7;
            break;
        case ctDouble:
            style = 4;
            break;
        case ctDateTime:
            style = 5;
            break;
        case ctDate:
            style = 1;
            break;
        case ctCurrency:
            style = 2;
            break;
        case ctTime:
            style = 6;
            break;
        default:
            style = 0;
        }
    }
    // The cell's start tag in one piece: appends of short pieces cost more
    // than the bytes.
    char tag[96];
    // The longest tag takes 77 bytes: 7 column letters, a row number cut at 20, a style and a
    // string index of 10 digits each, and the markup. A new attribute has to fit into the rest of
    // the 96, since put does not check.
    char* q = tag;
    auto put = [&q](const char* t, size_t n) {
        std::memcpy(q, t, n);
        q += n;
    };
    // Writes the digits from the end of d backwards and copies the used part. The do loop writes
    // one digit even for 0; a negative number is written as 0.
    auto putInt = [&put](int n) {
        char d[12];
        int k = 0;
        unsigned u = unsigned(std::max(n, 0));
        do d[11 - k++] = char('0' + u % 10);
        while ((u /= 10) != 0 && k < 11);
        put(d + 12 - k, size_t(k));
    };
    put("<c r=\"", 6);
    q += ColumnLetters(col, q);
    put(FRowNum.constData(), size_t(std::min<qsizetype>(FRowNum.size(), 20)));
    *q++ = '"';
    if (style > 0) {
        put(" s=\"", 4);
        putInt(style);
        *q++ = '"';
    }
    // The index has to be taken before AddSharedString, which raises countSST. With 40 strings
    // stored so far the cell refers to 40, and the text becomes the entry at that index.
    if (shared) {
        put(" t=\"s\"><v>", 10);
        putInt(countSST);
        put("</v></c>", 8);
        r.append(tag, q - tag);
        AddSharedString(AString);
        return;
    }
    // A blank cell that gets this far, because soExportBlankValues is set, has an empty value
    // element and still carries its style.
    put("><v>", 4);
    r.append(tag, q - tag);
    r += v;
    r.append("</v></c>", 8);
}

QByteArray TQVExportToXLSX::GetPageHeaderFooter() const {
    auto part = [](const char* tag, const QStringList& lines) {
        QByteArray b;
        if (lines.isEmpty()) return b;
        b += '<';
        b += tag;
        // The ampersand is escaped for XML; the reader sees "&L", the code that starts the left
        // section of a header or footer.
        b += ">&amp;L";
        AppendText(b, lines.join(QStringLiteral("\r\n")));
        b += "</";
        b += tag;
        b += '>';
        return b;
    };
    const QByteArray f = part("oddFooter", PageFooter);
    const QByteArray h = part("oddHeader", PageHeader);
    if (h.isEmpty() && f.isEmpty()) return {};
    // The header comes before the footer as the schema orders them. Without either, an empty
    // result keeps the element out of the sheet.
    return "<headerFooter>" + h + f + "</headerFooter>";
}

void TQVExportToXLSX::WriteSST() {
    if ((Version != exvExcel12 && Version != exvExcel12Bin) || !strmSST) return;
    // The closing tag goes through the buffer as well, so that it lands after the strings still
    // waiting there; the flush must come before the seeks below, or the buffered strings would be
    // written at the wrong place.
    FSstBuf += "</sst>";
    FlushSST();
    // For 12 strings the value is "12" with its quotes and 16 blanks, exactly the 20 bytes left
    // free, so nothing behind it moves. Both counts are the same because equal texts are not
    // merged.
    const QByteArray count = Padded('"' + QByteArray::number(countSST) + '"', SSTCountSize);
    // The first count stands right after the head and the second 20 blanks and the 13 characters
    // of the attribute name later, as InternalFileCreate laid them out.
    const qint64 p1 = qint64(sizeof(SSTHead) - 1);
    const qint64 p2 = p1 + SSTCountSize + qint64(sizeof(" uniqueCount=") - 1);
    strmSST->seek(p1);
    strmSST->write(count);
    strmSST->seek(p2);
    strmSST->write(count);
    strmSST->seek(0);
    auto w = fsXLSX->OpenEntryWriter(FSstIndex, DeflateThreads(), FLargeSource);
    // The stream is copied in pieces of 1 MB, so a large table in the temporary file is not loaded
    // whole.
    std::vector<char> buf(1 << 20);
    for (qint64 n; (n = strmSST->read(buf.data(), qint64(buf.size()))) > 0;)
        if (w->write(buf.data(), n) != n) throw EWriteError(w->errorString());
    w->Finish();
    strmSST.reset();
    countSST = 0;
}

void TQVExportToXLSX::WriteObjects() {
    // Runs after EndSheet, which records for each sheet the range of objects that belongs to it.
    // Without objects no drawing part is made and the content types stay as they are.
    if (!lstObjects || lstObjects->empty()) return;
    // Parts of earlier runs in a merged workbook keep their names.
    int drawing = 1;
    int image = 1;
    QStringList names;
    fsXLSX->GetFileNames(names);
    // 14 is the length of "xl/media/image"; the number up to the dot follows. An existing
    // image7.bmp makes the next one image8, so pictures of the old workbook are not replaced.
    for (const QString& n : names)
        if (n.startsWith(QStringLiteral("xl/media/image"), Qt::CaseInsensitive))
            image = std::max(image, QStringView(n).mid(14).split(u'.').value(0).toInt() + 1);
    QByteArray exts;
    QList<QByteArray> drawings;
    // Each sheet with pictures has a drawing of its own, anchored in the
    // sheet's rows.
    for (size_t s = 0; s < FSheetPictures.size(); ++s) {
        const TSheetPictures& sp = FSheetPictures[s];
        // The drawing stored in the previous pass is found here too, so the number moves on by
        // itself from sheet to sheet.
        while (fsXLSX->GetIndexByFileName(
                   QStringLiteral("xl/drawing/drawing%1.xml").arg(drawing)) >= 0)
            ++drawing;
        const QString drawingName = QStringLiteral("drawing%1.xml").arg(drawing);
        // The folders are needed once per package, so only the first sheet with pictures adds
        // them.
        if (s == 0)
            AddFileToArchive(QStringLiteral("xl/worksheets/_rels"), ZipDirectoryAttribute, {});
        // The name has to be the sheet's part name plus ".rels", and the id rId1 is the one
        // EndSheet wrote into the sheet's drawing element.
        AddFileToArchive(QStringLiteral("xl/worksheets/_rels/") + sp.Part + ".rels", 0,
                         QVX_XML_DECL "<Relationships xmlns=\"" QVX_NS_PKG_REL
                                      "\"><Relationship Id=\"rId1\" Type=\"" QVX_RT
                                      "drawing\" Target=\"../drawing/" +
                             drawingName.toLatin1() + "\"/></Relationships>");
        if (s == 0) {
            AddFileToArchive(QStringLiteral("xl/drawing"), ZipDirectoryAttribute, {});
            AddFileToArchive(QStringLiteral("xl/drawing/_rels"), ZipDirectoryAttribute, {});
            AddFileToArchive(QStringLiteral("xl/media"), ZipDirectoryAttribute, {});
        }
        QByteArray anchors, rels;
        int n = 0;
        // The range is half open and belongs to one sheet. Objects that are not pictures are
        // passed over and take no number: n counts the pictures of this drawing and supplies their
        // relationship ids, while image runs on over the whole package.
        for (size_t k = sp.From; k < sp.To && k < lstObjects->size(); ++k) {
            const auto* pic = dynamic_cast<const TXLSPicture*>((*lstObjects)[k].get());
            if (!pic) continue;
            ++n;
            const QString ext = pic->GetPictureExt();
            const QString file = QStringLiteral("image%1").arg(image++) + ext;
            AddFileToArchive(QStringLiteral("xl/media/") + file, 0, pic->GetAsString(false));
            const QByteArray e = ext.mid(1).toLatin1();
            // Each extension is stored between commas and searched with them, so that one cannot
            // be found inside another. The empty pieces this leaves are skipped when the list is
            // split below.
            if (!exts.contains("," + e + ",")) exts += "," + e + ",";
            // Used for pictures whose bytes are not a bitmap, since BitmapSize then leaves both
            // values alone.
            int w = 100, h = 100;
            BitmapSize(pic->Picture, w, h);
            const QByteArray id = QByteArray::number(n);
            // A one-cell anchor fixes the upper left corner to a cell and gives the size itself,
            // so the picture keeps its size when rows or columns are resized.
            anchors +=
                "<xdr:oneCellAnchor><xdr:from><xdr:col>" + QByteArray::number(pic->FromCol) +
                "</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>" + QByteArray::number(pic->FromRow) +
                "</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:ext cx=\"" +
                QByteArray::number(Pixels2EMU(w)) + "\" cy=\"" + QByteArray::number(Pixels2EMU(h)) +
                "\"/><xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"" + QByteArray::number(n + 1) +
                "\" name=\"image" + id + "\" descr=\"image" + id + ext.toLatin1() +
                "\"/><xdr:cNvPicPr><a:picLocks noChangeAspect=\"1\"/></xdr:cNvPicPr>"
                "</xdr:nvPicPr><xdr:blipFill><a:blip xmlns:r=\"" QVX_NS_REL "\" r:embed=\"rId" +
                id +
                "\" cstate=\"print\"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill>"
                "<xdr:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"" +
                QByteArray::number(Pixels2EMU(w)) + "\" cy=\"" + QByteArray::number(Pixels2EMU(h)) +
                "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></xdr:spPr>"
                "</xdr:pic><xdr:clientData/></xdr:oneCellAnchor>\r\n";
            rels += "<Relationship Id=\"rId" + id +
                    "\" Type=\"" QVX_RT "image\" Target=\"../media/" + file.toLatin1() + "\"/>";
        }
        AddFileToArchive(
            QStringLiteral("xl/drawing/") + drawingName, 0,
            QVX_XML_DECL "<xdr:wsDr "
                         "xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/"
                         "spreadsheetDrawing\" "
                         "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">\r\n" +
                anchors + "</xdr:wsDr>");
        AddFileToArchive(QStringLiteral("xl/drawing/_rels/") + drawingName + ".rels", 0,
                         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\r\n"
                         "<Relationships xmlns=\"" QVX_NS_PKG_REL "\">" +
                             rels + "</Relationships>");
        drawings << drawingName.toLatin1();
    }
    // The package declares the drawing parts and the picture types.
    QByteArray ct = FContentTypes;
    // Adds an entry in front of the closing tag unless the same text is already there.
    auto insert = [&](const QByteArray& what) {
        const qsizetype p = ct.indexOf("</Types>");
        if (p >= 0 && !ct.contains(what)) ct.insert(p, what);
    };
    for (const QByteArray& d : std::as_const(drawings))
        insert("<Override PartName=\"/xl/drawing/" + d +
               "\" ContentType=\"application/vnd.openxmlformats-officedocument.drawing+xml\"/>");
    for (const QByteArray& e : exts.split(',')) {
        // An extension may be declared once in a package. "bmp" is part of the template, and a
        // merged workbook may bring further ones.
        if (e.isEmpty() || ct.contains("Extension=\"" + e + "\"")) continue;
        const QByteArray type = e == "bmp"   ? "image/bmp"
                                : e == "emf" ? "image/x-emf"
                                             : "image/x-wmf";
        insert("<Default Extension=\"" + e + "\" ContentType=\"" + type + "\"/>");
    }
    // Kept so that ListContinuedSheets, which stores this part again, builds on a text that
    // contains the drawings.
    FContentTypes = ct;
    if (!drawings.isEmpty())
        AddFileToArchive(QStringLiteral("[Content_Types].xml"), 0, FContentTypes);
    // The objects are in the archive now; the next file starts without pictures and counts its
    // ranges from 0 again.
    lstObjects->clear();
    FSheetPictures.clear();
    FPicturesFrom = 0;
}

QByteArray TQVExportToXLSX::CurrencyFormatCode() const {
    const TFormatSettings& FS = FormatSettings();
    const QString& c = FS.CurrencyString;
    // A currency other than "$" is the currency token of the code; the rest
    // of the code stays outside its bracket.
    QByteArray sym;
    // "]" would close the bracket early, "-" would start a locale code inside it, and a quote does
    // not belong there. Such a symbol, like "$" or an empty one, is written as quoted text
    // instead. The quotes are escaped because the code ends up in an attribute.
    if (!c.isEmpty() && c != u"$" && !c.contains(u']') && !c.contains(u'-') && !c.contains(u'"'))
        sym = "[$" + Esc(c) + "]";
    else
        sym = "&quot;" + Esc(QString(c).remove(u'"')) + "&quot;";
    // The format decides on which side the symbol stands and whether a blank separates it. With
    // the euro sign, 3 gives "#,##0.00 [$€]" and 0 gives "[$€]#,##0.00".
    switch (FS.CurrencyFormat) {
    case 0:
        return sym + "#,##0.00";
    case 2:
        return sym + " #,##0.00";
    case 3:
        return "#,##0.00 " + sym;
    default:
        return "#,##0.00" + sym;
    }
}

void TQVExportToXLSX::WriteStyles() {
    // Needs the formats that GetXF collected while the cells were written. A cell's style number
    // is a position in cellXfs, so the formats must be written in the order of the list, without
    // leaving one out.
    QByteArray s = QVX_XML_DECL "<styleSheet xmlns=\"" QVX_NS_MAIN "\">";
    const QByteArray code = CurrencyFormatCode();
    s += "<numFmts count=\"2\">  <numFmt numFmtId=\"44\" formatCode=\"" + code +
         "\"/>  <numFmt numFmtId=\"164\" formatCode=\"" + code + "\"/></numFmts>";
    // The list needs at least one font because formats refer to font 0. Without collected fonts a
    // single default one is written.
    const bool fonts = Styles && !Styles->Fonts.empty();
    s += "<fonts count=\"" + QByteArray::number(fonts ? qint64(Styles->Fonts.size()) : 1) + "\">";
    if (fonts) {
        for (const TFont& f : Styles->Fonts) {
            s += "    <font>";
            if (f.Bold()) s += "<b />";
            if (f.Italic()) s += "<i />";
            if (f.Underline()) s += "<u />";
            s += "<sz val=\"" + QByteArray::number(f.Size) + "\"/><name val=\"" + Esc(f.Name) +
                 "\"/><charset val=\"" + QByteArray::number(f.Charset) + "\"/><color rgb=\"" +
                 GetXLSXColor(f.Color).toLatin1() + "\"/><scheme val=\"minor\"/></font>";
        }
    } else {
        s += "<font><sz val=\"11\"/><color theme=\"1\"/><name val=\"Calibri\"/><family "
             "val=\"2\"/><scheme val=\"minor\"/></font>";
    }
    s += "</fonts>";
    QByteArray fills, xfs;
    // Fills 0 and 1 are the two fixed ones written further down, so the first coloured fill gets
    // number 2. White cells use fill 0, no fill at all, and the grid lines stay visible behind
    // them.
    int fillCount = 2, xfCount = 0;
    if (Styles && !Styles->Formats.empty()) {
        for (const TXLSFormat& f : Styles->Formats) {
            int fillId = 0;
            if ((ColorToRGB(f.Color) & 0xFFFFFF) != clWhite) {
                fillId = fillCount++;
                fills += "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"" +
                         GetXLSXColor(f.Color).toLatin1() +
                         "\"/><bgColor indexed=\"64\"/></patternFill></fill>";
            }
            // A negative index means that nothing was assigned and becomes 0, the first font; the
            // number format below is treated alike.
            const int font = std::max(f.FontIndex, 0);
            xfs += "<xf numFmtId=\"" + QByteArray::number(std::max(f.NumFormat, 0)) +
                   "\" fontId=\"" + QByteArray::number(font) + "\" fillId=\"" +
                   QByteArray::number(fillId) +
                   "\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"";
            if (font >= 1) xfs += " applyFont=\"1\"";
            if (fillId > 0) xfs += " applyFill=\"1\"";
            if (f.Alignment != taLeftJustify || f.WrapText) xfs += " applyAlignment=\"1\"";
            xfs += "><alignment horizontal=\"";
            xfs += f.Alignment == taRightJustify ? "right"
                   : f.Alignment == taCenter     ? "center"
                                                 : "left";
            xfs += '"';
            if (f.WrapText) xfs += " wrapText=\"1\"";
            xfs += "/></xf>";
            ++xfCount;
        }
        // The formats belong to this file; the next one would otherwise start with style numbers
        // from this one.
        Styles->Formats.clear();
    } else {
        // Used when no formats were collected. The position of each entry is the style number
        // WriteData writes, for example 5 for the date and time format 22. Entry 0 is for text and
        // wraps its lines.
        const int ids[8] = {0, 14, 44, 164, 2, 22, 20, 1};
        for (int id : ids) {
            xfs += "<xf numFmtId=\"" + QByteArray::number(id) +
                   "\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"" +
                   (id ? " applyNumberFormat=\"1\"/>" : "><alignment wrapText=\"1\"/></xf>");
            ++xfCount;
        }
    }
    s += "<fills count=\"" + QByteArray::number(fillCount) +
         "\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill "
         "patternType=\"gray125\"/></fill>" +
         fills + "</fills>";
    s += "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
         "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
         "borderId=\"0\"/></cellStyleXfs>";
    s += "<cellXfs count=\"" + QByteArray::number(xfCount) + "\">" + xfs + "</cellXfs>";
    s += "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
         "</cellStyles><dxfs count=\"0\"/><tableStyles count=\"0\" "
         "defaultTableStyle=\"TableStyleMedium9\" defaultPivotStyle=\"PivotStyleLight16\"/>"
         "</styleSheet>";
    AddFileToArchive(QStringLiteral("xl/styles.xml"), 0, s);
}

void TQVExportToXLSX::WriteFileEnd() {
    // The order counts. EndSheet completes the last sheet and its picture range, WriteObjects
    // turns these ranges into drawings and extends the content types, and ListContinuedSheets adds
    // its sheets to that extended text. A failed run skips all of this and saves nothing from the
    // archive.
    if (fsXLSX && !RunFailed()) {
        EndSheet();
        WriteSST();
        WriteObjects();
        WriteStyles();
        ListContinuedSheets();
        if (OutputStream) {
            FlushOutput();
            fsXLSX->SaveToStream(OutputStream);
        }
        fsXLSX.reset();
    }
    TQVExportToXMLSheet::WriteFileEnd();
}

void TQVExportToXLSX::EndSheet() {
    // Completes the current sheet; WriteFileEnd calls it for the last one and StartNextSheet for
    // those before it. StartSheet is needed for a sheet without rows, which would otherwise have
    // neither head nor writer.
    CloseRow();
    StartSheet();
    const size_t pictures = lstObjects ? lstObjects->size() : 0;
    QByteArray last = "  </sheetData>  <pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" "
                      "bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>";
    last += GetPageHeaderFooter();
    // Objects from FPicturesFrom up to the current count were added while this sheet was written.
    // Moving the mark afterwards gives each object to one sheet. The drawing element follows the
    // header and footer, as the schema orders them.
    if (pictures > FPicturesFrom) {
        last += "<drawing r:id=\"rId1\"/>";
        FSheetPictures.push_back({FSheetPart, FPicturesFrom, pictures});
    }
    FPicturesFrom = pictures;
    last += "</worksheet>";
    FSheetOut->Put(last);
    // The buffer hands its last bytes to the writer, so this comes before Finish closes the entry.
    FSheetOut->Flush();
    FSheetWriter->Finish();
    FSheetOut.reset();
    FSheetWriter.reset();
    // A cancelled run ends at the last row written: the head declares it
    // (same size, padded) instead of the rows that never came.
    if (ProgressCanceled()) {
        // The old range is kept to be restored: the head in the archive is replaced only if it
        // differs and has the same length, and strDimension should match what is really stored
        // there. A table announced as "A1:D500" that ended at row 12 is then declared as "A1:D12"
        // with one more blank.
        const QString declared = strDimension;
        strDimension = QString::fromLatin1(SheetDimension(std::max(FSheetLastRow, 1)));
        const QByteArray head = SheetHead();
        if (head != FHead && head.size() == FHead.size())
            fsXLSX->RewriteHead(FSheetIndex, head, DeflateThreads(), FLargeSource);
        else
            strDimension = declared;
    }
}

bool TQVExportToXLSX::StartNextSheet() {
    if (!fsXLSX) return false;
    EndSheet();
    // In a new workbook the number is the sheet count plus 3, so a count of 1 gives sheet4.xml. A
    // merged workbook may use other numbers already, so there each name is looked up in the
    // archive.
    QString part;
    if (IsMergedFile()) {
        // The first free part of the appended workbook.
        for (int k = 1; part.isEmpty(); ++k)
            if (fsXLSX->GetIndexByFileName(QStringLiteral("xl/worksheets/sheet%1.xml").arg(k)) < 0)
                part = QStringLiteral("sheet%1.xml").arg(k);
    } else {
        // sheet2.xml and sheet3.xml are the empty sheets.
        part = QStringLiteral("sheet%1.xml").arg(SheetCount() + 3);
    }
    FContinuedFiles.append(part);
    FSheetPart = part;
    FSheetIndex = fsXLSX->AddFile(QStringLiteral("xl/worksheets/") + part, 0);
    // Makes the next StartSheet write a new head. The dimension set below is read at that moment,
    // so it has to be ready before the first row.
    FSheetStarted = false;
    // The title and the rows still to come, as far as the sheet takes them.
    const int rest = std::max(FDimRows - Statistic.CurrentRow, 1);
    strDimension =
        QString::fromLatin1(SheetDimension(std::min(TitleRowCount() + rest, SheetRowLimit())));
    return true;
}

// The sheets after the first in the workbook, its relationships and the
// content types, after the data sheet; docProps/app.xml lists every sheet.
void TQVExportToXLSX::ListContinuedSheets() {
    // Without further sheets the workbook parts are complete as they stand. For a merged workbook
    // the list in docProps/app.xml still has to follow, since WriteFileBegin stored the template
    // there.
    if (FContinuedFiles.isEmpty()) {
        if (IsMergedFile() && !FMergeWorkbook.isEmpty())
            WriteAppProperties(SheetNames(FMergeWorkbook));
        return;
    }
    if (IsMergedFile()) {
        // Works on copies of the texts PrepareMerge kept, while the content types come from the
        // member that WriteObjects may have extended since.
        QString wb = FMergeWorkbook, rels = FMergeRels;
        QString ct = QString::fromUtf8(FContentTypes);
        QStringList taken = SheetNames(wb);
        int sheetId = 1;
        static const QRegularExpression ids(QStringLiteral("sheetId=\"(\\d+)\""));
        for (auto it = ids.globalMatch(wb); it.hasNext();)
            sheetId = std::max(sheetId, it.next().captured(1).toInt() + 1);
        // After the data sheet's element, or at the end of the list.
        qsizetype at = -1;
        static const QRegularExpression sheet(
            QStringLiteral("<([A-Za-z_][\\w.-]*:)?sheet\\s[^>]*>"));
        for (auto it = sheet.globalMatch(wb); it.hasNext();) {
            const auto m = it.next();
            static const QRegularExpression name(QStringLiteral("\\sname=\"([^\"]*)\""));
            // Compares the unescaped name, because FSheetName holds plain text. The position found
            // stays valid during the loop below, which does not touch wb until the new elements
            // are inserted together.
            if (XmlUnescape(name.match(m.captured()).captured(1)) == FSheetName)
                at = m.capturedEnd();
        }
        QString sheets;
        int k = 2;
        for (const QString& file : std::as_const(FContinuedFiles)) {
            // Each new relationship is inserted before the next search, so the id just used is
            // seen as taken. The same goes for the names through the taken list.
            int rid = 1;
            while (rels.contains(QStringLiteral("Id=\"rId%1\"").arg(rid))) ++rid;
            const QString n = UniqueSheetName(ContinuedSheetName(FSheetName, k++), taken);
            taken << n;
            sheets += QStringLiteral("<%5sheet%4 name=\"%1\" sheetId=\"%2\" r:id=\"rId%3\"/>")
                          .arg(QString::fromUtf8(Esc(n)))
                          .arg(sheetId++)
                          .arg(rid)
                          .arg(FSheetNs, FSheetsPrefix);
            rels.insert(ListEnd(rels, QStringLiteral("Relationships")),
                        QStringLiteral("<%3Relationship Id=\"rId%1\" Type=\"" QVX_RT
                                       "worksheet\" Target=\"worksheets/%2\"/>")
                            .arg(rid)
                            .arg(file, FRelsPrefix));
            ct.insert(ListEnd(ct, QStringLiteral("Types")),
                      QStringLiteral("<%2Override PartName=\"/xl/worksheets/%1\" "
                                     "ContentType=\"" QVX_CT_WORKSHEET "\"/>")
                          .arg(file, FTypesPrefix));
        }
        // The new elements go in as one piece, which keeps them in the order of the rows and next
        // to the sheet they continue.
        wb.insert(at >= 0 ? at : ListEnd(wb, QStringLiteral("sheets")), sheets);
        AddFileToArchive(QStringLiteral("xl/workbook.xml"), 0, wb.toUtf8());
        AddFileToArchive(QStringLiteral("xl/_rels/workbook.xml.rels"), 0, rels.toUtf8());
        FContentTypes = ct.toUtf8();
        AddFileToArchive(QStringLiteral("[Content_Types].xml"), 0, FContentTypes);
        WriteAppProperties(SheetNames(wb));
        FContinuedFiles.clear();
        return;
    }
    QByteArray sheets, rels, types;
    QStringList names{FSheetName};
    for (qsizetype i = 0; i < FContinuedFiles.size(); ++i) {
        // The template uses rId1 to rId6 and sheet ids 1 to 3. The first continued sheet therefore
        // gets rId7 and sheet id 4, while its name is made with the number 2, as the second sheet
        // of the data.
        const QByteArray id = QByteArray::number(qint64(i) + 7);
        const QByteArray file = FContinuedFiles[i].toLatin1();
        names << ContinuedSheetName(FSheetName, int(i) + 2);
        sheets += "<sheet name=\"" + Esc(names.last()) + "\" sheetId=\"" +
                  QByteArray::number(qint64(i) + 4) + "\" r:id=\"rId" + id + "\"/>";
        rels += "<Relationship Id=\"rId" + id +
                "\" Type=\"" QVX_RT "worksheet\" Target=\"worksheets/" + file + "\"/>";
        types += "<Override PartName=\"/xl/worksheets/" + file +
                 "\" ContentType=\"" QVX_CT_WORKSHEET "\"/>";
    }
    QByteArray wb = Arg(WorkbookTemplate, {Esc(FSheetName)});
    // Placed before "Sheet2", so that the data sheets stand side by side and the empty ones
    // follow. The names passed to WriteAppProperties below keep the same order.
    wb.insert(wb.indexOf("<sheet name=\"Sheet2\""), sheets);
    AddFileToArchive(QStringLiteral("xl/workbook.xml"), 0, wb);
    QByteArray wr = WorkbookRelsTemplate;
    wr.insert(wr.lastIndexOf("</Relationships>"), rels);
    AddFileToArchive(QStringLiteral("xl/_rels/workbook.xml.rels"), 0, wr);
    // Inserted into the member and not into the template, so that drawings and picture types added
    // by WriteObjects are kept.
    FContentTypes.insert(FContentTypes.lastIndexOf("</Types>"), types);
    AddFileToArchive(QStringLiteral("[Content_Types].xml"), 0, FContentTypes);
    WriteAppProperties(names << QStringLiteral("Sheet2") << QStringLiteral("Sheet3"));
    FContinuedFiles.clear();
}

// Sheets must be in workbook order. The count appears twice, in the heading pairs and as the size
// of the title vector, and both have to agree with the number of names.
void TQVExportToXLSX::WriteAppProperties(const QStringList& Sheets) {
    QByteArray titles;
    for (const QString& n : Sheets) titles += "<vt:lpstr>" + Esc(n) + "</vt:lpstr>";
    const QByteArray count = QByteArray::number(qint64(Sheets.size()));
    QByteArray app = AppTemplate;
    const QByteArray from = "<vt:i4>3</vt:i4>";
    app.replace(app.indexOf(from), from.size(), "<vt:i4>" + count + "</vt:i4>");
    const qsizetype t = app.indexOf("<TitlesOfParts>");
    const qsizetype e = app.indexOf("</TitlesOfParts>");
    // Replaces from the opening tag up to, but not including, the closing one; that is why the new
    // text starts with the opening tag and has no closing tag of its own.
    app.replace(t, e - t,
                "<TitlesOfParts><vt:vector size=\"" + count + "\" baseType=\"lpstr\">" + titles +
                    "</vt:vector>");
    AddFileToArchive(QStringLiteral("docProps/app.xml"), 0, app);
}

void TQVExportToXLSX::CloseFileStream() {
    // If closing fails, the archive and the temporary stream are still released before the
    // exception goes on to the caller; on success the same happens after the base class is done.
    try {
        TQVExportToXMLSheet::CloseFileStream();
    } catch (...) {
        Cleanup();
        throw;
    }
    Cleanup();
}

} // namespace QVX
