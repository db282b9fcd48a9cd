// The formats of the writers in this folder, entered in the format table
// when the program starts. The build keeps this unit in every program that
// links the library (it asks the linker for QVXWriterFormatsAnchor).

#include "QVX2CLP.h"
#include "QVX2DBF.h"
#include "QVX2DIF.h"
#include "QVX2HTML.h"
#include "QVX2JSON.h"
#include "QVX2LDIF.h"
#include "QVX2RTF.h"
#include "QVX2SPSS.h"
#include "QVX2SQL.h"
#include "QVX2SYLK.h"
#include "QVX2TXT.h"
#include "QVX2WKS.h"
#include "QVX2XLS.h"
#include "QVX2XML.h"
#include "core/QVXFormats.h"

namespace QVX {

namespace {

template <class Writer> void Add(TTableTypeExport Type, const char* Name, QStringList Extensions) {
    TQVXFormat f;
    f.Type = Type;
    f.Name = QString::fromLatin1(Name);
    f.Extensions = std::move(Extensions);
    f.Create = [](QObject* Owner) { return std::make_unique<Writer>(Owner); };
    RegisterFormat(std::move(f));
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
    return true;
}

const bool kRegistered = RegisterWriterFormats();

} // namespace

} // namespace QVX

extern "C" const bool* QVXWriterFormatsAnchor() {
    return &QVX::kRegistered;
}
