/*
 * Finds installed TrueType fonts through fontconfig, reads their metrics and glyphs with FreeType,
 * and builds smaller font programs that hold a chosen set of glyphs. A catalogue lookup consults
 * its caches first, then has fontconfig sort the installed fonts by closeness to the request and
 * takes the first that opens as a usable face. Faces are shared between callers, so a face guards
 * its glyph, advance and table reads with its own lock, while the catalogue guards its caches with
 * another. Without QVX_HAVE_FREETYPE the catalogue reports itself unavailable and lookups return
 * null faces.
 */
#include <QVExport/platform/Fonts.h>
#include <QVExport/platform/SysUtils.h>

#include <QHash>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#ifdef QVX_HAVE_FREETYPE
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include FT_ADVANCES_H
#endif

namespace QVX {

#ifdef QVX_HAVE_FREETYPE

namespace {

// Font tables are big-endian whatever the host is, so numbers are put together byte by byte: 01 02
// reads as 0x0102. The caller checks that both bytes exist.
quint16 U16(const uchar* p) {
    return quint16((p[0] << 8) | p[1]);
}
quint32 U32(const uchar* p) {
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3];
}
void Put16(QByteArray& b, quint16 v) {
    b.append(char(v >> 8));
    b.append(char(v & 0xFF));
}
void Put32(QByteArray& b, quint32 v) {
    Put16(b, quint16(v >> 16));
    Put16(b, quint16(v & 0xFFFF));
}
// Overwrites two bytes in place; unlike Put16 it does not grow the array, so at + 1 must already
// lie inside it.
void Set16(QByteArray& b, int at, quint16 v) {
    b[at] = char(v >> 8);
    b[at + 1] = char(v & 0xFF);
}
void Set32(QByteArray& b, int at, quint32 v) {
    Set16(b, at, quint16(v >> 16));
    Set16(b, at + 2, quint16(v & 0xFFFF));
}
// Sums the data as big-endian 32-bit words, wrapping on overflow. A short last word counts as if
// filled with zeros, so the sum is the same before and after a table is padded: 00 01 00 00 02
// gives 0x00010000 + 0x02000000 = 0x02010000.
quint32 CheckSum(const QByteArray& b) {
    quint32 sum = 0;
    const int n = int(b.size());
    for (int i = 0; i < n; i += 4) {
        uchar q[4] = {0, 0, 0, 0};
        for (int k = 0; k < 4 && i + k < n; ++k) q[k] = uchar(b[i + k]);
        sum += U32(q);
    }
    return sum;
}

// Owns one FreeType face from construction until its destructor closes it. Metrics are read once
// in the constructor; advances are filled in on demand; tables are read from the font at each
// request.
class TFTFace : public TFontFace {
public:
    TFTFace(FT_Face f, const QString& file, int index) : FFace(f) {
        FFile = file;
        FIndex = index;
        FUpem = f->units_per_EM > 0 ? f->units_per_EM : 1000;
        // Font units become thousandths of the em, cut towards zero: with 2048 units per em, 1434
        // becomes 700.
        auto scale = [this](long v) { return int(v * 1000 / FUpem); };
        TFontFaceMetrics& m = FMetrics;
        if (const char* ps = FT_Get_Postscript_Name(f)) m.PostScriptName = QByteArray(ps);
        m.PostScriptName.replace(' ', "");
        if (m.PostScriptName.isEmpty()) m.PostScriptName = "Font";
        m.FamilyName = QString::fromUtf8(f->family_name ? f->family_name : "");
        m.Ascent = scale(f->ascender);
        m.Descent = scale(f->descender);
        m.BBox[0] = scale(f->bbox.xMin);
        m.BBox[1] = scale(f->bbox.yMin);
        m.BBox[2] = scale(f->bbox.xMax);
        m.BBox[3] = scale(f->bbox.yMax);
        // An estimate of 70% of the ascent (900 gives 630), kept unless the OS/2 table states a
        // capital height below.
        m.CapHeight = m.Ascent * 7 / 10;
        m.FixedPitch = FT_IS_FIXED_WIDTH(f);
        int weight = (f->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
        bool serif = false;
        m.Embeddable = true;
        if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2))) {
            // The capital height exists in the OS/2 table only from version 2 on; older tables end
            // before it.
            if (os2->version >= 2 && os2->sCapHeight > 0) m.CapHeight = scale(os2->sCapHeight);
            // The table's weight is finer than the bold flag, which tells only 400 from 700, so it
            // wins when present.
            if (os2->usWeightClass > 0) weight = os2->usWeightClass;
            // Restricted licence: the font must not be embedded.
            m.Embeddable = (os2->fsType & 0x000F) != 0x0002;
            // PANOSE family 2 is Latin text, and its serif styles 2 to 10 are those with serifs;
            // from 11 on come the sans-serif ones.
            serif = os2->panose[0] == 2 && os2->panose[1] >= 2 && os2->panose[1] <= 10;
        }
        // italicAngle is a 16.16 fixed-point number; the shift keeps its whole degrees.
        if (auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(f, FT_SFNT_POST)))
            m.ItalicAngle = int(post->italicAngle >> 16);
        // Stem width is estimated from the weight with integer division: 400 gives 6 * 6 + 50 =
        // 86, 700 gives 10 * 10 + 50 = 150.
        m.StemV = (weight / 65) * (weight / 65) + 50;
        // The bits are those of a PDF font descriptor: 1 fixed pitch, 2 serif, 4 symbolic, 64
        // italic. A fixed-pitch italic face without serifs gets 4 + 1 + 64 = 69.
        m.Flags = 4; // symbolic: glyphs outside the standard Latin set
        if (m.FixedPitch) m.Flags |= 1;
        if (serif) m.Flags |= 2;
        if (f->style_flags & FT_STYLE_FLAG_ITALIC) m.Flags |= 64;
        FAdvCount = size_t(std::max<FT_Long>(f->num_glyphs, 0));
        FAdv = std::make_unique<std::atomic<int>[]>(FAdvCount);
        for (size_t i = 0; i < FAdvCount; ++i) FAdv[i].store(-1, std::memory_order_relaxed);
    }
    ~TFTFace() override { FT_Done_Face(FFace); }

    // A face is shared by the runs of all threads; FreeType's faces are not.
    unsigned GlyphIndex(char32_t cp) const override {
        std::lock_guard g(FLock);
        return FT_Get_Char_Index(FFace, FT_ULong(cp));
    }
    unsigned GlyphCount() const override { return unsigned(FFace->num_glyphs); }
    // Advance width in thousandths of the em, 0 for a glyph number outside the face. The cache is
    // read without the lock; two threads that both find -1 compute and store the same number, so
    // relaxed ordering is enough.
    int Advance(unsigned gid) const override {
        if (gid >= FAdvCount) return 0;
        int a = FAdv[gid].load(std::memory_order_relaxed);
        if (a < 0) {
            FT_Fixed adv = 0;
            {
                std::lock_guard g(FLock);
                // FT_LOAD_NO_SCALE gives the advance in font units, which is why no character size
                // has to be set on the shared face.
                FT_Get_Advance(FFace, gid, FT_LOAD_NO_SCALE, &adv);
            }
            a = int(adv * 1000 / FUpem);
            FAdv[gid].store(a, std::memory_order_relaxed);
        }
        return a;
    }
    // Copies a whole table, or returns an empty array when the font lacks it or reading fails. The
    // first load call only asks for the length. It takes FLock itself, and that mutex is not
    // recursive, so no caller may hold it.
    QByteArray Table(FT_ULong tag) const {
        std::lock_guard g(FLock);
        FT_ULong len = 0;
        if (FT_Load_Sfnt_Table(FFace, tag, 0, nullptr, &len) != 0 || len == 0) return {};
        QByteArray b(qsizetype(len), Qt::Uninitialized);
        if (FT_Load_Sfnt_Table(FFace, tag, 0, reinterpret_cast<FT_Byte*>(b.data()), &len) != 0)
            return {};
        return b;
    }
    // Fonts with CFF outlines have no glyf and loca tables; SubsetProgram can work only with fonts
    // that have both.
    bool HasOutlines() const { return !Table(TTAG_glyf).isEmpty() && !Table(TTAG_loca).isEmpty(); }

    // Builds a TrueType file with glyph 0, the requested glyphs and the parts they are composed
    // of. NewGlyphs runs parallel to Glyphs and gives each one's number in the new file. If a
    // needed table is absent or too short, both the result and NewGlyphs are empty. No cmap table
    // is written, so text using the subset must address glyphs by these new numbers.
    QByteArray SubsetProgram(const std::vector<unsigned>& Glyphs,
                             std::vector<unsigned>& NewGlyphs) const override {
        NewGlyphs.clear();
        QByteArray head = Table(TTAG_head), hhea = Table(TTAG_hhea), maxp = Table(TTAG_maxp);
        const QByteArray hmtx = Table(TTAG_hmtx), loca = Table(TTAG_loca), glyf = Table(TTAG_glyf);
        if (head.size() < 54 || hhea.size() < 36 || maxp.size() < 6 || hmtx.isEmpty() ||
            loca.isEmpty() || glyf.isEmpty())
            return {};
        const bool longLoca = U16(reinterpret_cast<const uchar*>(head.constData()) + 50) != 0;
        const unsigned n = U16(reinterpret_cast<const uchar*>(maxp.constData()) + 4);
        const auto* lp = reinterpret_cast<const uchar*>(loca.constData());
        // loca holds n + 1 offsets, since a glyph's end is the start of the next; that lets
        // offset(g + 1) be read for the last glyph too.
        const qsizetype locaNeed = qsizetype(n + 1) * (longLoca ? 4 : 2);
        if (n == 0 || loca.size() < locaNeed) return {};
        auto offset = [&](unsigned g) -> quint32 {
            // The short form stores offsets halved, hence the doubling.
            return longLoca ? U32(lp + 4 * g) : quint32(U16(lp + 2 * g)) * 2;
        };
        const auto* gp = reinterpret_cast<const uchar*>(glyf.constData());
        // Walks the components of a composite glyph: F(position of the
        // component's glyph number).
        auto components = [&](unsigned g, auto&& F) {
            const quint32 a = offset(g), b = offset(g + 1);
            // Skips empty glyphs, those with nothing after the 10-byte header, and those whose
            // data would run past glyf.
            if (b <= a + 10 || b > quint32(glyf.size())) return;
            // A contour count of zero or more marks a simple glyph; composite glyphs have a
            // negative one.
            if (qint16(U16(gp + a)) >= 0) return;
            quint32 p = a + 10;
            for (;;) {
                if (p + 4 > b) break;
                const quint16 flags = U16(gp + p);
                F(p + 2);
                // A component is flags and glyph number (4 bytes), then two arguments as words
                // (flag 1) or bytes, then an optional transform of 2, 4 or 8 bytes. Flag 0x0020
                // says another component follows. With word arguments and a single scale the step
                // is 4 + 4 + 2 = 10.
                p += 4 + ((flags & 1) ? 4 : 2);
                if (flags & 0x0008)
                    p += 2;
                else if (flags & 0x0040)
                    p += 4;
                else if (flags & 0x0080)
                    p += 8;
                if (!(flags & 0x0020)) break;
            }
        };
        // Glyphs with the components of composite glyphs.
        std::set<unsigned> keep{0};
        std::vector<unsigned> todo(Glyphs.begin(), Glyphs.end());
        while (!todo.empty()) {
            const unsigned g = todo.back();
            todo.pop_back();
            // Drops numbers outside the face and glyphs already kept; the latter also ends the
            // loop when composites refer to each other.
            if (g >= n || !keep.insert(g).second) continue;
            components(g, [&](quint32 at) { todo.push_back(U16(gp + at)); });
        }
        std::map<unsigned, unsigned> renumber;
        // New numbers follow the ascending order of the set, so glyph 0 stays 0. Requesting 36 and
        // 5 keeps 0, 5, 36 as 0, 1, 2, and NewGlyphs becomes 2, 1. The loop writing glyphs and
        // metrics must walk the same set in the same order.
        for (unsigned g : keep) renumber.emplace(g, unsigned(renumber.size()));
        const quint16 count = quint16(keep.size());

        // Horizontal metrics of a glyph of the face.
        const auto* hp = reinterpret_cast<const uchar*>(hmtx.constData());
        // At least 1, because a count of 0 would make longMetrics - 1 wrap to a huge index.
        const unsigned longMetrics =
            std::max<unsigned>(1, U16(reinterpret_cast<const uchar*>(hhea.constData()) + 34));
        auto metric = [&](unsigned g, quint16& adv, quint16& lsb) {
            // Glyphs past the long metrics share the last advance and have only a side bearing of
            // their own. With 3 long metrics, glyph 5 takes its advance at byte 8 and its bearing
            // at 4 * 3 + 2 * 2 = 16.
            const unsigned m = std::min(g, longMetrics - 1);
            adv = qsizetype(4 * m + 2) <= hmtx.size() ? U16(hp + 4 * m) : 0;
            const qsizetype at = g < longMetrics
                                     ? qsizetype(4 * g + 2)
                                     : qsizetype(4 * longMetrics + 2 * (g - longMetrics));
            lsb = at + 2 <= hmtx.size() ? U16(hp + at) : 0;
        };
        QByteArray newGlyf, newLoca, newHmtx;
        newLoca.reserve(qsizetype(count + 1) * 4);
        newHmtx.reserve(qsizetype(count) * 4);
        for (unsigned g : keep) {
            // Written before the glyph's data, so a glyph without outlines gets the same offset as
            // its successor and counts as empty.
            Put32(newLoca, quint32(newGlyf.size()));
            quint16 adv = 0, lsb = 0;
            metric(g, adv, lsb);
            Put16(newHmtx, adv);
            Put16(newHmtx, lsb);
            const quint32 a = offset(g), b = offset(g + 1);
            if (b > a && b <= quint32(glyf.size())) {
                const qsizetype start = newGlyf.size();
                newGlyf.append(glyf.constData() + a, b - a);
                // Components named by their new numbers.
                components(g, [&](quint32 at) {
                    const auto it = renumber.find(U16(gp + at));
                    Set16(newGlyf, int(start + (at - a)),
                          it != renumber.end() ? quint16(it->second) : 0);
                });
                while (newGlyf.size() % 4) newGlyf.append('\0');
            }
        }
        // The closing offset gives the last glyph its end.
        Put32(newLoca, quint32(newGlyf.size()));
        // The copied headers must match the rebuilt tables: long loca offsets, and one full metric
        // per kept glyph.
        Set16(head, 50, 1);
        // The whole-file adjustment must be zero while checksums are taken; it is filled in at the
        // very end.
        Set32(head, 8, 0);
        Set16(hhea, 34, count);
        Set16(maxp, 4, count);
        for (unsigned g : Glyphs) {
            const auto it = renumber.find(g);
            NewGlyphs.push_back(it != renumber.end() ? it->second : 0);
        }
        // post version 3: no glyph names.
        QByteArray post, src = Table(TTAG_post);
        Put32(post, 0x00030000);
        if (src.size() >= 32)
            post.append(src.mid(4, 28));
        else
            post.append(QByteArray(28, '\0'));
        // The map keeps the tags in ascending order, as the table directory requires, and makes
        // both loops below visit the tables alike, so the recorded offsets hold.
        std::map<quint32, QByteArray> tables;
        tables[TTAG_head] = head;
        tables[TTAG_hhea] = hhea;
        tables[TTAG_maxp] = maxp;
        tables[TTAG_hmtx] = newHmtx;
        tables[TTAG_loca] = newLoca;
        tables[TTAG_glyf] = newGlyf;
        tables[TTAG_post] = post;
        // The hinting tables go along unchanged because the copied glyphs keep their instructions,
        // which may rely on them.
        for (FT_ULong tag : {TTAG_cvt, TTAG_fpgm, TTAG_prep, TTAG_OS2}) {
            QByteArray t = Table(tag);
            if (!t.isEmpty()) tables[quint32(tag)] = t;
        }
        const quint16 tableCount = quint16(tables.size());
        quint16 pow = 1, sel = 0;
        // Finds the largest power of two not above the table count, for the directory's search
        // fields. For 11 tables: pow 8, sel 3, then 128, 3 and 11 * 16 - 128 = 48 are written.
        while (pow * 2 <= tableCount) {
            pow *= 2;
            ++sel;
        }
        QByteArray out;
        Put32(out, 0x00010000);
        Put16(out, tableCount);
        Put16(out, quint16(pow * 16));
        Put16(out, sel);
        Put16(out, quint16(tableCount * 16 - pow * 16));
        quint32 at = 12 + 16 * tableCount;
        int headAt = 0;
        for (const auto& [tag, data] : tables) {
            Put32(out, tag);
            Put32(out, CheckSum(data));
            Put32(out, at);
            Put32(out, quint32(data.size()));
            if (tag == TTAG_head) headAt = int(at);
            // The directory records the true length, while the next offset is rounded up to 4 to
            // match the padding added below: 54 bytes advance it by 56.
            at += quint32((data.size() + 3) & ~3);
        }
        for (const auto& [tag, data] : tables) {
            out.append(data);
            while (out.size() % 4) out.append('\0');
        }
        // Makes the finished file sum to 0xB1B0AFBA, the constant the format prescribes. It must
        // come after all data is appended, as the sum covers the whole file.
        Set32(out, headAt + 8, 0xB1B0AFBAu - CheckSum(out));
        return out;
    }

