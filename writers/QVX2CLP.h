// Text export collected in memory and placed on the clipboard.
#pragma once

#include <QVExport/writers/QVX2TXT.h>

namespace QVX {

class TQVExportToClipboard : public TQVExportToText {
    Q_OBJECT
public:
    explicit TQVExportToClipboard(QObject* AOwner = nullptr);

    void CreateFileStream(const QString& AFileName, int intCurFileNum) override;
    void WriteFileBegin() override;
    void WriteString(const QString& s) override;
    void CloseFileStream() override;
    void AfterExport() override;
    const QString& CollectedText() const { return FText; }

private:
    QString FText;
};

} // namespace QVX
