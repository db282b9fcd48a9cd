/*
 * Holds what the writers that drive an office program share: the life of the automation server,
 * the footer step at close, picture files, and small conversions of columns, colours and paths.
 * ConnectApplication creates the server on first need and keeps it in FServer until ReleaseServer
 * ends it and drops the picture folder. ReleaseServer runs after each process and again in the
 * destructor, and finds nothing to do the second time. WriteFileBegin sets a flag that
 * CloseFileStream uses up, which ties the two together.
 */
#include <QVExport/office/QVXOfficeWriter.h>

#include <QVExport/core/QVXConvert.h>
#include <QVExport/office/QVXOfficeServer.h>
#include <QVExport/platform/Graphics.h>
#include <QVExport/writers/QVX2HTML.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace QVX {

TQVExportToOffice::TQVExportToOffice(QObject* AOwner) : TQVExportToCellFile(AOwner) {
    ServerFactory = [] { return std::make_shared<TQVXOfficeServer>(); };
}

TQVExportToOffice::~TQVExportToOffice() {
    // An exception leaving a destructor would end the program, so a failing shutdown is swallowed
    // here.
    try {
        ReleaseServer();
    } catch (...) {
    }
}

void TQVExportToOffice::InternalAfterProcess() {
    // A failed run may have left the application behind: it goes now.
    try {
        ReleaseServer();
    } catch (...) {
    }
    TQVExportToCellFile::InternalAfterProcess();
}

void TQVExportToOffice::WriteFileBegin() {
    TQVExportToCellFile::WriteFileBegin();
    FFooterDue = true;
}

void TQVExportToOffice::CloseFileStream() {
    if (FFooterDue && !RunFailed()) {
        // Cleared before the writing starts, so that if WriteDataEnd or WriteFooter throws, a
        // second close does not write them again.
        FFooterDue = false;
        WriteDataEnd();
        WriteFooter();
    }
    FFooterDue = false;
    TQVExportToCellFile::CloseFileStream();
}

TQVXAutoObject TQVExportToOffice::ConnectApplication(const QString& ClassName) {
    if (!FServer) FServer = ServerFactory();
    bool attached = false;
    TQVXAutoObject app = CreateAutoObject(FServer, ClassName, UseCurrentInstance, attached);
    IsNewestCom = !attached;
    return app;
}

void TQVExportToOffice::ReleaseServer() {
    // Moved out first, so FServer is already null if Shutdown throws. Shutdown waits for the
    // office to end, which is why the picture folder it may be reading from is removed only
    // afterwards.
    std::shared_ptr<IQVXAutomationServer> s = std::move(FServer);
    FServer.reset();
    if (auto* office = dynamic_cast<TQVXOfficeServer*>(s.get())) office->Shutdown();
    FPictureFiles.clear();
    FPictureDir.reset();
}

namespace {

// Reads n bytes, lowest first: 28 00 00 00 gives 40. The caller must keep at + n within b.
quint32 LE(const QByteArray& b, int at, int n) {
    quint32 v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | uchar(b[at + i]);
    return v;
}

// A bitmap file made from a bare device-independent bitmap.
QByteArray BitmapFile(const QByteArray& dib) {
    const quint32 hs = LE(dib, 0, 4);
    // A 12-byte header keeps its bit count at offset 10 and has 3-byte palette entries; the longer
    // ones keep it at 14 and use 4-byte entries.
    const quint32 bits = LE(dib, hs == 12 ? 10 : 14, 2);
    quint32 colors = hs == 12 ? 0 : LE(dib, 32, 4);
    // Zero means a full palette: 8 bits give 256 entries, so with a 40-byte header the pixels
    // start at 14 + 40 + 1024 = 1078.
    if (colors == 0 && bits <= 8) colors = 1u << bits;
    quint32 off = 14 + hs + colors * (hs == 12 ? 3 : 4);
    if (hs == 40 && LE(dib, 16, 4) == 3) off += 12; // bit-field masks
    QByteArray r("BM", 2);
    for (quint32 v : {quint32(14 + dib.size()), 0u, off})
        for (int i = 0; i < 4; ++i) r.append(char((v >> (8 * i)) & 0xFF));
    return r + dib;
}

} // namespace

