// The formats of the writers in this folder, entered in the format table
// when the program starts. The build keeps this unit in every program that
// links the library (it asks the linker for QVXPackagedFormatsAnchor).

#include "QVX2DOCX.h"
#include "QVX2PDF.h"
#include "core/QVXFormats.h"
#include "qvx2exml.h"
#include "qvx2xlsx.h"

namespace QVX {

namespace {

template <class Writer>
TQVXFormat Entry(TTableTypeExport Type, const char* Name, QStringList Extensions) {
    TQVXFormat f;
    f.Type = Type;
    f.Name = QString::fromLatin1(Name);
    f.Extensions = std::move(Extensions);
    f.Create = [](QObject* Owner) { return std::make_unique<Writer>(Owner); };
    return f;
}

bool RegisterPackagedFormats() {
    RegisterFormat(Entry<TQVExportToXLSX>(teExcel2007, "Excel2007", {"xlsx"}));
    RegisterFormat(Entry<TQVExportToWordX>(teWord2007, "Word2007", {"docx"}));
    RegisterFormat(Entry<TQVExportToExcelXML>(teExcelXML, "ExcelXML", {}));
    TQVXFormat pdf = Entry<TQVExportToPDF>(tePDF, "PDF", {"pdf"});
#ifndef QVX_WITH_FREETYPE
    // The fonts of a page come from FreeType and fontconfig.
    pdf.Available = [] { return false; };
    pdf.Requires = QStringLiteral("a build with FreeType and fontconfig");
#endif
    RegisterFormat(std::move(pdf));
    return true;
}

const bool kRegistered = RegisterPackagedFormats();

} // namespace

} // namespace QVX

extern "C" const bool* QVXPackagedFormatsAnchor() {
    return &QVX::kRegistered;
}
