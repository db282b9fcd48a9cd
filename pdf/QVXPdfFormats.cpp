// The PDF format, entered in the format table
// when the program starts. The build keeps this unit in every program that
// links the library (it asks the linker for QVXPdfFormatsAnchor).

#include <QVExport/core/QVXFormats.h>
#include <QVExport/pdf/QVX2PDF.h>

namespace QVX {

namespace {

bool RegisterPdfFormats() {
    TQVXFormat pdf = FormatEntry<TQVExportToPDF>(tePDF, "PDF", {"pdf"});
#ifndef QVX_WITH_FREETYPE
    // The fonts of a page come from FreeType and fontconfig.
    pdf.Available = [] { return false; };
    pdf.Requires = QStringLiteral("a build with FreeType and fontconfig");
#endif
    RegisterFormat(std::move(pdf));
    return true;
}

const bool kRegistered = RegisterPdfFormats();

} // namespace

} // namespace QVX

extern "C" const bool* QVXPdfFormatsAnchor() {
    return &QVX::kRegistered;
}
