// The formats of the writers in this folder, entered in the format table
// when the program starts. The build keeps this unit in every program that
// links the library (it asks the linker for QVXZipFormatsAnchor).

#include <QVExport/core/QVXFormats.h>
#include <QVExport/zip/QVX2DOCX.h>
#include <QVExport/zip/QVX2XLSX.h>

namespace QVX {

namespace {

bool RegisterZipFormats() {
    RegisterFormat(FormatEntry<TQVExportToXLSX>(teExcel2007, "Excel2007", {"xlsx"}));
    RegisterFormat(FormatEntry<TQVExportToWordX>(teWord2007, "Word2007", {"docx"}));
    return true;
}

const bool kRegistered = RegisterZipFormats();

} // namespace

} // namespace QVX

extern "C" const bool* QVXZipFormatsAnchor() {
    return &QVX::kRegistered;
}
