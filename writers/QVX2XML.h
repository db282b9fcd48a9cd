// XML documents in six dialects, with an optional XSL stylesheet beside them.
#pragma once

#include <QVExport/writers/QVX2Cell.h>

#include <vector>

namespace QVX {

class TQVXXMLTags : public TPersistent {
    Q_GADGET
    Q_PROPERTY(QString RecordsTag MEMBER RecordsTag)
    Q_PROPERTY(QString RecordTag MEMBER RecordTag)
    Q_PROPERTY(QString RowTag MEMBER RowTag)
    Q_PROPERTY(QString ParamsTag MEMBER ParamsTag)
    Q_PROPERTY(bool TableNameAsRecordsTag MEMBER TableNameAsRecordsTag)
public:
    QString RecordsTag = QStringLiteral("RECORDS");
    QString RecordTag = QStringLiteral("RECORD");
    QString RowTag = QStringLiteral("ROW");
    QString ParamsTag = QStringLiteral("PARAMS");
    bool TableNameAsRecordsTag = false;
    void Assign(const TPersistent& Source) override;
};

// Default of TQVExportToXML::XMLParams.
extern const char* const QVXDefaultXMLParams;

class TQVExportToXML : public TQVExportToCellFile {
    Q_OBJECT
public:
    enum TQVXXMLFormat { xmlIE, xmlIECompact, xmlClientDataset, xmlElement, xmlMSSQL, xmlADO };
    Q_ENUM(TQVXXMLFormat)

private:
    Q_PROPERTY(TQVXXMLFormat Format MEMBER Format)
    Q_PROPERTY(bool GenerateXSL MEMBER GenerateXSL)
    Q_PROPERTY(QString XMLParams MEMBER XMLParams)
    Q_PROPERTY(bool AddDocType MEMBER AddDocType)
    Q_PROPERTY(QVX::TQVXBLOBEncoding BLOBEncoding MEMBER BLOBEncoding)
    Q_PROPERTY(QChar QuoteTerm MEMBER QuoteTerm)
    Q_PROPERTY(bool HeaderFooterWithXML MEMBER HeaderFooterWithXML)
    Q_PROPERTY(bool XMLDateTimes MEMBER XMLDateTimes)
public:
    explicit TQVExportToXML(QObject* AOwner = nullptr);

    TQVXXMLFormat Format = xmlIE;
    bool GenerateXSL = false;
    QString XMLParams;
    bool AddDocType = false;
    TQVXBLOBEncoding BLOBEncoding = beEncode64;
    TQVXXMLTags XMLTags;
    QChar QuoteTerm = u'"';
    bool HeaderFooterWithXML = false;
    // Dates, times and date-times in the forms of XML Schema (2024-01-31,
    // 10:20:30, 2024-01-31T10:20:30, milliseconds when not zero) instead of
    // the data formats; the client dataset keeps its own form.
    bool XMLDateTimes = false;

    bool IsXMLParamsStored() const;
    void SetXMLTags(const TQVXXMLTags& v) { XMLTags.Assign(v); }
    TGadgetRef PublishedGadget(const QString& Name) override;
    QStringList PublishedGadgetNames() const override;
    void Assign(const TQVExportToXML& Source);

    QString Extension() const override { return QStringLiteral(".XML"); }
    QString GetFieldStr(TField* Field) override;
    bool MergeIsSupported() const override { return true; }
    bool TitleIsSupported() const override { return false; }
    bool ConvertsCellCharset() const override { return false; }
    // String widths declared by the metadata cover the longest value.
    bool MeasuresColumns() const override;
    void InternalFileClose() override;
    void WriteHeader() override;
    void WriteFooter() override;
    void WriteFileBegin() override;
    void WriteFileEnd() override;
    void WriteDataBegin() override;
    void WriteDataEnd() override;
    void WriteRowStart() override;
    void WriteRowEnd() override;
    void WriteDataLevelStart() override;
    void WriteDataLevelEnd() override;
    void WriteData(TQVXCell& Cell) override;

