#include "QVX2CLP.h"

#include "platform/Hooks.h"

namespace QVX {

TQVExportToClipboard::TQVExportToClipboard(QObject* AOwner) : TQVExportToText(AOwner) {
    Separator = QStringLiteral("\t");
    SetTableType(teClipboard);
}

void TQVExportToClipboard::CreateFileStream(const QString&, int intCurFileNum) {
    TQVExportToText::CreateFileStream(QString(), intCurFileNum);
}

void TQVExportToClipboard::WriteFileBegin() {
    TQVExportToText::WriteFileBegin();
    FText.clear();
}

void TQVExportToClipboard::WriteString(const QString& s) {
    TQVExportToText::WriteString(s);
    FText += s;
}

void TQVExportToClipboard::CloseFileStream() {
    TQVExportToText::CloseFileStream();
    if (RunFailed()) return;
    SetClipboardText(Has(soMergeData) ? GetClipboardText() + FText : FText);
}

void TQVExportToClipboard::AfterExport() {
    // No clipboard viewer or mail hand-over exists on this platform.
}

} // namespace QVX
