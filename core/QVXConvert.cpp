// Value conversion helpers of the export core.
#include <QVExport/core/QVXConvert.h>

#include <QVExport/core/ExportDS.h>
#include <QVExport/core/QVXMIME.h>
#include <QVExport/platform/DB.h>
#include <QVExport/platform/SysUtils.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <array>
#include <utility>

namespace QVX {

namespace {

// Windows-1252 bytes 0x80..0x9F; 0xA0..0xFF equal their code.
constexpr char16_t kAnsi80[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98
};

// IBM 437 bytes 0x80..0xFF.
constexpr char16_t kOem80[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

using TReverseEntry = std::pair<char16_t, uchar>;

// Inverts kOem80 for OemByte: each pair holds a character and its byte, sorted by character
// because the lookup is a binary search. The first entry after sorting is U+00A0 with byte 0xFF,
// although it stands last in kOem80.
constexpr std::array<TReverseEntry, 128> MakeOemReverse() {
    std::array<TReverseEntry, 128> t{};
    for (int i = 0; i < 128; ++i) t[i] = {kOem80[i], uchar(0x80 + i)};
    std::sort(t.begin(), t.end());
    return t;
}
constexpr auto kOemReverse = MakeOemReverse();

// Accepts both letter cases, though Translate writes upper case only. The -1 for other characters
// is what lets the decoder tell a damaged escape from a real one.
int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
}

constexpr char16_t kHex[] = u"0123456789ABCDEF";

// The index i must lie inside S. The size test comes before the second read, so a high surrogate
// that ends the text answers false and is not read past.
bool IsSurrogatePairAt(const QString& S, qsizetype i) {
    return S.at(i).isHighSurrogate() && i + 1 < S.size() && S.at(i + 1).isLowSurrogate();
}

} // namespace

// Characters outside the two identity ranges are searched in kAnsi80, where the index gives the
// byte: U+0152 stands at index 12, so it becomes 0x8C. U+0080 is in neither place and gives -1,
// while U+0081 is in the table and maps to itself.
int AnsiByte(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
    for (int i = 0; i < 32; ++i)
        if (kAnsi80[i] == c) return 0x80 + i;
    return -1;
}

int OemByte(char16_t c) {
    if (c < 0x80) return c;
    // Pairs compare by character first and by byte second. With byte 0, below all bytes in the
    // table, the probe sorts just before the entry of the same character, so lower_bound lands on
    // it if it exists. Otherwise it lands on the next larger character or the end, hence both
    // tests below.
    auto it = std::lower_bound(kOemReverse.begin(), kOemReverse.end(), TReverseEntry{c, 0});
    return it != kOemReverse.end() && it->first == c ? it->second : -1;
}

QChar AnsiChar(uchar b) {
    return b >= 0x80 && b < 0xA0 ? QChar(kAnsi80[b - 0x80]) : QChar(b);
}

QChar OemChar(uchar b) {
    return b >= 0x80 ? QChar(kOem80[b - 0x80]) : QChar(b);
}

// Writes each UTF-16 unit as hexadecimal digits, or reads such text back when Encode is false.
// "A€" becomes "41U20AC" and decodes to the same two characters. Surrogates are coded as two
// separate units, so a pair survives the round trip.
QString Translate(const QString& S, bool Encode) {
    QString r;
    if (Encode) {
        // Units above 0xFF are written as "U" and four digits, so that
        // decoding in pairs stays unambiguous.
        r.reserve(S.size() * 2);
        for (QChar ch : S) {
            const char16_t u = ch.unicode();
            if (u > 0xFF) {
                r += u'U';
                r += QChar(kHex[(u >> 12) & 0xF]);
                r += QChar(kHex[(u >> 8) & 0xF]);
            }
            r += QChar(kHex[(u >> 4) & 0xF]);
            r += QChar(kHex[u & 0xF]);
        }
        return r;
    }
    r.reserve(S.size() / 2);
    const qsizetype n = S.size();
    qsizetype i = 0;
    // Needs two units for each step, so a single character left over at the end is ignored.
    while (i + 1 < n) {
        // An escape takes five units, "U" and four digits, all of which must lie inside the text.
        // "U" is no hexadecimal digit, so it cannot be the start of a plain pair.
        if (S.at(i) == u'U' && i + 4 < n) {
            int v = 0;
            bool ok = true;
            for (int k = 1; k <= 4 && ok; ++k) {
                const int d = HexDigit(S.at(i + k).unicode());
                // A bad digit ends the loop, and the value spoilt by its -1 is never used because
                // ok is false. The "U" then falls through to the pair step, which drops it
                // together with the next unit.
                ok = d >= 0;
                v = v * 16 + d;
            }
            if (ok) {
                r += QChar(char16_t(v));
                i += 5;
                continue;
            }
        }
        const int hi = HexDigit(S.at(i).unicode());
        const int lo = HexDigit(S.at(i + 1).unicode());
        // A pair with a bad digit adds nothing and decoding goes on behind it: "4G41" gives "A".
        if (hi >= 0 && lo >= 0) r += QChar(char16_t(hi * 16 + lo));
        i += 2;
    }
    return r;
}

namespace {

// Characters the markup escaping replaces; © ± ¶ only when Named.
inline bool NeedsMarkupEscape(char16_t c, bool Named) {
    // Tab, line feed and carriage return stay as they are; the other control characters are
    // escaped.
    if (c < 0x20) return c != 9 && c != 10 && c != 13;
    switch (c) {
    case u'"':
    case u'%':
    case u'&':
    case u'\'':
    case u'<':
    case u'>':
    case 176:
        return true;
    case 169:
    case 177:
    case 182:
        return Named;
    default:
        return false;
    }
}

} // namespace

// Escapes the text for the given table type. A first scan looks for a character that needs work,
// and a text without one is returned as it came. Otherwise the part before it is copied in one
// piece and only the rest goes through the switch.
QString ReplaceHTMLSystemChars(const QString& S, TTableTypeExport TableType) {
    const bool Named = TableType == teHTML || TableType == teXML;
    const auto* p = reinterpret_cast<const char16_t*>(S.constData());
    const qsizetype n = S.size();
    qsizetype first = 0;
    while (first < n && !NeedsMarkupEscape(p[first], Named)) ++first;
    if (first == n) return S;

    QString r;
    r.reserve(n + 16);
    r.append(QStringView(p, first));
    // XML defines no named entities beyond the five, so it gets numeric ones.
    const bool Xml = TableType == teXML;
    for (qsizetype i = first; i < n; ++i) {
        const char16_t c = p[i];
        // This is the same test with the same Named as in the scan above, so © ± ¶ reach the
        // switch for HTML and XML only. Their cases therefore need to tell just these two apart.
        if (!NeedsMarkupEscape(c, Named)) {
            r += QChar(c);
            continue;
        }
        switch (c) {
        case u'"':
            r += u"&quot;";
            break;
        // A percent sign in the text is always replaced, so a bare "%" in the result can only come
        // from the default branch below.
        case u'%':
            r += u"&#37;";
            break;
        case u'&':
            r += u"&amp;";
            break;
        case u'\'':
            // HTML 4 and the HTML engines of mail and office programs do not
            // know &apos;; the numeric reference reads the same everywhere.
            r += TableType == teHTML ? u"&#39;" : u"&apos;";
            break;
        case u'<':
            r += u"&lt;";
            break;
        case u'>':
            r += u"&gt;";
            break;
        case 176:
            r += u"&#176;";
            break;
        case 169:
            r += Xml ? u"&#169;" : u"&copy;";
            break;
        case 177:
            r += Xml ? u"&#177;" : u"&plusmn;";
            break;
        case 182:
            r += Xml ? u"&#182;" : u"&para;";
            break;
        // Only control characters below 0x20 get here, so c >> 4 is 0 or 1 and stays inside kHex:
        // 0x1B is written as "%1B". A character added to NeedsMarkupEscape needs its own case, or
        // it ends up here.
        default:
            r += u'%';
            r += QChar(kHex[c >> 4]);
            r += QChar(kHex[c & 0xF]);
            break;
        }
    }
    return r;
}

namespace {

bool EndsTableName(QChar ch) {
    const char16_t c = ch.unicode();
    if (c <= 32 || c == 127) return true;
    switch (c) {
    case u'"':
    case u'\'':
    case u'(':
    case u')':
    case u',':
    case u'.':
    case u'/':
    case u':':
    case u';':
    case u'[':
    case u'\\':
    case u']':
    case u'`':
    case u'{':
    case u'}':
        return true;
    default:
        return false;
    }
}

} // namespace

// Prefers the name the dataset reports and reads the SQL text only when that is empty. A null
// DataSet gives an empty name.
QString TblName(TDataSet* DataSet) {
    if (!DataSet) return {};
    QString Name = DataSet->TableName();
    if (Name.isEmpty()) {
        const QString Sql = DataSet->SQLText();
        qsizetype start = Sql.indexOf(QLatin1StringView("FROM "), 0, Qt::CaseSensitive);
        // The 5 is the length of "FROM ". In "SELECT * FROM Orders WHERE" it is found at 9, so the
        // name starts at 14 and runs to the next blank: "Orders".
        start = start < 0 ? 0 : start + 5;
        qsizetype end = start;
        while (end < Sql.size() && !EndsTableName(Sql.at(end))) ++end;
        Name = Sql.mid(start, end - start);
    }
    // A name taken from the SQL text already ends before a dot, so this cut matters for reported
    // names: "orders.dbf" becomes "orders".
    const qsizetype dot = Name.indexOf(u'.');
    if (dot >= 0) Name.truncate(dot);
    return Name;
}

bool IsNumericField(const TField* Field) {
    if (!Field) return false;
    switch (Field->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftAutoInc:
    case ftLargeint:
        return true;
    default:
        return false;
    }
}

bool IsStringField(const TField* Field) {
    if (!Field) return false;
    switch (Field->DataType()) {
    case ftString:
    case ftMemo:
    case ftFmtMemo:
    case ftFixedChar:
    case ftWideString:
    case ftWideMemo:
        return true;
    default:
        // Types not listed above count as text when the field calls itself a blob.
        return Field->IsBlob();
    }
}

// With Encode false the result is an empty string, not S. Otherwise a text wholly below 0x80 is
// returned as it is, and the rest is converted from the first higher character on: "é" becomes the
// unit 0x82.
QString UECode(bool Encode, const QString& S, int* Replaced) {
    if (!Encode) return {};
    const qsizetype n = S.size();
    qsizetype first = 0;
    while (first < n && S.at(first).unicode() < 0x80) ++first;
    if (first == n) return S;

    QString r;
    r.reserve(n);
    r.append(QStringView(S).left(first));
    for (qsizetype i = first; i < n; ++i) {
        const int b = OemByte(S.at(i).unicode());
        if (b < 0) {
            // A surrogate pair is one character in two units. Stepping over the second half makes
            // it one "?" and one count in Replaced.
            if (IsSurrogatePairAt(S, i)) ++i;
            if (Replaced) ++*Replaced;
        }
        r += QChar(char16_t(b < 0 ? '?' : b));
    }
    return r;
}

// Goes through Windows-1252 first and then through the EBCDIC table. There is no shortcut for
// plain ASCII text as in UECode, because those characters go through the table too.
QString EBCDICCode(const QString& S, int* Replaced) {
    const qsizetype n = S.size();
    QString r;
    r.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        int b = AnsiByte(S.at(i).unicode());
        if (b < 0) {
            if (IsSurrogatePairAt(S, i)) ++i;
            if (Replaced) ++*Replaced;
            // Set before the table is applied, so the substitute is converted like any other
            // character.
            b = '?';
        }
        r += QChar(char16_t(ASCII2EBCDIC(uchar(b))));
    }
    return r;
}