    // Records tag of the current data block (TableName, detail caption or RecordsTag).
    QString GetRecordsTag() const;
    // A valid XML name made of Name: invalid characters become "_", and a
    // name that cannot start a name gets "_" in front.
    static QString XMLName(const QString& Name);
    // The stylesheet text for the current format and tags.
    QString XSLText() const;
    // Name of the stylesheet written beside AFileName.
    static QString XSLFileName(const QString& AFileName);

protected:
    void OpenDataXMLTag();
    void CloseDataXMLTag();
    void WriteMetadata(const TQVXColumns* Cols, TQVXCustomDataEngine* Engine);
    void WriteXSLFile(const QString& AFileName);
    QString TypeText(TFieldType t, int Width, bool Required, bool ReadOnly) const;
    // Whether date and time values take the forms of XML Schema.
    bool SchemaDateTimes() const {
        return Format == xmlMSSQL || (XMLDateTimes && Format != xmlClientDataset);
    }

private:
    struct TNameSet {
        const TQVXColumns* Cols = nullptr;
        std::vector<TQVXColumn*> Exported;
        std::vector<QString> Names;
        // Markup before and after the value of each column's cell, made for
        // one data level (the indent of some dialects depends on it).
        int MarkupLevel = -1;
        std::vector<QString> Before, After;
        // The same as output bytes.
        std::vector<QByteArray> BeforeBytes, AfterBytes;
    };
    void PrepareMarkup(TNameSet& ns, int Level);
    // Whether AppendEscaped would change the text.
    bool NeedsEscape(const QString& s) const;
    void PutText(const QString& s) { Out().PutText(s, OutputEncoding()); }
    QString ColumnName(TQVXColumn* c, TQVXCustomDataEngine* Engine) const;
    TNameSet& NamesFor(const TQVXColumns* Cols, TQVXCustomDataEngine* Engine);
    const TQVXColumns* CurrentColumns() const;
    TQVXCustomDataEngine* CurrentEngine() const;
    bool AttributeDialect() const;
    bool IsOpenDetail() const;
    QString RowTagOfRow() const;
    void AppendEscaped(QString& out, const QString& s, bool attribute) const;
    void AppendValue(QString& out, const TQVXCell& Cell);
    bool MSSQLValue(const TQVXCell& Cell, QString& out);
    QString RecordTagName() const {
        return FRecordTag.isEmpty() ? XMLName(XMLTags.RecordTag) : FRecordTag;
    }
    QString RowTagName() const { return FRowTag.isEmpty() ? XMLName(XMLTags.RowTag) : FRowTag; }
    QString FRecordTag, FRowTag; // tags of the run, valid names

    QString FClosingTag;   // closing text taken over from a merged file
    QByteArray FMergeTail; // the bytes replaced in a merged file
    qint64 FMergePos = -1; // where they start
    bool FXSLWritten = false;
    bool FRowHadLevels = false;
    std::vector<TNameSet> FNameSets;
    QString FLine; // reused output buffers
    QString FValue;
    std::vector<int> FRowCols; // columns written in the current row
    // Cells are encoded straight into the output (no whole-text conversion
    // of OEM and EBCDIC).
    bool FDirect = false;
};

using TQVXXMLFormat = TQVExportToXML::TQVXXMLFormat;
constexpr TQVXXMLFormat xmlIE = TQVExportToXML::xmlIE;
constexpr TQVXXMLFormat xmlIECompact = TQVExportToXML::xmlIECompact;
constexpr TQVXXMLFormat xmlClientDataset = TQVExportToXML::xmlClientDataset;
constexpr TQVXXMLFormat xmlElement = TQVExportToXML::xmlElement;
constexpr TQVXXMLFormat xmlMSSQL = TQVExportToXML::xmlMSSQL;
constexpr TQVXXMLFormat xmlADO = TQVExportToXML::xmlADO;

} // namespace QVX
