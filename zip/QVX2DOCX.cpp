/*
 * Builds a Word document from exported rows: a zip package whose main part is markup collected in
 * FDoc. InternalFileCreate sets up the package, WriteFileBegin adds the fixed parts and starts the
 * document part, and the row and cell methods append tables, nested tables and paragraphs. FDoc is
 * streamed into the package in large pieces, unless an OnBeforeWriteStream handler is set, which
 * gets the text whole. Pictures, chunks and bookmarks wait in lstObjects, where positions yield
 * the ids of pictures and chunks; InternalFileClose writes the page section, relationships, media
 * and font table, then saves the package.
 */
#include <QVExport/zip/QVX2DOCX.h>

#include <QVExport/core/QVXUtils.h>

#include <QDateTime>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace QVX {

namespace {

const char* const XmlDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
const char* const NsR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char* const NsW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
const char* const RelBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Entry point of the package: readers find the document and the two property parts through these
// targets, so the paths must match the names that WriteFileBegin gives the parts.
const char* const RootRels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
    "relationships/officeDocument\" Target=\"word/document.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/"
    "metadata/core-properties\" Target=\"docProps/core.xml\"/>"
    "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
    "relationships/extended-properties\" Target=\"docProps/app.xml\"/>"
    "</Relationships>";

const char* const AppXml =
    "<Properties "
    "xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
    "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">\r\n"
    "  <Application>Microsoft Office Word</Application>\r\n"
    "  <Template>Normal.dotm</Template>\r\n"
    "  <ScaleCrop>false</ScaleCrop>\r\n"
    "  <Company>Morvantel Software</Company>\r\n"
    "  <LinksUpToDate>false</LinksUpToDate>\r\n"
    "  <SharedDoc>false</SharedDoc>\r\n"
    "  <HyperlinksChanged>false</HyperlinksChanged>\r\n"
    "  <AppVersion>12.0000</AppVersion>\r\n"
    "</Properties>";

const char* const SettingsXml =
    "<w:settings xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\" "
    "xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:w10=\"urn:schemas-microsoft-com:office:word\" "
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:sl=\"http://schemas.openxmlformats.org/schemaLibrary/2006/main\">"
    "<w:zoom w:val=\"bestFit\" w:percent=\"120\"/></w:settings>";

const char* const WebSettingsXml =
    "<w:webSettings "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:optimizeForBrowser/></w:webSettings>";

// Builds the style part. The defaults take their font from the theme's minor font, which ThemeXml
// fills with the run's font, and a size of 22 half-points, which is 11 points. Style a3 is the
// bordered table style that TableStart refers to, so its id must stay the same in both places.
QByteArray StylesXml() {
    QByteArray s = XmlDecl;
    s +=
        "<w:styles xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
        "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
        "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:asciiTheme=\"minorHAnsi\" "
        "w:eastAsiaTheme=\"minorHAnsi\" w:hAnsiTheme=\"minorHAnsi\" w:cstheme=\"minorBidi\"/>"
        "<w:sz w:val=\"22\"/><w:szCs w:val=\"22\"/></w:rPr></w:rPrDefault>"
        "<w:pPrDefault><w:pPr><w:spacing w:after=\"200\" w:line=\"276\" w:lineRule=\"auto\"/>"
        "</w:pPr></w:pPrDefault></w:docDefaults>"
        "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"a\"><w:name w:val=\"Normal\"/>"
        "<w:qFormat/></w:style>"
        "<w:style w:type=\"character\" w:default=\"1\" w:styleId=\"a0\">"
        "<w:name w:val=\"Default Paragraph Font\"/><w:uiPriority w:val=\"1\"/><w:semiHidden/>"
        "<w:unhideWhenUsed/></w:style>"
        "<w:style w:type=\"table\" w:default=\"1\" w:styleId=\"a1\"><w:name w:val=\"Normal "
        "Table\"/>"
        "<w:uiPriority w:val=\"99\"/><w:semiHidden/><w:unhideWhenUsed/><w:qFormat/><w:tblPr>"
        "<w:tblInd w:w=\"0\" w:type=\"dxa\"/><w:tblCellMar><w:top w:w=\"0\" w:type=\"dxa\"/>"
        "<w:left w:w=\"108\" w:type=\"dxa\"/><w:bottom w:w=\"0\" w:type=\"dxa\"/>"
        "<w:right w:w=\"108\" w:type=\"dxa\"/></w:tblCellMar></w:tblPr></w:style>"
        "<w:style w:type=\"numbering\" w:default=\"1\" w:styleId=\"a2\"><w:name w:val=\"No List\"/>"
        "<w:uiPriority w:val=\"99\"/><w:semiHidden/><w:unhideWhenUsed/></w:style>"
        "<w:style w:type=\"table\" w:styleId=\"a3\"><w:name w:val=\"Table Grid\"/>"
        "<w:basedOn w:val=\"a1\"/><w:uiPriority w:val=\"59\"/><w:pPr><w:spacing w:after=\"0\" "
        "w:line=\"240\" w:lineRule=\"auto\"/></w:pPr><w:tblPr><w:tblInd w:w=\"0\" w:type=\"dxa\"/>"
        "<w:tblBorders>";
    // The six sides differ in the element name alone: four outer borders and the inner horizontal
    // and vertical lines. A size of 4 is in eighths of a point, so the lines are half a point
    // wide.
    for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"})
        s += QByteArray("<w:") + side +
             " w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"000000\" "
             "w:themeColor=\"text1\"/>";
    s += "</w:tblBorders><w:tblCellMar><w:top w:w=\"0\" w:type=\"dxa\"/>"
         "<w:left w:w=\"108\" w:type=\"dxa\"/><w:bottom w:w=\"0\" w:type=\"dxa\"/>"
         "<w:right w:w=\"108\" w:type=\"dxa\"/></w:tblCellMar></w:tblPr></w:style>";
    // Contents styles for six levels, each indented by 220 twips more than the one before. Level 3
    // gets the id 22, the name "toc 3" and a left indent of 440.
    for (int i = 1; i <= 6; ++i)
        s += QStringLiteral(
                 "<w:style w:type=\"paragraph\" w:styleId=\"%1\"><w:name w:val=\"toc %2\"/>"
                 "<w:basedOn w:val=\"a\"/><w:next w:val=\"a\"/><w:autoRedefine/>"
                 "<w:uiPriority w:val=\"39\"/><w:unhideWhenUsed/><w:pPr>"
                 "<w:spacing w:after=\"100\"/><w:ind w:left=\"%3\"/></w:pPr></w:style>")
                 .arg(19 + i)
                 .arg(i)
                 .arg((i - 1) * 220)
                 .toLatin1();
    s += "</w:styles>";
    return s;
}

// Each part needs a content type, by its own name or by its extension. The names in the overrides
// must equal those passed to AddFile, with a leading slash; a part renamed in one place alone
// would fall back to the plain xml type.
QByteArray ContentTypesXml() {
    QByteArray s = XmlDecl;
    s += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" "
         "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
    const char* const overrides[][2] = {
        {"/word/document.xml",
         "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"},
        {"/word/styles.xml",
         "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"},
        {"/docProps/app.xml",
         "application/vnd.openxmlformats-officedocument.extended-properties+xml"},
        {"/word/settings.xml",
         "application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml"},
        {"/word/theme/theme1.xml", "application/vnd.openxmlformats-officedocument.theme+xml"},
        {"/word/fontTable.xml",
         "application/vnd.openxmlformats-officedocument.wordprocessingml.fontTable+xml"},
        {"/word/webSettings.xml",
         "application/vnd.openxmlformats-officedocument.wordprocessingml.webSettings+xml"},
        {"/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml"},
    };
    for (const auto& o : overrides)
        s += QByteArray("<Override PartName=\"") + o[0] + "\" ContentType=\"" + o[1] + "\"/>";
    // Types by extension cover parts whose number is not known yet. The bmp, emf and wmf entries
    // serve the pictures, which get their extension from GetPictureExt.
    const char* const defaults[][2] = {
        {"gif", "image/gif"},   {"jpg", "image/jpg"},       {"png", "image/png"},
        {"jpeg", "image/jpeg"}, {"bmp", "image/bmp"},       {"emf", "image/x-emf"},
        {"wmf", "image/x-wmf"}, {"rtf", "application/rtf"}, {"html", "text/html"}};
    for (const auto& d : defaults)
        s += QByteArray("<Default Extension=\"") + d[0] + "\" ContentType=\"" + d[1] + "\"/>";
    s += "</Types>";
    return s;
}

// The default Office theme with the run's font as minor Latin font.
QByteArray ThemeXml(const QString& minorFont) {
    QByteArray s = XmlDecl;
    // The literals with Cyrillic names hold UTF-8 bytes and go through QString back to UTF-8, as
    // the part declares that encoding.
    s += QString::fromUtf8(
             "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
             "name=\"Тема Office\"><a:themeElements><a:clrScheme name=\"Стандартная\">")
             .toUtf8();
    s += "<a:dk1><a:sysClr val=\"windowText\" lastClr=\"000000\"/></a:dk1>"
         "<a:lt1><a:sysClr val=\"window\" lastClr=\"FFFFFF\"/></a:lt1>";
    const char* const colors[][2] = {
        {"dk2", "1F497D"},     {"lt2", "EEECE1"},     {"accent1", "4F81BD"}, {"accent2", "C0504D"},
        {"accent3", "9BBB59"}, {"accent4", "8064A2"}, {"accent5", "4BACC6"}, {"accent6", "F79646"},
        {"hlink", "0000FF"},   {"folHlink", "800080"}};
    for (const auto& c : colors)
        s += QByteArray("<a:") + c[0] + "><a:srgbClr val=\"" + c[1] + "\"/></a:" + c[0] + ">";
    s += QString::fromUtf8("</a:clrScheme><a:fontScheme name=\"Стандартная\">").toUtf8();
    // Fallback fonts per script. Headings and body text mostly share them, but some differ: Khmr
    // has MoolBoran for the major font and DaunPenh for the minor one.
    struct TScript {
        const char* Script;
        const char* Major;
        const char* Minor;
    };
    static const TScript scripts[] = {{"Jpan", "ＭＳ Ｐゴシック", "ＭＳ Ｐゴシック"},
                                      {"Hang", "맑은 고딕", "맑은 고딕"},
                                      {"Hans", "宋体", "宋体"},
                                      {"Hant", "新細明體", "新細明體"},
                                      {"Arab", "Times New Roman", "Arial"},
                                      {"Hebr", "Times New Roman", "Arial"},
                                      {"Thai", "Tahoma", "Tahoma"},
                                      {"Ethi", "Nyala", "Nyala"},
                                      {"Beng", "Vrinda", "Vrinda"},
                                      {"Gujr", "Shruti", "Shruti"},
                                      {"Khmr", "MoolBoran", "DaunPenh"},
                                      {"Knda", "Tunga", "Tunga"},
                                      {"Guru", "Raavi", "Raavi"},
                                      {"Cans", "Euphemia", "Euphemia"},
                                      {"Cher", "Plantagenet Cherokee", "Plantagenet Cherokee"},
                                      {"Yiii", "Microsoft Yi Baiti", "Microsoft Yi Baiti"},
                                      {"Tibt", "Microsoft Himalaya", "Microsoft Himalaya"},
                                      {"Thaa", "MV Boli", "MV Boli"},
                                      {"Deva", "Mangal", "Mangal"},
                                      {"Telu", "Gautami", "Gautami"},
                                      {"Taml", "Latha", "Latha"},
                                      {"Syrc", "Estrangelo Edessa", "Estrangelo Edessa"}};
    // Runs twice, major font first, as the theme schema orders them. The major pass has the fixed
    // Latin font Cambria, while the minor pass leaves its attribute open for the run's font.
    for (int major = 1; major >= 0; --major) {
        s += major ? "<a:majorFont><a:latin typeface=\"Cambria\"/>"
                   : "<a:minorFont><a:latin typeface=\"";
        if (!major) {
            // The font name comes from the run's settings and lands inside an attribute, so
            // quotes, ampersands and angle brackets have to be escaped.
            QString f = minorFont.toHtmlEscaped();
            s += f.toUtf8() + "\"/>";
        }
        s += "<a:ea typeface=\"\"/><a:cs typeface=\"\"/>";
        for (const TScript& t : scripts)
            s += QByteArray("<a:font script=\"") + t.Script + "\" typeface=\"" +
                 (major ? t.Major : t.Minor) + "\"/>";
        s += major ? "</a:majorFont>" : "</a:minorFont>";
    }
    s += QString::fromUtf8("</a:fontScheme><a:fmtScheme name=\"Стандартная\">").toUtf8();
    s +=
        "<a:fillStyleLst><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
        "<a:gradFill rotWithShape=\"1\"><a:gsLst>"
        "<a:gs pos=\"0\"><a:schemeClr val=\"phClr\"><a:tint val=\"50000\"/><a:satMod "
        "val=\"300000\"/></a:schemeClr></a:gs>"
        "<a:gs pos=\"35000\"><a:schemeClr val=\"phClr\"><a:tint val=\"37000\"/><a:satMod "
        "val=\"300000\"/></a:schemeClr></a:gs>"
        "<a:gs pos=\"100000\"><a:schemeClr val=\"phClr\"><a:tint val=\"15000\"/><a:satMod "
        "val=\"350000\"/></a:schemeClr></a:gs>"
        "</a:gsLst><a:lin ang=\"16200000\" scaled=\"1\"/></a:gradFill>"
        "<a:gradFill rotWithShape=\"1\"><a:gsLst>"
        "<a:gs pos=\"0\"><a:schemeClr val=\"phClr\"><a:shade val=\"51000\"/><a:satMod "
        "val=\"130000\"/></a:schemeClr></a:gs>"
        "<a:gs pos=\"80000\"><a:schemeClr val=\"phClr\"><a:shade val=\"93000\"/><a:satMod "
        "val=\"130000\"/></a:schemeClr></a:gs>"
        "<a:gs pos=\"100000\"><a:schemeClr val=\"phClr\"><a:shade val=\"94000\"/><a:satMod "
        "val=\"135000\"/></a:schemeClr></a:gs>"
        "</a:gsLst><a:lin ang=\"16200000\" scaled=\"0\"/></a:gradFill></a:fillStyleLst>"
        "<a:lnStyleLst>"
        "<a:ln w=\"9525\" cap=\"flat\" cmpd=\"sng\" algn=\"ctr\"><a:solidFill><a:schemeClr "
        "val=\"phClr\">"
        "<a:shade val=\"95000\"/><a:satMod val=\"105000\"/></a:schemeClr></a:solidFill><a:prstDash "
        "val=\"solid\"/></a:ln>"
        "<a:ln w=\"25400\" cap=\"flat\" cmpd=\"sng\" algn=\"ctr\"><a:solidFill><a:schemeClr "
        "val=\"phClr\"/>"
        "</a:solidFill><a:prstDash val=\"solid\"/></a:ln>"
        "<a:ln w=\"38100\" cap=\"flat\" cmpd=\"sng\" algn=\"ctr\"><a:solidFill><a:schemeClr "
        "val=\"phClr\"/>"
        "</a:solidFill><a:prstDash val=\"solid\"/></a:ln></a:lnStyleLst>"
        "<a:effectStyleLst>"
        "<a:effectStyle><a:effectLst><a:outerShdw blurRad=\"40000\" dist=\"20000\" dir=\"5400000\" "
        "rotWithShape=\"0\"><a:srgbClr val=\"000000\"><a:alpha "
        "val=\"38000\"/></a:srgbClr></a:outerShdw>"
        "</a:effectLst></a:effectStyle>"
        "<a:effectStyle><a:effectLst><a:outerShdw blurRad=\"40000\" dist=\"23000\" dir=\"5400000\" "
        "rotWithShape=\"0\"><a:srgbClr val=\"000000\"><a:alpha "
        "val=\"35000\"/></a:srgbClr></a:outerShdw>"
        "</a:effectLst></a:effectStyle>"
        "<a:effectStyle><a:effectLst><a:outerShdw blurRad=\"40000\" dist=\"23000\" dir=\"5400000\" "
        "rotWithShape=\"0\"><a:srgbClr val=\"000000\"><a:alpha "
        "val=\"35000\"/></a:srgbClr></a:outerShdw>"
        "</a:effectLst><a:scene3d><a:camera prst=\"orthographicFront\"><a:rot lat=\"0\" lon=\"0\" "
        "rev=\"0\"/>"
        "</a:camera><a:lightRig rig=\"threePt\" dir=\"t\"><a:rot lat=\"0\" lon=\"0\" "
        "rev=\"1200000\"/>"
        "</a:lightRig></a:scene3d><a:sp3d><a:bevelT w=\"63500\" "
        "h=\"25400\"/></a:sp3d></a:effectStyle>"
        "</a:effectStyleLst>"
        "<a:bgFillStyleLst><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
        "<a:gradFill rotWithShape=\"1\"><a:gsLst>"
        "<a:gs pos=\"0\"><a:schemeClr val=\"phClr\"><a:tint val=\"40000\"/><a:satMod "
        "val=\"350000\"/></a:schemeClr></a:gs>"
        "<a:gs pos=\"40000\"><a:schemeClr val=\"phClr\"><a:tint val=\"45000\"/><a:shade "
        "val=\"99000\"/>"
        "<a:satMod val=\"350000\"/></a:schemeClr></a:gs>"
        "<a:gs pos=\"100000\"><a:schemeClr val=\"phClr\"><a:shade val=\"20000\"/><a:satMod "
        "val=\"255000\"/></a:schemeClr></a:gs>"
        "</a:gsLst><a:path path=\"circle\"><a:fillToRect l=\"50000\" t=\"-80000\" r=\"50000\" "
        "b=\"180000\"/>"
        "</a:path></a:gradFill>"
        "<a:gradFill rotWithShape=\"1\"><a:gsLst>"
        "<a:gs pos=\"0\"><a:schemeClr val=\"phClr\"><a:tint val=\"80000\"/><a:satMod "
        "val=\"300000\"/></a:schemeClr></a:gs>"
        "<a:gs pos=\"100000\"><a:schemeClr val=\"phClr\"><a:shade val=\"30000\"/><a:satMod "
        "val=\"200000\"/></a:schemeClr></a:gs>"
        "</a:gsLst><a:path path=\"circle\"><a:fillToRect l=\"50000\" t=\"50000\" r=\"50000\" "
        "b=\"50000\"/>"
        "</a:path></a:gradFill></a:bgFillStyleLst></a:fmtScheme></a:themeElements>"
        "<a:objectDefaults/><a:extraClrSchemeLst/></a:theme>";
    return s;
}

// Six lower-case hex digits in the order red, green, blue, as the markup expects. A TColor keeps
// blue in the higher byte, so 0x800000 becomes "000080". The buffer has room for the digits and
// the closing zero.
QByteArray Hex6(TColor c) {
    c = ColorToRGB(c);
    char buf[8];
    std::snprintf(buf, sizeof buf, "%.2x%.2x%.2x", GetRValue(c), GetGValue(c), GetBValue(c));
    return QByteArray(buf, 6);
}

// ColorToRGB resolves system colours first, and the mask drops the top byte, so that the
// comparison sees the three colour bytes alone.
bool IsWhite(TColor c) {
    return (ColorToRGB(c) & 0xFFFFFF) == 0xFFFFFF;
}

// Markup escaping of cell text with UTF-8 output, in one pass.
void AppendEscaped(QByteArray& out, QStringView s) {
    static const char hex[] = "0123456789ABCDEF";
    for (qsizetype i = 0; i < s.size(); ++i) {
        char32_t c = s[i].unicode();
        // Characters with a meaning in markup become entities, quotes too, since the same routine
        // fills attributes such as font names and bookmark names. The percent sign and the degree
        // sign are written as numeric references.
        switch (c) {
        case '"':
            out += "&quot;";
            continue;
        case '%':
            out += "&#37;";
            continue;
        case '&':
            out += "&amp;";
            continue;
        case '\'':
            out += "&apos;";
            continue;
        case '<':
            out += "&lt;";
            continue;
        case '>':
            out += "&gt;";
            continue;
        case 176:
            out += "&#176;";
            continue;
        default:
            break;
        }
        // XML 1.0 has no form for these control characters, not even as a reference, so they turn
        // into visible text: character 1 becomes "%01". Tab, line feed and carriage return are
        // allowed and pass through.
        if (c < 0x20 && c != 9 && c != 10 && c != 13) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
            continue;
        }
        if (c < 0x80) {
            out += char(c);
            continue;
        }
        // A valid surrogate pair is joined into one code point and its second half skipped, so it
        // makes one four-byte sequence. U+D83D followed by U+DE00 becomes U+1F600, written as F0
        // 9F 98 80.
        if (QChar::isHighSurrogate(c) && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(char16_t(c), s[i + 1].unicode());
            ++i;
        } else if (QChar::isSurrogate(c)) {
            // Half a pair has no valid UTF-8 form and would make the whole part unreadable, so the
            // replacement character takes its place.
            c = 0xFFFD;
        }
        // The lead byte tells the length: two bytes below 0x800, three below 0x10000, else four.
        // U+00E9 gives C3 A9; the last six bits are added after the branches, as each length ends
        // with them.
        if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
        } else {
            if (c < 0x10000) {
                out += char(0xE0 | (c >> 12));
            } else {
                out += char(0xF0 | (c >> 18));
                out += char(0x80 | ((c >> 12) & 0x3F));
            }
            out += char(0x80 | ((c >> 6) & 0x3F));
        }
        out += char(0x80 | (c & 0x3F));
    }
}

