// Objects placed on a sheet: pictures of graphic cells, merged ranges.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <QVExport/core/QVXTypes.h>

#include <memory>
#include <vector>

namespace QVX {

class TField;

enum TXLSObjectKind {
    okUnknown,
    okHyperlink,
    okNote,
    okPicture,
    okImage,
    okGraphic,
    okMergedCells
};

// A positioned sheet object.
class TXLSObject {
public:
    virtual ~TXLSObject() = default;
    TXLSObjectKind ObjectKind = okUnknown;
    quint16 FromCol = 0, FromRow = 0, ToCol = 0, ToRow = 0;
};

// A picture taken from a graphic cell. Picture holds the file image (a
// bitmap file with its 14-byte header, or a metafile); Size is its byte size.
class TXLSPicture : public TXLSObject {
public:
    enum TKind { pkNone, pkBitmap, pkEnhMetafile, pkMetafile };
    QByteArray Picture;
    TKind Kind = pkNone;
    qint32 Size = 0;

    // Recognises a bitmap or metafile file image; False when it is neither.
    bool LoadFromBytes(const QByteArray& Data);
    // 7 bitmap, 3 enhanced metafile, 2 metafile, 0 none.
    int GetPictureType() const;
    QString GetPictureExt() const;
    // Bytes that WriteToStream writes: the bitmap less its file header.
    qint32 GetPictureSize() const;
    void WriteToStream(QIODevice* Strm) const;
    // The complete file image; empty when ConvertToJpeg.
    QByteArray GetAsString(bool ConvertToJpeg) const;

    // The picture of a graphic cell (a graphic field's bytes, or the bytes
    // of a ctGraphic text held as characters below 256; others are mapped
    // to Windows-1252 unless RawBytes) at a cell; nullptr when the cell
    // holds no picture.
    static std::unique_ptr<TXLSPicture> FromCell(TField* fld, TCellType CellType, int ACol,
                                                 int ARow, const QString& Value, bool RawBytes);
};

class TXLSMergeCells : public TXLSObject {};

using TXLSObjects = std::vector<std::unique_ptr<TXLSObject>>;

} // namespace QVX
