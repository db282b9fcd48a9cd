// libFuzzer target: the --set parser (SetPublishedProperty, UnescapeC) on
// arbitrary names and texts, for a few writers. Setting either succeeds or
// raises EQVXPropertyError; a value that was set reads back as a text that
// sets the same value again on a new component. UnescapeC never makes a
// text longer.
//
// Input: writer byte, name byte (below 0xF0: the n-th published property
// of the writer; else the name is the input up to the first '='), text.
#include "FuzzUtil.h"
#include <QVExport/core/QVXProperties.h>
#include <QVExport/writers/QVXRegistry.h>

#include <map>

namespace {

const QVX::TTableTypeExport Types[] = {QVX::teText,     QVX::teXML,       QVX::teSQL, QVX::teHTML,
                                       QVX::teXLS,      QVX::teExcel2007, QVX::tePDF, QVX::teDBase,
                                       QVX::teWord2007, QVX::teJSON};

const std::vector<QVX::TPublishedPropertyInfo>& Properties(QVX::TTableTypeExport t) {
    static std::map<int, std::vector<QVX::TPublishedPropertyInfo>> known;
    auto it = known.find(int(t));
    if (it != known.end()) return it->second;
    std::unique_ptr<QVX::TQVExportBaseComponent> w(QVX::CreateExportComponent(t));
    return known[int(t)] =
               w ? QVX::PublishedProperties(*w) : std::vector<QVX::TPublishedPropertyInfo>{};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    QVXFuzz::EnsureApp();
    if (Size < 2 || Size > 4096) return 0;
    const QVX::TTableTypeExport type = Types[Data[0] % std::size(Types)];
    QString rest = QString::fromUtf8(reinterpret_cast<const char*>(Data + 2), qsizetype(Size - 2));
    QString name, text;
    const auto& props = Properties(type);
    if (Data[1] < 0xF0 && !props.empty()) {
        name = props[Data[1] % props.size()].Name;
        text = rest;
    } else {
        const qsizetype eq = rest.indexOf(u'=');
        name = eq < 0 ? rest : rest.left(eq);
        text = eq < 0 ? QString() : rest.mid(eq + 1);
    }
    if (QVX::UnescapeC(text).size() > text.size()) QVXFuzz::Fail("UnescapeC made a text longer");

    std::unique_ptr<QVX::TQVExportBaseComponent> w(QVX::CreateExportComponent(type));
    if (!w) return 0;
    try {
        QVX::SetPublishedProperty(*w, name, text);
    } catch (const QVX::EQVXPropertyError& e) {
        if (e.Message().isEmpty()) QVXFuzz::Fail("an error without a message");
        return 0;
    }
    QString shown;
    try {
        shown = QVX::PublishedPropertyText(*w, name);
    } catch (const QVX::EQVXPropertyError& e) {
        QVXFuzz::Fail("a property that was set does not read back",
                      name.toUtf8() + ": " + QByteArray(e.what()));
    }
    std::unique_ptr<QVX::TQVExportBaseComponent> again(QVX::CreateExportComponent(type));
    try {
        QVX::SetPublishedProperty(*again, name, shown);
    } catch (const QVX::EQVXPropertyError& e) {
        QVXFuzz::Fail("the text of a property does not set it",
                      name.toUtf8() + " = " + shown.toUtf8() + ": " + QByteArray(e.what()));
    }
    const QString second = QVX::PublishedPropertyText(*again, name);
    if (second != shown)
        QVXFuzz::Fail("a property changed on a second round",
                      name.toUtf8() + " set from " + text.toUtf8() + ": " + shown.toUtf8() +
                          " then " + second.toUtf8());
    return 0;
}