// Reads `prefix` + quoted value at pos; returns the value and moves pos
// past the closing quote, or returns false.
bool TakeQuoted(const QString& s, qsizetype& pos, QLatin1StringView prefix, QString& value) {
    // The prefix includes the opening quote, so the value starts right after it. On a mismatch or
    // without a closing quote, pos and value stay as they were.
    if (!QStringView(s).mid(pos).startsWith(prefix)) return false;
    const qsizetype start = pos + prefix.size();
    const qsizetype end = s.indexOf(u'"', start);
    if (end < 0) return false;
    value = s.mid(start, end - start);
    pos = end + 1;
    return true;
}

bool TakeLiteral(const QString& s, qsizetype& pos, QLatin1StringView lit) {
    while (pos < s.size() && s[pos] == u' ') ++pos;
    // Blanks before the literal are skipped, so a tag may end with or without a space before its
    // slash. Unlike in TakeQuoted, pos may have moved over those blanks when the result is false.
    if (!QStringView(s).mid(pos).startsWith(lit)) return false;
    pos += lit.size();
    return true;
}

} // namespace

// ---- pictures -------------------------------------------------------------------

bool TDOCPicture::LoadFromBytes(const QByteArray& Data) {
    // The bytes are stored first because GetPictureType looks at the member. Data of an unknown
    // kind is dropped again, and the false result tells WriteData to put an empty paragraph in
    // place of the picture.
    Picture = Data;
    if (GetPictureType() != 0) return true;
    Picture.clear();
    return false;
}