// Puts the blanks in front, which aligns the text to the right. A text of n units or more is
// returned uncut.
QString PadLSpace(const QString& S, int n) {
    if (S.size() >= n) return S;
    return QString(n - S.size(), u' ') + S;
}

QString PadRSpace(const QString& S, int n) {
    if (S.size() >= n) return S;
    return S + QString(n - S.size(), u' ');
}

QString PadCSpace(const QString& S, int n) {
    // A text as wide as the field or wider still gets one blank on each side.
    const qsizetype m = std::max<qsizetype>((n - S.size()) / 2, 1);
    // An odd remainder is not made up: 3 characters in a field of 10 get 3 blanks on each side, 9
    // in all. A text that fills the field comes out two wider than it was.
    const QString Fill(m, u' ');
    return Fill + S + Fill;
}

// Gives a picture file name whose extension follows Picture. For "out/report.html", number 3 and
// an icon it is "out/img3.ico", or "out/img3_1.ico" if that exists. A FileName without "/" gives a
// name without a folder.
QString GetFileNameByGraphic(const QString& FileName, int n, TPictureKind Picture) {
    QString Ext;
    switch (Picture) {
    case pkEnhMetafile:
        Ext = QStringLiteral(".emf");
        break;
    case pkMetafile:
        Ext = QStringLiteral(".wmf");
        break;
    case pkIcon:
        Ext = QStringLiteral(".ico");
        break;
    case pkBitmap:
    case pkOther:
    default:
        Ext = QStringLiteral(".bmp");
        break;
    }

    if (FileName.isEmpty()) {
        // The file stays so that the name is not handed out again. Qt fills the
        // last run of "X", so a separator keeps the prefix "QVX" whole.
        QTemporaryFile Temp(QDir(GetTempDir()).filePath(QStringLiteral("QVX_XXXXXX") + Ext));
        Temp.setAutoRemove(false);
        // The unique name is settled only by open(), so it is read afterwards. An empty result
        // tells the caller that no file could be created.
        if (!Temp.open()) return {};
        const QString Name = Temp.fileName();
        Temp.close();
        return Name;
    }

    // Never replace a file that is already there.
    const QString Base =
        FileName.left(FileName.lastIndexOf(u'/') + 1) + QStringLiteral("img") + QString::number(n);
    QString Name = Base + Ext;
    // Nothing is created on this path, so the same folder and number give the same name again
    // until the caller has written the file.
    for (int k = 1; QFileInfo::exists(Name); ++k) Name = Base + u'_' + QString::number(k) + Ext;
    return Name;
}

} // namespace QVX