private:
    FT_Face FFace;
    long FUpem = 1000;
    std::unique_ptr<std::atomic<int>[]> FAdv; // advances by glyph, -1 until asked
    size_t FAdvCount = 0;
    mutable std::mutex FLock;
};

} // namespace

// The catalogue's libraries and caches. Lock covers the caches during a lookup; faces handed out
// carry their own lock.
struct TFontCatalog::TImpl {
    FT_Library Lib = nullptr;
    bool FcOk = false;
    std::recursive_mutex Lock;
    QHash<QString, TFontFacePtr> Faces;     // by file and index
    QHash<QString, TFontFacePtr> ByRequest; // by family and style
    std::vector<TFontFacePtr> Fallbacks;    // faces found for missing characters
    QHash<quint64, bool> NoFace;            // characters no installed font has

    // Returns the shared face of a file and index, or null if it is not a scalable TrueType face.
    // Null is cached too, so an unusable file is opened only once.
    TFontFacePtr Open(const QString& file, int index) {
        const QString key = file + u'#' + QString::number(index);
        auto it = Faces.find(key);
        if (it != Faces.end()) return *it;
        TFontFacePtr r;
        FT_Face f = nullptr;
        if (FT_New_Face(Lib, file.toLocal8Bit().constData(), index, &f) == 0) {
            if (FT_IS_SFNT(f) && FT_IS_SCALABLE(f)) {
                // From here the TFTFace owns f; if it has no outlines, dropping the pointer closes
                // the face. Only the other branch closes f directly.
                auto face = std::make_shared<TFTFace>(f, file, index);
                if (face->HasOutlines()) r = face;
            } else {
                FT_Done_Face(f);
            }
        }
        Faces.insert(key, r);
        return r;
    }