// Recognises the format by content, not by a name: 7 is a bitmap, 3 an enhanced metafile, 2 a
// Windows metafile and 0 anything else. GetPictureExt and PictureExtent switch on the same
// numbers, so a new kind has to be added in all three.
int TDOCPicture::GetPictureType() const {
    const QByteArray& p = Picture;
    // A bitmap file whose header names its size: core or info header of
    // some version, width and height not zero.
    if (p.size() >= 26 && p.startsWith("BM")) {
        // The size of the info header tells its version. The 12-byte core header keeps width and
        // height as 16-bit values at 18 and 20; the longer ones use 32-bit values at 18 and 22,
        // which is why 26 bytes are required.
        const qint32 header = qFromLittleEndian<qint32>(p.constData() + 14);
        const bool core = header == 12;
        const bool info = header == 40 || header == 52 || header == 56 || header == 64 ||
                          header == 108 || header == 124;
        const qint32 w = core ? qFromLittleEndian<quint16>(p.constData() + 18)
                              : qFromLittleEndian<qint32>(p.constData() + 18);
        const qint32 h = core ? qFromLittleEndian<quint16>(p.constData() + 20)
                              : qFromLittleEndian<qint32>(p.constData() + 22);
        // The height may be negative, which marks a bitmap stored from the top row down;
        // PictureExtent takes its absolute value.
        if ((core || info) && w > 0 && h != 0) return 7;
    }
    if (p.size() >= 44 && p.mid(40, 4) == " EMF") return 3;
    // Either the key of a placeable metafile or a plain header, in memory or disk form. The plain
    // signatures contain zero bytes, so they are built with an explicit length of 4; as C strings
    // they would end at the first zero.
    if (p.size() >= 18 &&
        (p.startsWith("\xD7\xCD\xC6\x9A") || p.startsWith(QByteArray("\x01\x00\x09\x00", 4)) ||
         p.startsWith(QByteArray("\x02\x00\x09\x00", 4))))
        return 2;
    return 0;
}