QString TQVExportToOffice::SavePictureFile(const QByteArray& Bytes, int& Width, int& Height) {
    const TQVXPictureInfo info = QVXPictureInfo(Bytes);
    if (info.Kind == TQVXPictureInfo::pkUnknown)
        throw EInvalidGraphic(QStringLiteral("Unknown picture format in row %1, column %2.")
                                  .arg(Statistic.CurrentRow + 1)
                                  .arg(Statistic.CurrentCol + 1));
    Width = info.Width;
    Height = info.Height;
    if (!FPictureDir) {
        FPictureDir =
            std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/qvx-pic-XXXXXX"));
        if (!FPictureDir->isValid()) {
            FPictureDir.reset();
            throw EQVXAutomationError(
                QStringLiteral("Cannot create a temporary folder for pictures."));
        }
    }
    // Named after the picture's kind, numbered within the run's own folder.
    const QString base = GetFileNameByGraphic(QStringLiteral("picture"), ++FPictureNo, pkBitmap);
    // The name is always built for a bitmap, so its extension is cut off and replaced by that of
    // the detected kind.
    const QString path =
        FPictureDir->filePath(QFileInfo(base).completeBaseName() + QLatin1StringView(info.Ext()));
    QFile f(path);
    if (!f.open(QIODevice::NewOnly | QIODevice::WriteOnly))
        throw EQVXAutomationError(
            QStringLiteral("Cannot write the picture file \"%1\".").arg(path));
    const QByteArray data = info.Kind == TQVXPictureInfo::pkDIB ? BitmapFile(Bytes) : Bytes;
    // A partly written file is deleted at once; only complete files enter FPictureFiles.
    if (f.write(data) != data.size()) {
        f.close();
        QFile::remove(path);
        throw EQVXAutomationError(
            QStringLiteral("Cannot write the picture file \"%1\".").arg(path));
    }
    f.close();
    FPictureFiles << path;
    return path;
}

void TQVExportToOffice::RemovePictureFile(const QString& Path) {
    QFile::remove(Path);
    FPictureFiles.removeAll(Path);
}

int OfficeRGB(TColor c) {
    // The mask drops the top byte, then red and blue change places: 0x0000FF (red) becomes
    // 0xFF0000.
    const quint32 v = quint32(c) & 0xFFFFFF;
    return int(((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF));
}

bool TQVExportToOffice::LooksLikeFormula(const QString& s) {
    if (s.isEmpty()) return false;
    const QChar c = s.front();
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\'';
}

TQVXColumn* TQVExportToOffice::ExportedColumn(int i) const {
    int k = 0;
    // k advances only on exported columns, so with the first column hidden, i = 0 finds the
    // second.
    for (const auto& c : Columns)
        if (IsExported(c.get()) && k++ == i) return c.get();
    return nullptr;
}

QString TQVExportToOffice::FileUrl(const QString& FileName) {
    return QUrl::fromLocalFile(QFileInfo(FileName).absoluteFilePath()).toString(QUrl::FullyEncoded);
}

int TQVExportToOffice::TableCol(int ACol) const {
    const TQVXDataLevel* L = Statistic.CurrentDetailLevel;
    return Statistic.CurrentDataLevel > 0 && L ? ACol + L->ShiftCount : ACol;
}

void TQVExportToOffice::WriteLevelCaption(int MergeCols) {
    const TQVXDataLevel* L = Statistic.CurrentDetailLevel;
    if (Statistic.CurrentDataLevel < 1 || !L || !L->Options.testFlag(dloShowCaption) ||
        L->Caption.isEmpty())
        return;
    WriteRowStart();
    TFont font = fontUser; // a handler may change the cell's font, not the row's
    TQVXCell cell = TextCell(Statistic.CurrentRow, 0, L->Caption);
    cell.Font = &font;
    if (MergeCols > 1)
        WriteMergeData(cell, MergeCols);
    else
        WriteData(cell);
    WriteRowEnd();
}

// Takes the widest reach over all nested levels, adding up the shifts on the way down: a level
// shifted by 1 with 3 columns, holding one shifted by 1 with 4, needs max(4, 6) = 6.
int TQVExportToOffice::LevelColumns(const TQVXDataLevels* Levels, int Shift) const {
    int n = 0;
    if (!Levels) return n;
    for (const auto& L : *Levels) {
        const int shift = Shift + L->ShiftCount;
        n = std::max({n, shift + ExportedColumnCount(L->Columns),
                      LevelColumns(L->DetailSources.get(), shift)});
    }
    return n;
}

bool MSExcelIsInstalled() {
    return LibreOfficeHasModule(QStringLiteral("calc"));
}

bool MSWordIsInstalled() {
    return LibreOfficeHasModule(QStringLiteral("writer"));
}

bool OpenOfficeIsInstalled() {
    return LibreOfficeHasModule(QStringLiteral("writer"));
}

} // namespace QVX