    // First TrueType face of fontconfig's sorted list for a pattern.
    TFontFacePtr Match(FcPattern* pat, char32_t needed) {
        // Fontconfig expects both substitutions, the configured rules and then the defaults,
        // before a pattern is sorted.
        FcConfigSubstitute(nullptr, pat, FcMatchPattern);
        FcDefaultSubstitute(pat);
        FcResult res;
        FcFontSet* set = FcFontSort(nullptr, pat, FcFalse, nullptr, &res);
        TFontFacePtr r;
        if (set) {
            for (int i = 0; i < set->nfont && !r; ++i) {
                FcPattern* p = set->fonts[i];
                FcChar8* file = nullptr;
                int index = 0;
                if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch) continue;
                FcPatternGetInteger(p, FC_INDEX, 0, &index);
                // Checks fontconfig's own character list first, so files that lack the character
                // need not be opened; the face's glyph index then confirms it.
                if (needed) {
                    FcCharSet* cs = nullptr;
                    if (FcPatternGetCharSet(p, FC_CHARSET, 0, &cs) != FcResultMatch ||
                        !FcCharSetHasChar(cs, FcChar32(needed)))
                        continue;
                }
                TFontFacePtr f =
                    Open(QString::fromUtf8(reinterpret_cast<const char*>(file)), index);
                if (f && (!needed || f->GlyphIndex(needed) != 0)) r = f;
            }
            FcFontSetDestroy(set);
        }
        FcPatternDestroy(pat);
        return r;
    }

    static void AddStyle(FcPattern* pat, bool bold, bool italic) {
        FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    }
};