QString TDOCPicture::GetPictureExt() const {
    switch (GetPictureType()) {
    case 7:
        return QStringLiteral(".bmp");
    case 3:
        return QStringLiteral(".emf");
    case 2:
        return QStringLiteral(".wmf");
    default:
        return {};
    }
}

namespace {

// Reads past the end give 0 instead of touching foreign memory. In PictureExtent such a zero leads
// to the default size of one inch when the extent comes out as zero or less.
qint32 I32At(const QByteArray& b, int at) {
    return at + 4 <= b.size() ? qFromLittleEndian<qint32>(b.constData() + at) : 0;
}
qint16 I16At(const QByteArray& b, int at) {
    return at + 2 <= b.size() ? qFromLittleEndian<qint16>(b.constData() + at) : 0;
}

// Size of a picture in EMU (914400 to the inch): bitmaps at 96 pixels to the
// inch, metafiles by their frame; one inch where the file does not say.
void PictureExtent(const TDOCPicture& p, qint64& cx, qint64& cy) {
    // The results are first computed in the picture's own units and then brought to EMU, in 64
    // bits, since the products can exceed 32 bits.
    const QByteArray& b = p.Picture;
    cx = cy = 0;
    switch (p.GetPictureType()) {
    case 7:
        if (I32At(b, 14) == 12) {
            cx = quint16(I16At(b, 18));
            cy = quint16(I16At(b, 20));
        } else {
            cx = I32At(b, 18);
            // Widened before taking the absolute value, because the smallest 32-bit number has no
            // positive counterpart in 32 bits.
            cy = std::abs(qint64(I32At(b, 22)));
        }
        // One pixel at 96 to the inch is 914400 / 96 = 9525 EMU, so a bitmap of 100 by 50 pixels
        // becomes 952500 by 476250.
        cx *= 9525;
        cy *= 9525;
        break;
    case 3: // frame in 0.01 mm
        // A hundredth of a millimetre is 360 EMU. A frame 2540 units wide gives 914400, exactly
        // one inch.
        cx = (qint64(I32At(b, 32)) - I32At(b, 24)) * 360;
        cy = (qint64(I32At(b, 36)) - I32At(b, 28)) * 360;
        break;
    case 2:
        // The placeable header alone names its units per inch, and a divisor of zero or less is
        // refused. With 1440 units to the inch, a box 720 units wide becomes 457200 EMU. Other
        // metafiles stay at 0 and get the one-inch default below.
        if (b.startsWith("\xD7\xCD\xC6\x9A") && I16At(b, 14) > 0) {
            const qint64 inch = I16At(b, 14);
            cx = (qint64(I16At(b, 10)) - I16At(b, 6)) * 914400 / inch;
            cy = (qint64(I16At(b, 12)) - I16At(b, 8)) * 914400 / inch;
        }
        break;
    }
    // Between 1/96 inch and 20 inches.
    auto fit = [](qint64& v) { v = v <= 0 ? 914400 : std::clamp<qint64>(v, 9525, 20 * 914400); };
    // Each axis is limited separately, so a very large or very small picture may change its
    // proportions: a bitmap 4000 pixels wide is cut to 18288000 EMU, while its height stays if it
    // is within the limits.
    fit(cx);
    fit(cy);
}

// Grid columns in twips for column widths in characters: 105 twips (seven
// pixels) to a character, ten characters for a width of 0. A table wider
// than the text of a Letter or A4 page (9,000 twips, or the given text
// width) is fitted to it: each
// column gets the mean of its proportional share and of its width with the
// widest columns cut to a common width, so wide columns stay wider and
// narrow ones stay readable.
QByteArray GridColumns(const std::vector<int>& Chars, qint64 textWidth = 9000) {
    constexpr qint64 perChar = 105;
    std::vector<qint64> w;
    // Ten-character columns give 1050 twips each. Three of them make 3150, which is below the text
    // width, so they go out unchanged.
    for (int c : Chars) w.push_back((c > 0 ? c : 10) * perChar);
    const qint64 total = std::accumulate(w.begin(), w.end(), qint64(0));
    if (total > textWidth) {
        std::vector<qint64> sorted = w;
        std::sort(sorted.begin(), sorted.end());
        // Finds the common width for the widest columns: narrow ones are served in full while all
        // the remaining ones could have the same width. For widths 1050, 2100 and 10500 in 9000
        // twips, the first two leave 5850, which becomes the cap of the third.
        qint64 left = textWidth;
        size_t k = 0;
        while (k < sorted.size() && sorted[k] * qint64(sorted.size() - k) <= left)
            left -= sorted[k++];
        // The divisor cannot be zero: the loop would take all columns only if their sum fitted,
        // and then this branch is not entered.
        const qint64 cap = left / qint64(sorted.size() - k);
        // With the widths 1050, 2100 and 10500 the shares are 692, 1384 and 6923, and the means
        // with the capped widths are 871, 1742 and 6386, together 8999. Rounding down keeps the
        // sum inside the text width, and the minimum of 1 avoids columns of no width.
        for (qint64& t : w) t = std::max<qint64>(1, (t * textWidth / total + std::min(t, cap)) / 2);
    }
    QByteArray r;
    for (qint64 t : w) r += "<w:gridCol w:w=\"" + QByteArray::number(t) + "\"/>";
    return r;
}

// Id and file name both come from the position in lstObjects, so WriteData and InternalFileClose
// arrive at the same values without storing them. The list must not be reordered or shortened in
// between. The prefix keeps these ids apart from the fixed rId1 to rId5.
QByteArray PictureId(size_t index) {
    return "rIdPic" + QByteArray::number(qulonglong(index + 1));
}

QString PictureFile(const TDOCPicture& p, size_t index) {
    return QStringLiteral("media/image%1%2").arg(index + 1).arg(p.GetPictureExt());
}

} // namespace

// ---- writer ------------------------------------------------------------------------

TQVExportToWordX::TQVExportToWordX(QObject* AOwner) : TQVExportToCellFile(AOwner) {
    SetTableType(teWord2007);
    ApplyDefaultFont(DefaultFont, true);
    // Swaps the extension of the preset file name. Without a dot lastIndexOf gives -1, and
    // left(-1) returns the whole name, so the extension is simply appended.
    SetFileName(FileName().left(FileName().lastIndexOf(u'.')) + Extension());
}

TQVExportToWordX::~TQVExportToWordX() = default;

// Takes ownership of obj. The returned position is what GetID and the file name of a chunk are
// later derived from, so it stays valid until the list is cleared at the start or end of a run;
// objects have to be added during the run.
int TQVExportToWordX::AddObjectToDocument(TDOCObject* obj) {
    lstObjects.emplace_back(obj);
    return int(lstObjects.size()) - 1;
}

void TQVExportToWordX::ApplyDefaultFont(TFont& AFont, bool ReadOwner) {
    TQVExportToCellFile::ApplyDefaultFont(AFont, ReadOwner);
    // The base class runs first and the values of this format replace its font name and size, so
    // the order matters. Without ReadOwner the base result stands.
    if (ReadOwner) {
        AFont.Name = QStringLiteral("Calibri");
        AFont.Size = 11;
    }
}

void TQVExportToWordX::InternalBeforeProcess() {
    TQVExportToCellFile::InternalBeforeProcess();
    // Leftovers of an earlier run go first, since old objects would shift the positions and so the
    // ids of new ones. The default font opens the list, so the font table has at least this entry.
    lstFonts.clear();
    lstObjects.clear();
    lstFonts.push_back(DefaultFont);
}

void TQVExportToWordX::InternalAfterProcess() {
    lstFonts.clear();
    lstObjects.clear();
    TQVExportToCellFile::InternalAfterProcess();
}

void TQVExportToWordX::InternalFileCreate(const QString& AFileName) {
    TQVExportToCellFile::InternalFileCreate(AFileName);
    fsDOCX = std::make_unique<TZipArchive>();
    // Nothing of a previous file may leak into this one: writer, text, level stack and row count
    // all start empty. The reserve of 262144 bytes equals the threshold in FlushDoc, which spares
    // most of the regrowing.
    FDocWriter.reset();
    FDoc.clear();
    FDoc.reserve(1 << 18);
    FLevels.clear();
    // Counts the table rows whose end tag is still due. WriteRowStart and embedded levels raise
    // it, CloseOpenRow and WriteDataEnd lower it, and WriteDataBegin compares it with the level to
    // see whether the parent row is still open.
    OpenedTRtagCount = 0;
    FFileOpen = true;
}

