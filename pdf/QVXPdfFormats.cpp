// The PDF format, entered in the format table
// when the program starts. The build keeps this unit in every program that
// links the library (it asks the linker for QVXPdfFormatsAnchor).

#include <QVExport/core/QVXFormats.h>
#include <QVExport/pdf/QVX2PDF.h>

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

bool RegisterPdfFormats() {
    TQVXFormat pdf = Entry<TQVExportToPDF>(tePDF, "PDF", {"pdf"});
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
