// Engine over a list of strings (memo lines, list box or combo box items).
#pragma once

#include <QVExport/core/QVXEngine.h>

#include <QStringList>

namespace QVX {

// One column "Text"; one row per line.
class TQVXStringsDataEngine : public TQVXCustomDataEngine {
    Q_OBJECT
    Q_PROPERTY(QStringList Strings READ Strings WRITE SetStrings)
public:
    using TQVXCustomDataEngine::TQVXCustomDataEngine;

    const QStringList& Strings() const { return FStrings; }
    // Copies the lines.
    void SetStrings(const QStringList& v) { FStrings = v; }
    // Splits a text at CR LF, LF or CR; a final line break adds no line.
    void SetText(const QString& Text);
    // The lines joined with CR LF after each line.
    QString Text() const;

    void FillColumns(TQVXColumns* Columns, TQVXColumnBands* Bands, bool RightToLeft) override;
    bool Eof() const override { return FLine >= int(FStrings.size()); }
    void First() override { FLine = 0; }
    void Next() override { ++FLine; }
    QVariant GetFieldValue(TQVXColumn* Column) override;
    int RecordCount() const override { return int(FStrings.size()); }

private:
    QStringList FStrings;
    int FLine = 0;
};

} // namespace QVX
