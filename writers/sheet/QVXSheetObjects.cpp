/*
 * Recognises picture data by its leading bytes and holds it for output to a sheet. FromCell
 * collects the bytes from a graphic field or from the cell text and hands them to LoadFromBytes,
 * which sets the kind. That kind then decides the type number, the extension and how many bytes
 * are written.
 */
#include <QVExport/writers/sheet/QVXSheetObjects.h>

#include <QVExport/platform/DB.h>
#include <QVExport/writers/QVXByteWriter.h>

namespace QVX {

// The old picture is dropped first, so a failed load leaves an empty object of kind pkNone.
bool TXLSPicture::LoadFromBytes(const QByteArray& Data) {
    Kind = pkNone;
    Picture.clear();
    Size = 0;
    // Reads four bytes, lowest first, without a bounds check; each use has to follow a test of the
    // data size.
    const auto u32 = [&](int o) {
        return quint32(uchar(Data[o])) | quint32(uchar(Data[o + 1])) << 8 |
               quint32(uchar(Data[o + 2])) << 16 | quint32(uchar(Data[o + 3])) << 24;
    };
    if (Data.size() >= 54 && Data.startsWith("BM")) {
        const quint32 header = u32(14);
        const quint32 offBits = u32(10);
        // The pixel data must start behind both headers and within the data: with an info header
        // of 40 bytes, offBits is at least 54.
        if (header >= 12 && header <= 124 && offBits >= 14 + header &&
            offBits <= quint32(Data.size()))
            Kind = pkBitmap;
    } else if (Data.size() >= 88 && u32(0) == 1 && Data.mid(40, 4) == " EMF") {
        Kind = pkEnhMetafile;
    } else if (Data.size() >= 22 &&
               (u32(0) == 0x9AC6CDD7u || (u32(0) & 0xFFFF) == 1 || (u32(0) & 0xFFFF) == 2)) {
        // A start of 1 or 2 alone is too common to prove a metafile, so bytes 2 and 3 must also be
        // 9 and 0.
        if (u32(0) == 0x9AC6CDD7u || (uchar(Data[2]) == 9 && uchar(Data[3]) == 0))
            Kind = pkMetafile;
    }
    if (Kind == pkNone) return false;
    Picture = Data;
    Size = qint32(Data.size());
    return true;
}

int TXLSPicture::GetPictureType() const {
    switch (Kind) {
    case pkBitmap:
        return 7;
    case pkEnhMetafile:
        return 3;
    case pkMetafile:
        return 2;
    default:
        return 0;
    }
}

QString TXLSPicture::GetPictureExt() const {
    switch (Kind) {
    case pkBitmap:
        return QStringLiteral(".bmp");
    case pkEnhMetafile:
        return QStringLiteral(".emf");
    case pkMetafile:
        return QStringLiteral(".wmf");
    default:
        return {};
    }
}

// Has to agree with WriteToStream, which skips the same 14 bytes: a bitmap file of 1078 bytes
// counts as 1064.
qint32 TXLSPicture::GetPictureSize() const {
    if (Kind == pkNone) return 0;
    return Kind == pkBitmap ? Size - 14 : Size;
}

void TXLSPicture::WriteToStream(QIODevice* Strm) const {
    if (!Strm || Kind == pkNone) return;
    if (Kind == pkBitmap)
        Strm->write(Picture.constData() + 14, Picture.size() - 14);
    else
        Strm->write(Picture);
}

QByteArray TXLSPicture::GetAsString(bool ConvertToJpeg) const {
    return ConvertToJpeg ? QByteArray() : Picture;
}

std::unique_ptr<TXLSPicture> TXLSPicture::FromCell(TField* fld, TCellType CellType, int ACol,
                                                   int ARow, const QString& Value, bool RawBytes) {
    const bool graphicField =
        fld && fld->IsBlob() && !fld->IsNull() && fld->DataType() == ftGraphic;
    // A null graphic field does not end the search: if the cell type is ctGraphic, the text is
    // tried instead.
    if (!graphicField && CellType != ctGraphic) return nullptr;
    auto pic = std::make_unique<TXLSPicture>();
    // The picture starts and ends in the same cell.
    pic->FromCol = pic->ToCol = quint16(ACol);
    pic->FromRow = pic->ToRow = quint16(ARow);
    QByteArray data;
    if (graphicField) {
        data = fld->AsBytes();
    } else {
        data.resize(Value.size());
        // Bytes held as characters below 256 keep their value.
        for (qsizetype i = 0; i < Value.size(); ++i) {
            const char16_t c = Value[i].unicode();
            data[i] = char(c < 0x100 || RawBytes ? uchar(c) : UnicodeToAnsi(c));
        }
    }
    // The size is that of the bytes kept, which are the bytes written.
    if (!pic->LoadFromBytes(data)) return nullptr;
    pic->ObjectKind = okPicture;
    return pic;
}

} // namespace QVX
