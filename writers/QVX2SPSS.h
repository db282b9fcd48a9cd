// SPSS system files: header, dictionary and bytecode-compressed cases.
#pragma once

#include <QVExport/writers/QVX2Cell.h>

#include <vector>

namespace QVX {

class TQVExportToSPSS : public TQVExportToCellFile {
    Q_OBJECT
public:
    explicit TQVExportToSPSS(QObject* AOwner = nullptr);

    // The maker's address written into the product field of the header.
    static constexpr const char* MakerAddress = "https://qvexport.example.org";

    QString Extension() const override { return QStringLiteral(".SAV"); }
    bool TitleIsSupported() const override { return false; }
    void InternalFileCreate(const QString& AFileName) override;
    void InternalFileClose() override;
    void WriteFileEnd() override;
    void WriteDimensions(int intRowCount, int intColCount) override;
    void WriteDataBegin() override;
    void WriteRowStart() override;
    void WriteRowEnd() override;
    void WriteData(TQVXCell& Cell) override;
    // Texts are converted to OEM or EBCDIC bytes after numbers and dates have
    // been read from them.
    bool ConvertsCellCharset() const override { return false; }
    // Text and BLOB variables of unknown width take the longest value's.
    bool MeasuresColumns() const override;
    // Only the columns that become string variables.
    bool MeasuresColumn(TQVXColumn* Column) const override;

    // Longest text a string variable holds, in bytes.
    static constexpr int MaxStringWidth = 32767;

    // Creation date of the header for a day ("05 MAR 26").
    static QByteArray CreationDate(const QDate& D);

private:
    struct TVar {
        TCellType Type = ctString; // declared type of the column
        bool IsString = false;     // text, memo, or BLOB as Base64 text
        bool IsBinary = false;     // BLOB or picture, written as Base64 text
        bool IsBoolean = false;    // numeric 0/1 with value labels
        int Width = 0;             // bytes of a text variable
        int Slots = 1;
        // Widths of the string variables that hold the text: one up to 255
        // bytes, segments of 255 bytes and a last one for longer texts.
        std::vector<int> Segments;
        std::vector<QByteArray> Names; // one per segment (8 characters each)
        QByteArray Label;
    };

    void BuildVariables();
    void EncodeText(QStringView s, std::vector<char>& out) const;
    void ClearCluster();
    void FlushCluster();
    void Command(unsigned char c, const char* data = nullptr);
    void PutNumber(double v);
    void PutSysmis() { Command(255); }
    // A text that is no number or date in a numeric variable: system-missing,
    // counted as a value the file does not hold.
    void PutLostValue() {
        ++Statistic.TruncatedValues;
        PutSysmis();
    }
    bool TakesTypedCells() const override { return true; }
    bool PutTypedValue(const TVar& v, const QVariant& cv);
    void PutMissing(const TVar& v);
    void PutText(const TVar& v, const char* p, size_t n);
    void PutBoolean(const QVariant* cv, QStringView text);
    bool NameTaken(const QByteArray& n) const;
    QByteArray UniqueName(QByteArray name) const;
    void WriteDictionary();
    void Put32(std::vector<char>& b, qint32 v);

    std::vector<TVar> FVars;
    int FCaseSize = 0;
    int FAnnounced = 0;
    int FCasesWritten = 0;
    qint64 FStartPos = 0; // where the file starts in the output
    bool FDictWritten = false;
    bool FInCase = false;
    size_t FNextVar = 0;
    bool FOpen = false;
    unsigned char CaseCluster[72];
    unsigned CurrentPosInOctet = 0;
    unsigned CurrentPosInCluster = 8;
    std::vector<char> FBytes;
};

} // namespace QVX
