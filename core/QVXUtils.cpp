/*
 * Stateless helpers that turn values into export text and look after folders. The conversions
 * return new values and leave their arguments alone; the date and tag helpers hand back an empty
 * or unchanged text when there is nothing to convert. ForceDirectories builds on DirectoryExists,
 * so mkpath runs just for a folder that is not there yet.
 */
#include <QVExport/core/QVXUtils.h>

#include <QDir>
#include <QFileInfo>

namespace QVX {

QString GetXMLDateTime(const QDateTime& DateTime) {
    if (!DateTime.isValid()) return {};
    const QDate d = DateTime.date();
    const QTime t = DateTime.time();
    if (d == QDate(1899, 12, 30) && t == QTime(0, 0)) return {};
    return DateTime.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
}

QByteArray QVXUtf8Encode(const QString& S) {
    QByteArray r;
    // Three bytes per UTF-16 unit is the worst case, since a surrogate pair takes four bytes for
    // its two units.
    r.reserve(S.size() * 3);
    const auto* p = reinterpret_cast<const char16_t*>(S.constData());
    const qsizetype n = S.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = p[i];
        if (c < 0x80) {
            r.append(char(c));
            continue;
        }
        if (c < 0x800) {
            r.append(char(0xC0 | (c >> 6)));
            r.append(char(0x80 | (c & 0x3F)));
            continue;
        }
        if (c >= 0xD800 && c <= 0xDFFF) {
            if (c <= 0xDBFF && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
                // Both halves carry ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600,
                // written as F0 9F 98 80.
                c = 0x10000 + ((c - 0xD800) << 10) + (p[i + 1] - 0xDC00);
                ++i;
                r.append(char(0xF0 | (c >> 18)));
                r.append(char(0x80 | ((c >> 12) & 0x3F)));
                r.append(char(0x80 | ((c >> 6) & 0x3F)));
                r.append(char(0x80 | (c & 0x3F)));
                continue;
            }
            c = 0xFFFD;
        }
        r.append(char(0xE0 | (c >> 12)));
        r.append(char(0x80 | ((c >> 6) & 0x3F)));
        r.append(char(0x80 | (c & 0x3F)));
    }
    return r;
}

QString ReplaceTags(const QString& S, const QString& Tag, const QString& Value) {
    // An empty Tag would match between the characters and insert Value there.
    if (Tag.isEmpty() || Tag == Value || !S.contains(Tag)) return S;
    QString r = S;
    r.replace(Tag, Value, Qt::CaseSensitive);
    return r;
}

namespace {

QString WithoutTrailingDelimiters(QString Dir) {
    while (!Dir.isEmpty() && (Dir.endsWith(u'/') || Dir.endsWith(u'\\'))) Dir.chop(1);
    return Dir;
}

} // namespace

bool DirectoryExists(const QString& Dir) {
    if (Dir.isEmpty()) return false;
    return QFileInfo(Dir).isDir();
}

bool ForceDirectories(const QString& Dir) {
    const QString d = WithoutTrailingDelimiters(Dir);
    if (d.size() < 3 || DirectoryExists(d)) return true;
    return QDir().mkpath(d);
}

} // namespace QVX
