// LDIF: one directory entry per record (RFC 2849).
#pragma once

#include <QVExport/writers/QVX2Cell.h>

#include <vector>

namespace QVX {

class TQVExportToLDIF : public TQVExportToCellFile {
    Q_OBJECT
    Q_PROPERTY(QString ObjectClass MEMBER ObjectClass)
    Q_PROPERTY(QString DNAttribute MEMBER DNAttribute)
    Q_PROPERTY(QString BaseDN MEMBER BaseDN)
    Q_PROPERTY(bool ISODateTimes MEMBER ISODateTimes)

public:
    explicit TQVExportToLDIF(QObject* AOwner = nullptr);

    QString ObjectClass = QStringLiteral("organization");
    // Field name of the exported column whose value names the entry; empty:
    // the first exported column.
    QString DNAttribute;
    // Appended to the entry's relative name after a comma when not empty,
    // e.g. "ou=people,dc=example,dc=com".
    QString BaseDN;
    // Dates, times and date-times as ISO 8601 texts (2024-01-15, 13:45:30,
    // 2024-01-15T13:45:30) instead of the display texts of the run.
    bool ISODateTimes = false;

    QString Extension() const override { return QStringLiteral(".LDIF"); }
    // Entries have attribute names of their own: a title row has no place.
    bool TitleIsSupported() const override { return false; }
    QString GetFieldStr(TField* Field) override;
    bool ColumnarOnly() const override { return true; }
    void WriteFileBegin() override;
    void WriteRowStart() override;
    void WriteRowEnd() override;
    void WriteData(TQVXCell& Cell) override;
    // Detail levels have attributes of their own and no entry: not written.
    void WriteDetailLevels(TQVXCustomDataEngine*, TQVXDataLevels*, int&) override {}

    // Whether a value may be written as it stands after "name:".
    static bool IsSafeValue(QStringView Value);
    // Attribute description made of letters, digits and hyphens.
    static QString AttributeName(const QString& Name);
    // A relative name's value with the characters of RFC 4514 escaped.
    static QString EscapeDNValue(const QString& Value);

private:
    void AppendLine(QString& To, const QString& Name, const QString& Value, bool Binary,
                    const QByteArray& Bytes);

    std::vector<TQVXColumn*> FCols;
    std::vector<QString> FNames; // attribute names of the exported columns
    int FDNCol = 0;
    QString FEntry, FDNValue, FDN, FHead;
    int FRecNo = 0;
};

} // namespace QVX
