#include <QVExport/office/QVXOfficeFormats.h>

#include <QVExport/core/QVXFormats.h>
#include <QVExport/office/QVX2Excel.h>
#include <QVExport/office/QVX2OpenOffice.h>
#include <QVExport/office/QVX2Word.h>

namespace QVX {

namespace {

template <class Writer>
TQVXFormat Entry(TTableTypeExport Type, const char* Name, QStringList Extensions,
                 bool (*Installed)(), const char* Requires) {
    TQVXFormat f = FormatEntry<Writer>(Type, Name, std::move(Extensions));
    // The check runs a program once; its answer is kept.
    f.Available = Installed;
    f.Requires = QString::fromLatin1(Requires);
    return f;
}

} // namespace

void RegisterOfficeWriters() {
    // "xls" stays with the native writer: this one is reached by its name.
    RegisterFormat(Entry<TQVExportToExcel>(teExcel, "Excel", {}, &MSExcelIsInstalled,
                                           "needs LibreOffice Calc and python3-uno"));
    RegisterFormat(Entry<TQVExportToWord>(teWord, "Word", {"doc"}, &MSWordIsInstalled,
                                          "needs LibreOffice Writer and python3-uno"));
    RegisterFormat(Entry<TQVExportToOpenOffice>(teOpenOffice, "OpenOffice", {"odt"},
                                                &OpenOfficeIsInstalled,
                                                "needs LibreOffice Writer and python3-uno"));
}

} // namespace QVX