void TQVExportToWordX::Doc(const char* s) {
    FDoc += s;
}

void TQVExportToWordX::DocText(QStringView s) {
    AppendEscaped(FDoc, s);
}

void TQVExportToWordX::DocRunText(QStringView s) {
    // Line breaks and tabs are elements of the run: inside w:t readers show
    // them as blanks.
    qsizetype start = 0;
    // Each break or tab closes the current text element, adds its own element and opens a new text
    // element. The caller must therefore already have opened one and closes the last one itself.
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c != u'\r' && c != u'\n' && c != u'\t') continue;
        DocText(s.sliced(start, i - start));
        FDoc += c == u'\t' ? "</w:t><w:tab/><w:t xml:space=\"preserve\">"
                           : "</w:t><w:br/><w:t xml:space=\"preserve\">";
        // A carriage return with a line feed is one break, so the second character is skipped;
        // either of them alone counts as a break too.
        if (c == u'\r' && i + 1 < s.size() && s[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    DocText(s.sliced(start));
}

void TQVExportToWordX::FlushDoc(bool force) {
    // Without a writer the text stays in FDoc to the end, for the handler. Otherwise it is written
    // once 262144 bytes have gathered, or at once when forced; a short write raises EWriteError.
    if (!FDocWriter || (!force && FDoc.size() < (1 << 18))) return;
    if (FDocWriter->write(FDoc) != FDoc.size()) throw EWriteError(FDocWriter->errorString());
    // Resizing to zero keeps the allocated buffer for the next rows, which clear() would release.
    FDoc.resize(0);
}

namespace {

// Margins in twips from the page setup, in its measure.
double Twips(double v, TQVXMeasure m) {
    // A twip is a twentieth of a point, so an inch has 1440 and a pica, a sixth of an inch, has
    // 240. 2.54 centimetres come out as 1440 again. Unknown measures count as points.
    switch (m) {
    case emInch:
        return v * 1440;
    case emCentimeters:
        return v * 1440 / 2.54;
    case emPicas:
        return v * 240;
    case emPoint:
    default:
        return v * 20;
    }
}

} // namespace

void TQVExportToWordX::SetSection(double Width, double Height, bool Landscape,
                                  const double Margins[4]) {
    // Page size and margins arrive in twips, margins in the order left, top, right, bottom. Values
    // are rounded to whole twips, and margins are held between 0 and 31680, which is 22 inches.
    auto n = [](double twips) { return QByteArray::number(qint64(std::floor(twips + 0.5))); };
    auto m = [](double twips) { return std::clamp(twips, 0.0, 31680.0); };
    const double top = m(Margins[1]), bottom = m(Margins[3]);
    // The section is kept in a member because it has to be the last element of the body;
    // InternalFileClose appends it. WriteHeader can thus still replace it. Header and footer sit
    // at half the margin, but at most half an inch in: a top margin of 1440 gives 720, one of 1000
    // gives 500.
    FSectPr = "<w:sectPr><w:pgSz w:w=\"" + n(Width) + "\" w:h=\"" + n(Height) + "\"" +
              (Landscape ? " w:orient=\"landscape\"" : "") + "/><w:pgMar w:top=\"" + n(top) +
              "\" w:right=\"" + n(m(Margins[2])) + "\" w:bottom=\"" + n(bottom) + "\" w:left=\"" +
              n(m(Margins[0])) + "\" w:header=\"" + n(std::min(720.0, top / 2)) + "\" w:footer=\"" +
              n(std::min(720.0, bottom / 2)) + "\" w:gutter=\"0\"/></w:sectPr>";
}

void TQVExportToWordX::WriteFileBegin() {
    TQVExportToCellFile::WriteFileBegin();
    // The page: paper of the locale, margins of the page setup or one inch.
    {
        // The fit setting is copied once per file, so that all tables of the file follow the same
        // choice even if the property changes during the run.
        FFitted = AutoFitColumns;
        FFit = {};
        FFitTwips.clear();
        const TQVXPaper paper = QVXLocalePaper();
        const bool landscape = PageSetup.Orientation == emLandscape;
        double margins[4] = {1440, 1440, 1440, 1440};
        if (!PageSetup.UseDefault) {
            margins[0] = Twips(PageSetup.LeftMargin, PageSetup.Measure);
            margins[1] = Twips(PageSetup.TopMargin, PageSetup.Measure);
            margins[2] = Twips(PageSetup.RightMargin, PageSetup.Measure);
            margins[3] = Twips(PageSetup.BottomMargin, PageSetup.Measure);
        }
        // The paper is given in points and upright; landscape swaps the two sides. A4 or Letter
        // heights and widths turn into twips by the factor 20.
        SetSection((landscape ? paper.Height : paper.Width) * 20,
                   (landscape ? paper.Width : paper.Height) * 20, landscape, margins);
    }
    TZipArchive& z = *fsDOCX;
    // AddFile returns the index of the new entry and SetUncompressed fills it. These parts do not
    // depend on the rows, so they can go in before the document part is opened.
    auto part = [&](const char* name, const QByteArray& body) {
        z.SetUncompressed(z.AddFile(QLatin1String(name), 0), body);
    };
    auto folder = [&](const char* name) { z.AddFile(QLatin1String(name), ZipDirectoryAttribute); };
    folder("_rels");
    part("_rels/.rels", QByteArray(XmlDecl) + RootRels);
    folder("docProps");
    part("docProps/app.xml", QByteArray(XmlDecl) + AppXml);
    const QByteArray now = GetXMLDateTime(QDateTime::currentDateTime()).toLatin1() + 'Z';
    QByteArray core = XmlDecl;
    core += "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/"
            "core-properties\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
            "xmlns:dcterms=\"http://purl.org/dc/terms/\" "
            "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" "
            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
            "<dc:title></dc:title><dc:subject>";
    // Escaped like cell text, as it becomes the content of an element.
    AppendEscaped(core, KeyGenerator);
    core += "</dc:subject><dc:creator>QVExport suite</dc:creator><cp:keywords></cp:keywords>"
            "<dc:description></dc:description><cp:lastModifiedBy>QVExport suite</cp:lastModifiedBy>"
            "<cp:revision>1</cp:revision><dcterms:created xsi:type=\"dcterms:W3CDTF\">" +
            now + "</dcterms:created><dcterms:modified xsi:type=\"dcterms:W3CDTF\">" + now +
            "</dcterms:modified></cp:coreProperties>";
    part("docProps/core.xml", core);
    folder("word");
    folder("word/_rels");
    folder("word/theme");
    // The theme takes the run's default font; text without a font of its own gets it through the
    // minor font reference in the style defaults.
    part("word/theme/theme1.xml", ThemeXml(DefaultFont.Name));
    part("word/settings.xml", QByteArray(XmlDecl) + SettingsXml);
    // One name for the part, its relationship and its content type.
    part("word/webSettings.xml", QByteArray(XmlDecl) + WebSettingsXml);
    part("word/styles.xml", StylesXml());
    part("[Content_Types].xml", ContentTypesXml());
    // The document comes next in the package; it is streamed while rows are
    // written unless a handler wants to see it whole.
    const int doc = z.AddFile(QStringLiteral("word/document.xml"), 0);
    // The choice between streaming and collecting is made here for the whole file.
    // InternalFileClose later tells the two apart by whether a writer exists.
    if (!OnBeforeWriteStream) FDocWriter = z.OpenEntryWriter(doc);
    FDoc += XmlDecl;
    FDoc += "<w:document xmlns:ve=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
            "xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
            "xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\" "
            "xmlns:v=\"urn:schemas-microsoft-com:vml\" "
            "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
            "xmlns:w10=\"urn:schemas-microsoft-com:office:word\" "
            "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
            "xmlns:wne=\"http://schemas.microsoft.com/office/word/2006/wordml\"><w:body>";
}

void TQVExportToWordX::WriteHeader() {
    // The fit needs the texts and the number of grid columns, so WriteDimensions and WriteColWidth
    // have to run before. It replaces the section from WriteFileBegin, since the fit may pick
    // another page size, orientation or margins.
    if (FFitted) {
        std::vector<TQVXFitColumn> cols = FitColumns();
        if (CurrentLayout() != elColumnar)
            cols = QVXFoldFitColumns(cols, AdditionalHeaderCount, FGridCount);
        // FGridCount decides the number of columns: surplus ones are cut, and missing ones repeat
        // the last, or a default column when there is none.
        cols.resize(size_t(FGridCount), cols.empty() ? TQVXFitColumn{} : cols.back());
        TQVXFitPage page;
        page.Paper = QVXLocalePaper();
        // The fit works in points. The table style has 108 twips, or 5.4 points, of padding on
        // each side of a cell, and one point is added for the borders.
        page.Orientation = PageSetup.Orientation;
        // Cell margins of the table style and the borders.
        page.CellPadding = 2 * 5.4 + 1;
        if (!PageSetup.UseDefault) {
            page.Left = Twips(PageSetup.LeftMargin, PageSetup.Measure) / 20;
            page.Top = Twips(PageSetup.TopMargin, PageSetup.Measure) / 20;
            page.Right = Twips(PageSetup.RightMargin, PageSetup.Measure) / 20;
            page.Bottom = Twips(PageSetup.BottomMargin, PageSetup.Measure) / 20;
        }
        FFit = QVXFitTable(cols, page);
        // Whole twips, rounded down so that the table stays inside the text.
        FFitTwips.clear();
        // Rounding the running edge instead of each width keeps the errors from adding up. Two
        // columns of 10.03 points end at 200.6 and 401.2 twips, giving 200 and 201, together 401.
        double x = 0;
        int at = 0;
        for (double w : FFit.Widths) {
            x += w * 20;
            const int edge = int(std::floor(x));
            FFitTwips.push_back(std::max(1, edge - at));
            at = edge;
        }
        const double margins[4] = {FFit.Left * 20, FFit.Top * 20, FFit.Right * 20,
                                   FFit.Bottom * 20};
        SetSection(FFit.PageWidth * 20, FFit.PageHeight * 20, FFit.Landscape, margins);
    }
    TQVExportToCellFile::WriteHeader();
}

// Output columns of the table with their longest texts and titles, in the
// fonts the cells show them in.
std::vector<TQVXFitColumn> TQVExportToWordX::FitColumns() {
    return TableFitColumns(Has(soColorsFonts));
}

// Line break and indentation for readable markup; the number of steps has no effect on the
// document itself.
void TQVExportToWordX::ShiftRow(int n) {
    FDoc += "\r\n";
    for (int i = 0; i < n; ++i) FDoc += "  ";
}

void TQVExportToWordX::ColSpan(int n) {
    // A cell over a single column needs no span, so counts below 2 add no properties.
    if (n < 2) return;
    FDoc += "<w:tcPr><w:gridSpan w:val=\"" + QByteArray::number(n) + "\"/></w:tcPr>";
}

int TQVExportToWordX::GridColumnCount(const TQVXDataLevel* level) const {
    // No level stands for the main table, whose columns were counted by WriteColWidth. Detail
    // levels count their own exported columns.
    if (!level) return FGridCount;
    return ExportedColumnCount(level->Columns);
}

void TQVExportToWordX::TableStart(const TQVXDataLevel* level) {
    // Opens a table, level being nullptr for the main one. The indentation comes from the current
    // data level, not from the argument, which is why WriteDataEnd changes that level for a moment
    // when it continues a parent table.
    ShiftRow(Statistic.CurrentDataLevel);
    FDoc += "<w:tbl name=\"";
    DocText(level ? level->Caption : QStringLiteral("Main"));
    // The fitted main table uses fixed layout, so that readers keep the computed widths instead of
    // adapting them to the contents. WriteData gives its cells the same widths.
    if (FFitted && !level && !FFitTwips.empty()) {
        // Fixed widths that add up to at most the text width.
        const int total = std::accumulate(FFitTwips.begin(), FFitTwips.end(), 0);
        FDoc += "\"><w:tblPr><w:tblStyle w:val=\"a3\"/><w:tblW w:w=\"" + QByteArray::number(total) +
                "\" w:type=\"dxa\"/><w:tblLayout w:type=\"fixed\"/></w:tblPr><w:tblGrid>";
        for (int t : FFitTwips) FDoc += "<w:gridCol w:w=\"" + QByteArray::number(t) + "\"/>";
        FDoc += "</w:tblGrid>";
        strColumnWidths.clear();
        return;
    }
    FDoc += "\"><w:tblPr><w:tblStyle w:val=\"a3\"/><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr>";
    // Every table gets the grid of its own columns.
    std::vector<int> widths;
    if (!level) {
        // FGridCount cannot exceed the size of arrColWidths, as WriteColWidth raises it for valid
        // positions alone, so this range stays inside the vector.
        widths.assign(arrColWidths.begin(), arrColWidths.begin() + FGridCount);
    } else {
        for (const auto& c : level->Columns)
            if (IsExported(c.get())) widths.push_back(c->Width);
    }
    FDoc += "<w:tblGrid>";
    // Widths here are in characters. With fitting on, the text width of the fitted page replaces
    // the default of 9000 twips, so detail tables keep within the same margins.
    FDoc += FFitted ? GridColumns(widths, qint64(FFit.TextWidth() * 20)) : GridColumns(widths);
    FDoc += "</w:tblGrid>";
    strColumnWidths.clear();
}

void TQVExportToWordX::TableFinish() {
    ShiftRow(Statistic.CurrentDataLevel);
    FDoc += "</w:tbl>\r\n";
}

void TQVExportToWordX::CloseOpenRow() {
    // The caller checks that a row is open; otherwise the count would fall below the real number
    // of open rows.
    FDoc += "</w:tr>";
    --OpenedTRtagCount;
}

void TQVExportToWordX::WriteDimensions(int, int intColCount) {
    strColumnWidths.clear();
    // Columns that get no width later keep 0, which GridColumns turns into ten characters. A
    // negative count is taken as no columns.
    arrColWidths.assign(size_t(std::max(0, intColCount)), 0);
    FGridCount = 0;
}

void TQVExportToWordX::WriteColWidth(int intCurColumn, int intColWidth) {
    strColumnWidths += QStringLiteral("<w:gridCol w:w=\"%1\"/>").arg(intColWidth);
    if (intCurColumn >= 0 && size_t(intCurColumn) < arrColWidths.size()) {
        arrColWidths[size_t(intCurColumn)] = intColWidth;
        // The grid reaches to the highest column seen, so widths may come in any order: column 4
        // alone makes a grid of five.
        FGridCount = std::max(FGridCount, intCurColumn + 1);
    }
}

void TQVExportToWordX::WriteDataBegin() {
    TQVExportToCellFile::WriteDataBegin();
    const int level = Statistic.CurrentDataLevel;
    const TQVXDataLevel* L = level > 0 ? Statistic.CurrentDetailLevel : nullptr;
    if (L) {
        const TQVXDataLevel* parent = FLevels.empty() ? nullptr : FLevels.back();
        // An embedded level lives in a row of its parent table: an empty cell for the shift, then
        // a cell that holds the nested table. The parent row still open is closed first, because a
        // row cannot contain another row directly.
        if (L->Options.testFlag(dloEmbededInParentLevel)) {
            if (level == OpenedTRtagCount) CloseOpenRow();
            const int cols = GridColumnCount(parent);
            ShiftRow(level - 1);
            FDoc += "<w:tr><w:tc>";
            ColSpan(L->ShiftCount);
            FDoc += "<w:p></w:p></w:tc><w:tc>";
            ColSpan(cols - L->ShiftCount);
            // The host row stays open for as long as the nested table lasts. At level 1 the count
            // is therefore 1 before the nested rows begin and 2 inside one, so the comparison
            // above works the same way one level further down.
            ++OpenedTRtagCount;
        } else {
            if (OpenedTRtagCount >= level) CloseOpenRow();
            ShiftRow(level - 1);
            // A level that is not embedded interrupts its parent table. The paragraph between them
            // matters, as Word joins tables that follow each other directly.
            FDoc += "</w:tbl>\r\n<w:p></w:p>";
        }
        // The stack holds the open detail levels, innermost last. The parent was read from its top
        // before this push, and WriteDataEnd pops in the same order.
        FLevels.push_back(L);
    }
    FDoc += "\r\n";
    TableStart(L);
    if (L) WriteLevelCaptionRow();
}

void TQVExportToWordX::WriteDataEnd() {
    if (FFileOpen && fsDOCX) {
        const int level = Statistic.CurrentDataLevel;
        TableFinish();
        if (level > 0 && !FLevels.empty()) {
            const TQVXDataLevel* L = FLevels.back();
            FLevels.pop_back();
            const TQVXDataLevel* parent = FLevels.empty() ? nullptr : FLevels.back();
            if (L->Options.testFlag(dloEmbededInParentLevel)) {
                ShiftRow(level - 1);
                // A cell has to end with a paragraph, so one follows the nested table before cell
                // and host row are closed. The empty row after it spans all columns of the parent
                // and separates the detail from the next row.
                FDoc += "<w:p></w:p></w:tc></w:tr>";
                ShiftRow(level - 1);
                FDoc += "<w:tr><w:tc>";
                ColSpan(GridColumnCount(parent));
                FDoc += "<w:p></w:p></w:tc></w:tr>";
                // Balances the count raised for the host row in WriteDataBegin. The separating row
                // is opened and closed in place and so is not counted.
                --OpenedTRtagCount;
            } else {
                FDoc += "<w:p></w:p>";
                // The parent table continues as a new table.
                const int saved = Statistic.CurrentDataLevel;
                // TableStart and its indentation read the current level from Statistic, so it is
                // lowered to the parent's for this call and then put back, as the base class still
                // has to see the real level.
                Statistic.CurrentDataLevel = level - 1;
                TableStart(parent);
                Statistic.CurrentDataLevel = saved;
            }
        }
        FlushDoc(false);
    }
    TQVExportToCellFile::WriteDataEnd();
}

void TQVExportToWordX::WriteRowStart() {
    TQVExportToCellFile::WriteRowStart();
    // Outside the data area there is no table, and WriteData puts its texts into the body as plain
    // paragraphs, so no row is opened.
    if (!IsDataArea) return;
    ShiftRow(Statistic.CurrentDataLevel);
    FDoc += "<w:tr w:rsidR=\"00787145\" w:rsidTr=\"00787145\">";
    ++OpenedTRtagCount;
}

void TQVExportToWordX::WriteRowEnd() {
    // A detail level may already have closed this row in WriteDataBegin; the check of the count
    // keeps a second end tag out. Flushing after each row is cheap, since nothing is written below
    // the threshold.
    if (IsDataArea && OpenedTRtagCount > 0) CloseOpenRow();
    TQVExportToCellFile::WriteRowEnd();
    FlushDoc(false);
}

bool TQVExportToWordX::WriteMarkup(const QString& text, bool inCell, const QByteArray& pOpen,
                                   const QByteArray& rPr) {
    // Accepts cell text that is itself markup, in two forms: a chunk reference or a bookmark
    // around a text. The text must match an object in lstObjects. False is returned before
    // anything is appended to FDoc, so WriteData can still write the same text as ordinary,
    // escaped content.
    qsizetype pos = 0;
    QString id;
    if (TakeQuoted(text, pos, QLatin1StringView("<w:altChunk r:id=\""), id)) {
        if (!TakeLiteral(text, pos, QLatin1StringView("/>"))) return false;
        while (pos < text.size() && text[pos].isSpace()) ++pos;
        // Anything after the closing of the tag, apart from white space, makes the whole text
        // ordinary content.
        if (pos != text.size()) return false;
        for (size_t i = 0; i < lstObjects.size(); ++i) {
            const TDOCObject* o = lstObjects[i].get();
            if ((o->ObjectKind == dokRTF || o->ObjectKind == dokHTML) && o->GetID(int(i)) == id) {
                // A chunk is a block of its own: in the cell (which still
                // ends with a paragraph) or in the body.
                FDoc += "<w:altChunk r:id=\"";
                DocText(id);
                FDoc += "\"/>";
                // A cell may not end with the chunk, so an empty paragraph follows it; in the body
                // none is needed.
                if (inCell) FDoc += "<w:p/>";
                return true;
            }
        }
        return false;
    }
    QString bid, name;
    pos = 0;
    if (TakeQuoted(text, pos, QLatin1StringView("<w:bookmarkStart w:id=\""), bid)) {
        if (!TakeLiteral(text, pos, QLatin1StringView("w:name=\""))) return false;
        const qsizetype end = text.indexOf(u'"', pos);
        if (end < 0) return false;
        name = text.mid(pos, end - pos);
        pos = end + 1;
        if (!TakeLiteral(text, pos, QLatin1StringView("/>"))) return false;
        // Both number and name have to agree with a registered bookmark. If several do, the last
        // one is used.
        const TDOCBookmark* mark = nullptr;
        for (const auto& o : lstObjects)
            if (o->ObjectKind == dokBookmark) {
                auto* b = static_cast<const TDOCBookmark*>(o.get());
                if (QString::number(b->TocID) == bid && b->GetName() == name) mark = b;
            }
        if (!mark) return false;
        QString rest = text.mid(pos);
        const QString endTag = QStringLiteral("<w:bookmarkEnd w:id=\"%1\"/>").arg(bid);
        // The end tag is written anew below, so it is cut off here. A text with bookmark 3 around
        // "Total" leaves "Total" as the content of the run; an empty rest gives a bookmark without
        // a run.
        if (rest.endsWith(endTag)) rest.chop(endTag.size());
        FDoc += pOpen;
        FDoc += "<w:bookmarkStart w:id=\"" + QByteArray::number(mark->TocID) + "\" w:name=\"";
        DocText(name);
        FDoc += "\"/>";
        if (!rest.isEmpty()) {
            FDoc += "<w:r>" + rPr + "<w:t>";
            DocText(rest);
            FDoc += "</w:t></w:r>";
        }
        FDoc += "<w:bookmarkEnd w:id=\"" + QByteArray::number(mark->TocID) + "\"/></w:p>";
        return true;
    }
    return false;
}

void TQVExportToWordX::WriteData(TQVXCell& Cell) {
    PrepareCell(Cell);
    const bool inCell = IsDataArea;
    if (inCell) {
        // Cells of the fitted main table take their column's width.
        if (FFitted && Statistic.CurrentDataLevel == 0 && Cell.Col >= 0 &&
            size_t(Cell.Col) < FFitTwips.size())
            FDoc += "<w:tc><w:tcPr><w:tcW w:w=\"" +
                    QByteArray::number(FFitTwips[size_t(Cell.Col)]) + "\" w:type=\"dxa\"/>";
        else
            FDoc += "<w:tc><w:tcPr><w:tcW w:w=\"0\" w:type=\"auto\"/>";
        // White is the page colour, so shading is left out for it, which keeps the markup small.
        if (!IsWhite(Cell.Color))
            FDoc +=
                "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"" + Hex6(Cell.Color) + "\" />";
        FDoc += "</w:tcPr>";
    }
    TCellType t = Cell.Type;
    if (Has(soFieldMask)) t = ctString;
    if (Cell.Text.isEmpty()) t = ctBlank;
    const bool graphicField = Cell.Field && Cell.Field->IsBlob() && !Cell.Field->IsNull() &&
                              Cell.Field->DataType() == ftGraphic;
    // Pictures come either from a graphic field, as bytes, or from a cell of graphic type, whose
    // text carries one byte per character and is turned back by toLatin1.
    if (graphicField || Cell.Type == ctGraphic) {
        auto pic = std::make_unique<TDOCPicture>();
        pic->FromCol = quint16(Cell.Col);
        pic->ToCol = quint16(Cell.Col + 1);
        pic->FromRow = pic->ToRow = quint16(Cell.Row);
        QByteArray data = graphicField ? Cell.Field->AsBytes() : Cell.Text.toLatin1();
        if (pic->LoadFromBytes(data)) {
            // An inline picture; its part and relationship follow at the end.
            const size_t index = lstObjects.size();
            qint64 cx, cy;
            PictureExtent(*pic, cx, cy);
            const QByteArray ext =
                "cx=\"" + QByteArray::number(cx) + "\" cy=\"" + QByteArray::number(cy) + "\"";
            const QByteArray n = QByteArray::number(qulonglong(index + 1));
            FDoc += "<w:p><w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" "
                    "distR=\"0\"><wp:extent " +
                    ext + "/><wp:docPr id=\"" + n + "\" name=\"Picture " + n +
                    "\"/><a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/"
                    "main\"><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/"
                    "2006/picture\"><pic:pic xmlns:pic=\"http://schemas.openxmlformats.org/"
                    "drawingml/2006/picture\"><pic:nvPicPr><pic:cNvPr id=\"" +
                    n + "\" name=\"" + PictureFile(*pic, index).mid(6).toLatin1() +
                    "\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"" +
                    PictureId(index) +
                    "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm>"
                    "<a:off x=\"0\" y=\"0\"/><a:ext " +
                    ext +
                    "/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr>"
                    "</pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>";
            // The list takes over the picture; pic is empty from here on, so everything that reads
            // it has to come before.
            lstObjects.push_back(std::move(pic));
        } else {
            // The cell still ends with a paragraph.
            FDoc += "<w:p/>";
        }
    } else {
        FRunProps.clear();
        if (Has(soColorsFonts) && Cell.Font) {
            QByteArray& r = FRunProps;
            r.clear();
            // Cells in these fonts name no font and so take the theme's minor font. Other names
            // are escaped once and used for the three character ranges.
            if (Cell.Font->Name != u"MS Sans Serif" && Cell.Font->Name != u"Calibri") {
                QByteArray n;
                AppendEscaped(n, Cell.Font->Name);
                r += "<w:rFonts w:ascii=\"" + n + "\" w:hAnsi=\"" + n + "\" w:cs=\"" + n + "\"/>";
            }
            if (Cell.Font->Bold()) r += "<w:b/>";
            if (Cell.Font->Italic()) r += "<w:i/>";
            if (Cell.Font->Underline()) r += "<w:u/>";
            if (Cell.Font->StrikeOut()) r += "<w:strike/>";
            if (Cell.Font->Size != 8) {
                // Sizes are in half-points: 10 points are written as 20, also for complex scripts.
                const QByteArray sz = QByteArray::number(Cell.Font->Size * 2);
                r += "<w:sz w:val=\"" + sz + "\"/><w:szCs w:val=\"" + sz + "\"/>";
            }
            if ((ColorToRGB(Cell.Font->Color) & 0xFFFFFF) != 0)
                r += "<w:color w:val=\"" + Hex6(Cell.Font->Color) + "\"/>";
            if (!r.isEmpty()) r = "<w:rPr>" + r + "</w:rPr>";
        }
        // The start tag is left without its closing bracket, because the paragraph properties may
        // follow or not; both paths below complete it.
        const char* pOpen =
            inCell ? "<w:p w:rsidR=\"00787145\" w:rsidRPr=\"00787145\" w:rsidRDefault=\"00147792\""
                   : "<w:p w:rsidR=\"001B1C02\" w:rsidRPr=\"001B1C02\" w:rsidRDefault=\"00147792\"";
        const bool markup =
            (Cell.Text.startsWith(u"<w:altChunk r:id=\"") ||
             Cell.Text.startsWith(u"<w:bookmarkStart w:id=\"")) &&
            WriteMarkup(Cell.Text, inCell,
                        QByteArray(pOpen) +
                            (FRunProps.isEmpty() ? ">" : "><w:pPr>" + FRunProps + "</w:pPr>"),
                        FRunProps);
        if (!markup) {
            FDoc += pOpen;
            if (FRunProps.isEmpty()) {
                FDoc += '>';
            } else {
                FDoc += "><w:pPr>";
                // The run properties appear twice: in the paragraph properties they format the
                // paragraph mark, in the run the text. The mark counts for the line height, also
                // in an empty cell.
                FDoc += FRunProps;
                FDoc += "</w:pPr>";
            }
            FDoc += "<w:r>";
            FDoc += FRunProps;
            FDoc += "<w:t xml:space=\"preserve\">";
            // The run and its text element are written for blank cells too, so each cell has the
            // paragraph it must contain.
            if (t != ctBlank) DocRunText(Cell.Text);
            FDoc += "</w:t></w:r></w:p>";
        }
    }
    if (inCell) FDoc += "</w:tc>";
}

void TQVExportToWordX::InternalFileClose() {
    TQVExportToCellFile::InternalFileClose();
    if (!FFileOpen) return;
    // The flag is cleared and archive and writer are moved to locals first, so a second call
    // returns early and an exception leaves no half-open file behind. The writer is declared after
    // the archive and thus destroyed before it.
    FFileOpen = false;
    std::unique_ptr<TZipArchive> z = std::move(fsDOCX);
    std::unique_ptr<TZipEntryWriter> docWriter = std::move(FDocWriter);
    // After a failed run the package is dropped and nothing is saved.
    if (RunFailed() || !z) return;
    FDoc += FSectPr;
    FDoc += "</w:body></w:document>";
    if (docWriter) {
        // FlushDoc cannot be used any more, since the member writer has been moved away. The
        // remaining text is written here, and Finish ends the entry before other parts are added.
        if (docWriter->write(FDoc) != FDoc.size()) throw EWriteError(docWriter->errorString());
        docWriter->Finish();
    } else {
        // The handler gets a copy of the whole document that it may change; the changed bytes fill
        // the entry reserved in WriteFileBegin, which is looked up by name.
        QByteArray doc = FDoc;
        if (OnBeforeWriteStream) OnBeforeWriteStream(this, doc);
        z->SetUncompressed(z->GetIndexByFileName(QStringLiteral("word/document.xml")), doc);
    }
    FDoc.clear();
    QByteArray rels = XmlDecl;
    rels +=
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    // Ids of the parts that each document has. Order does not matter, but the targets are relative
    // to the word folder and must match the part names.
    const char* const fixed[][3] = {{"rId3", "webSettings", "webSettings.xml"},
                                    {"rId2", "settings", "settings.xml"},
                                    {"rId1", "styles", "styles.xml"},
                                    {"rId5", "theme", "theme/theme1.xml"},
                                    {"rId4", "fontTable", "fontTable.xml"}};
    for (const auto& f : fixed)
        rels += QByteArray("<Relationship Id=\"") + f[0] + "\" Type=\"" + RelBase + f[1] +
                "\" Target=\"" + f[2] + "\"/>";
    std::vector<std::pair<QString, const TDOCChunk*>> chunks;
    for (size_t i = 0; i < lstObjects.size(); ++i) {
        const TDOCObject* o = lstObjects[i].get();
        // Bookmarks have no part of their own and are passed over. The id has to come from the
        // same position i as in WriteMarkup, or the reference in the text would lead nowhere.
        if (o->ObjectKind != dokRTF && o->ObjectKind != dokHTML) continue;
        auto* c = static_cast<const TDOCChunk*>(o);
        const QString file = c->FileName(int(i));
        chunks.emplace_back(file, c);
        rels += "<Relationship Id=\"" + o->GetID(int(i)).toLatin1() + "\" Type=\"" + RelBase +
                "aFChunk\" Target=\"" + file.toLatin1() + "\" TargetMode=\"Internal\"/>";
    }
    std::vector<std::pair<QString, const TDOCPicture*>> pictures;
    for (size_t i = 0; i < lstObjects.size(); ++i) {
        const TDOCObject* o = lstObjects[i].get();
        if (o->ObjectKind != dokPicture) continue;
        auto* p = static_cast<const TDOCPicture*>(o);
        pictures.emplace_back(PictureFile(*p, i), p);
        rels += "<Relationship Id=\"" + PictureId(i) + "\" Type=\"" + RelBase +
                "image\" Target=\"" + pictures.back().first.toLatin1() + "\"/>";
    }
    rels += "</Relationships>";
    z->SetUncompressed(z->AddFile(QStringLiteral("word/_rels/document.xml.rels"), 0), rels);
    // Relationships were collected with their file names, so each target listed above now gets its
    // part. The pointers stay valid because lstObjects is not changed in this method.
    for (const auto& [file, p] : pictures)
        z->SetUncompressed(z->AddFile(QStringLiteral("word/") + file, 0), p->Picture);
    for (const auto& [file, c] : chunks)
        z->SetUncompressed(z->AddFile(QStringLiteral("word/") + file, 0), c->Data);
    QByteArray fonts = XmlDecl;
    fonts += QByteArray("<w:fonts xmlns:r=\"") + NsR + "\" xmlns:w=\"" + NsW + "\">";
    for (const TFont& f : lstFonts) {
        fonts += "\r\n<w:font w:name=\"";
        AppendEscaped(fonts, f.Name);
        // The character set is written in hexadecimal, as the markup wants it: 204 becomes "cc".
        fonts += "\"><w:charset w:val=\"" + QByteArray::number(f.Charset, 16) +
                 "\"/><w:pitch w:val=\"variable\"/></w:font>";
    }
    fonts += "\r\n</w:fonts>";
    z->SetUncompressed(z->AddFile(QStringLiteral("word/fontTable.xml"), 0), fonts);
    // Saving comes last, when all parts are complete. Without an output stream the package is just
    // released.
    if (OutputStream) z->SaveToStream(OutputStream);
}

} // namespace QVX
