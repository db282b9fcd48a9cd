#include "QVXRegistry.h"

#include <QMetaEnum>

// Each writer is linked in when its unit exists in this build.
#include "QVX2CLP.h"
#include "QVX2TXT.h"
#if __has_include("QVX2HTML.h")
#include "QVX2HTML.h"
#define QVX_HAS_HTML
#endif
#if __has_include("QVX2XML.h")
#include "QVX2XML.h"
#define QVX_HAS_XML
#endif
#if __has_include("QVX2SQL.h")
#include "QVX2SQL.h"
#define QVX_HAS_SQL
#endif
#if __has_include("QVX2JSON.h")
#include "QVX2JSON.h"
#define QVX_HAS_JSON
#endif
#if __has_include("QVX2LDIF.h")
#include "QVX2LDIF.h"
#define QVX_HAS_LDIF
#endif
#if __has_include("QVX2RTF.h")
#include "QVX2RTF.h"
#define QVX_HAS_RTF
#endif
#if __has_include("QVX2XLS.h")
#include "QVX2XLS.h"
#define QVX_HAS_XLS
#endif
#if __has_include("QVX2SYLK.h")
#include "QVX2SYLK.h"
#define QVX_HAS_SYLK
#endif
#if __has_include("QVX2DIF.h")
#include "QVX2DIF.h"
#define QVX_HAS_DIF
#endif
#if __has_include("QVX2WKS.h")
#include "QVX2WKS.h"
#define QVX_HAS_WKS
#endif
#if __has_include("QVX2DBF.h")
#include "QVX2DBF.h"
#define QVX_HAS_DBF
#endif
#if __has_include("QVX2SPSS.h")
#include "QVX2SPSS.h"
#define QVX_HAS_SPSS
#endif
#if __has_include("packaged/qvx2xlsx.h")
#include "packaged/qvx2xlsx.h"
#define QVX_HAS_XLSX
#endif
#if __has_include("packaged/QVX2DOCX.h")
#include "packaged/QVX2DOCX.h"
#define QVX_HAS_DOCX
#endif
#if __has_include("packaged/qvx2exml.h")
#include "packaged/qvx2exml.h"
#define QVX_HAS_EXML
#endif
// PDF needs the installed fonts: FreeType and fontconfig.
#if __has_include("packaged/QVX2PDF.h") && defined(QVX_WITH_FREETYPE)
#include "packaged/QVX2PDF.h"
#define QVX_HAS_PDF
#endif

namespace QVX {

TQVExportBaseComponent* CreateExportComponent(TTableTypeExport t, QObject* Owner) {
    switch (t) {
    case teText:
        return new TQVExportToText(Owner);
    case teClipboard:
        return new TQVExportToClipboard(Owner);
#ifdef QVX_HAS_HTML
    case teHTML:
        return new TQVExportToHTML(Owner);
#endif
#ifdef QVX_HAS_XML
    case teXML:
        return new TQVExportToXML(Owner);
#endif
#ifdef QVX_HAS_SQL
    case teSQL:
        return new TQVExportToSQL(Owner);
#endif
#ifdef QVX_HAS_JSON
    case teJSON:
        return new TQVExportToJSON(Owner);
#endif
#ifdef QVX_HAS_LDIF
    case teLDIF:
        return new TQVExportToLDIF(Owner);
#endif
#ifdef QVX_HAS_RTF
    case teRTF:
        return new TQVExportToRTF(Owner);
#endif
#ifdef QVX_HAS_XLS
    case teXLS:
        return new TQVExportToXLS(Owner);
#endif
#ifdef QVX_HAS_SYLK
    case teSYLK:
        return new TQVExportToSYLK(Owner);
#endif
#ifdef QVX_HAS_DIF
    case teDIF:
        return new TQVExportToDIF(Owner);
#endif
#ifdef QVX_HAS_WKS
    case teWKS:
        return new TQVExportToWKS(Owner);
    case teQuattro:
        return new TQVExportToQuattro(Owner);
#endif
#ifdef QVX_HAS_DBF
    case teDBase:
        return new TQVExportToDBF(Owner);
#endif
#ifdef QVX_HAS_SPSS
    case teSPSS:
        return new TQVExportToSPSS(Owner);
#endif
#ifdef QVX_HAS_XLSX
    case teExcel2007:
        return new TQVExportToXLSX(Owner);
#endif
#ifdef QVX_HAS_DOCX
    case teWord2007:
        return new TQVExportToWordX(Owner);
#endif
#ifdef QVX_HAS_EXML
    case teExcelXML:
        return new TQVExportToExcelXML(Owner);
#endif
#ifdef QVX_HAS_PDF
    case tePDF:
        return new TQVExportToPDF(Owner);
#endif
    default:
        return nullptr;
    }
}

bool CanWriteFormat(TTableTypeExport t) {
    std::unique_ptr<TQVExportBaseComponent> c(CreateExportComponent(t));
    return c != nullptr;
}

namespace {

const struct {
    const char* Ext;
    TTableTypeExport Format;
} kExtensions[] = {{"csv", teText},  {"txt", teText},      {"tsv", teText},
                   {"tab", teText},  {"htm", teHTML},      {"html", teHTML},
                   {"xls", teXLS},   {"slk", teSYLK},      {"dif", teDIF},
                   {"wk1", teWKS},   {"wq1", teQuattro},   {"sql", teSQL},
                   {"xml", teXML},   {"rtf", teRTF},       {"sav", teSPSS},
                   {"pdf", tePDF},   {"ldif", teLDIF},     {"xlsx", teExcel2007},
                   {"json", teJSON}, {"docx", teWord2007}, {"dbf", teDBase}};

} // namespace

bool FormatOfExtension(QStringView Extension, TTableTypeExport& Format) {
    if (Extension.startsWith(u'.')) Extension = Extension.sliced(1);
    for (const auto& m : kExtensions)
        if (Extension.compare(QLatin1StringView(m.Ext), Qt::CaseInsensitive) == 0) {
            Format = m.Format;
            return true;
        }
    return false;
}

bool FormatOfName(QStringView Name, TTableTypeExport& Format) {
    Name = Name.trimmed();
    if (FormatOfExtension(Name, Format)) return true;
    const QMetaEnum e = QMetaEnum::fromType<TTableTypeExport>();
    for (int i = 0; i < e.keyCount(); ++i) {
        const QLatin1StringView key(e.key(i));
        if (Name.compare(key, Qt::CaseInsensitive) == 0 ||
            Name.compare(key.sliced(2), Qt::CaseInsensitive) == 0) {
            Format = TTableTypeExport(e.value(i));
            return true;
        }
    }
    return false;
}

} // namespace QVX
