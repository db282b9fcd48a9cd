// The formats of the writers in this folder, entered in the format table
// when the program starts. The build keeps this unit in every program that
// links the library (it asks the linker for QVXWriterFormatsAnchor).

#include <QVExport/core/QVXFormats.h>
#include <QVExport/writers/QVX2CLP.h>
#include <QVExport/writers/QVX2DBF.h>
#include <QVExport/writers/QVX2DIF.h>
#include <QVExport/writers/QVX2EXML.h>
#include <QVExport/writers/QVX2HTML.h>
#include <QVExport/writers/QVX2JSON.h>
#include <QVExport/writers/QVX2LDIF.h>
#include <QVExport/writers/QVX2RTF.h>
#include <QVExport/writers/QVX2SPSS.h>
#include <QVExport/writers/QVX2SQL.h>
#include <QVExport/writers/QVX2SYLK.h>
#include <QVExport/writers/QVX2TXT.h>
#include <QVExport/writers/QVX2WKS.h>
#include <QVExport/writers/QVX2XML.h>
#include <QVExport/writers/xls/QVX2XLS.h>

namespace QVX {

namespace {

template <class Writer> void Add(TTableTypeExport Type, const char* Name, QStringList Extensions) {
    RegisterFormat(FormatEntry<Writer>(Type, Name, std::move(Extensions)));
}

bool RegisterWriterFormats() {
    Add<TQVExportToText>(teText, "Text", {"csv", "txt", "tsv", "tab"});
    Add<TQVExportToClipboard>(teClipboard, "Clipboard", {});
    Add<TQVExportToHTML>(teHTML, "HTML", {"htm", "html"});
    Add<TQVExportToXML>(teXML, "XML", {"xml"});
    Add<TQVExportToSQL>(teSQL, "SQL", {"sql"});
    Add<TQVExportToJSON>(teJSON, "JSON", {"json"});
    Add<TQVExportToLDIF>(teLDIF, "LDIF", {"ldif"});
    Add<TQVExportToRTF>(teRTF, "RTF", {"rtf"});
    Add<TQVExportToXLS>(teXLS, "XLS", {"xls"});
    Add<TQVExportToSYLK>(teSYLK, "SYLK", {"slk"});
    Add<TQVExportToDIF>(teDIF, "DIF", {"dif"});
    Add<TQVExportToWKS>(teWKS, "WKS", {"wk1"});
    Add<TQVExportToQuattro>(teQuattro, "Quattro", {"wq1"});
    Add<TQVExportToDBF>(teDBase, "DBase", {"dbf"});
    Add<TQVExportToSPSS>(teSPSS, "SPSS", {"sav"});
    Add<TQVExportToExcelXML>(teExcelXML, "ExcelXML", {});
    return true;
}

const bool kRegistered = RegisterWriterFormats();

} // namespace

} // namespace QVX

extern "C" const bool* QVXWriterFormatsAnchor() {
    return &QVX::kRegistered;
}