TFontCatalog::TFontCatalog() : D(std::make_unique<TImpl>()) {
    // A failed start leaves Lib null, which makes Available False, and the lookups then return
    // before touching either library.
    if (FT_Init_FreeType(&D->Lib) != 0) D->Lib = nullptr;
    D->FcOk = FcInit();
}

TFontCatalog::~TFontCatalog() {
    // The cached faces go first, because FT_Done_FreeType also destroys the faces still open in
    // the library, and closing them afterwards would touch freed memory.
    D->Faces.clear();
    D->ByRequest.clear();
    D->Fallbacks.clear();
    if (D->Lib) FT_Done_FreeType(D->Lib);
}

bool TFontCatalog::Available() const {
    return D->Lib && D->FcOk;
}

// Finds the closest face for a family and style; a family that is not installed gets the nearest
// usable font instead. The result is cached under a key such as "Arial|3" for bold italic, null
// results included.
TFontFacePtr TFontCatalog::FindFace(const QString& Family, bool Bold, bool Italic) {
    if (!Available()) return {};
    std::lock_guard g(D->Lock);
    const QString key = Family + u'|' + QString::number(int(Bold) * 2 + int(Italic));
    auto it = D->ByRequest.find(key);
    if (it != D->ByRequest.end()) return *it;
    FcPattern* pat = FcPatternCreate();
    const QByteArray fam = Family.toUtf8();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(fam.constData()));
    TImpl::AddStyle(pat, Bold, Italic);
    TFontFacePtr r = D->Match(pat, 0);
    D->ByRequest.insert(key, r);
    return r;
}

