// The legacy desktop database target (not supported in this system) and the
// formats the system offers.
#pragma once

#include <QVExport/core/ExportDS.h>

namespace QVX {

class TQVExportToBDE : public TQVExportBaseComponent {
    Q_OBJECT
public:
    explicit TQVExportToBDE(QObject* AOwner = nullptr);
    QString Extension() const override { return {}; }
    // Always fails: this system carries no engine for it.
    void Prepare() override;
};

// Every format except teParadox (bit n = format of ordinal n).
TExportFormatTypes GetAvailableExportFormats();

} // namespace QVX
