/*
 * Runs the text export while also collecting its strings in FText, then puts them on the clipboard
 * when the stream closes without a failure. CloseFileStream has to run before AfterExport, which
 * reads the clipboard back instead of using FText, so merged text is included.
 */
#include <QVExport/writers/QVX2CLP.h>

#include <QVExport/core/QVXMail.h>
#include <QVExport/platform/Hooks.h>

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
    // Cleared after the base call, so strings written during it stay out of the clipboard text.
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

// The text on the clipboard opens in the desktop's text viewer, or goes as
// the body of a mail.
void TQVExportToClipboard::AfterExport() {
    switch (ActionAfterExport) {
    case aeOpenView:
        OpenTextView(GetClipboardText());
        break;
    case aeEMail:
        QVX::SendMail(*this, QString(), GetClipboardText());
        break;
    case aeNone:
        break;
    }
}

} // namespace QVX