// Finds a face that has the given character, trying those found for earlier characters before
// asking fontconfig. Null means no usable installed font has it.
TFontFacePtr TFontCatalog::FindFaceFor(char32_t cp, bool Bold, bool Italic) {
    if (!Available()) return {};
    std::lock_guard g(D->Lock);
    for (const auto& f : D->Fallbacks)
        if (f->GlyphIndex(cp) != 0) return f;
    // The two low bits hold the style: U+0041 in bold gives 0x104 + 2 = 0x106. Failures are
    // remembered so that a missing character does not cost a full font search each time.
    const quint64 key = (quint64(cp) << 2) | (quint64(Bold) << 1) | quint64(Italic);
    if (D->NoFace.contains(key)) return {};
    FcPattern* pat = FcPatternCreate();
    FcCharSet* cs = FcCharSetCreate();
    FcCharSetAddChar(cs, FcChar32(cp));
    FcPatternAddCharSet(pat, FC_CHARSET, cs);
    // The pattern keeps its own reference to the set, so this one can be released at once.
    FcCharSetDestroy(cs);
    TImpl::AddStyle(pat, Bold, Italic);
    TFontFacePtr r = D->Match(pat, cp);
    if (r)
        D->Fallbacks.push_back(r);
    else
        D->NoFace.insert(key, true);
    return r;
}

#else // without FreeType: no installed fonts are read

struct TFontCatalog::TImpl {};
TFontCatalog::TFontCatalog() = default;
TFontCatalog::~TFontCatalog() = default;
bool TFontCatalog::Available() const {
    return false;
}
// Callers must cope with null here as they do when a lookup finds nothing.
TFontFacePtr TFontCatalog::FindFace(const QString&, bool, bool) {
    return {};
}
TFontFacePtr TFontCatalog::FindFaceFor(char32_t, bool, bool) {
    return {};
}

#endif

// Created on the first call, which C++ makes safe when several threads arrive together, and shared
// by the whole process so that its caches serve all callers.
TFontCatalog& TFontCatalog::Instance() {
    static TFontCatalog c;
    return c;
}

} // namespace QVX
