// Sheets that continue a full one: the title rows kept from the first sheet
// to repeat at the top of the next ones, and the names of those sheets.
#pragma once

#include <QVExport/writers/QVX2Cell.h>

#include <functional>
#include <vector>

namespace QVX {

// Name of the n-th sheet (from 1) of a sheet named Base: "Base (n)", cut to
// 31 characters.
QString ContinuedSheetName(const QString& Base, int n);

// Title cells of the level-0 rows between the start of the data and its
// first record.
class TQVXSheetTitle {
public:
    struct TCell {
        int Col = 0;
        QString Text;
        bool HasFont = false;
        TFont Font;
        TAlignment Alignment = taLeftJustify;
        TColor Color = clWhite;
        TCellType Type = ctString;
    };
    // The data of level 0 starts at Row (once per file).
    void Begin(int Row);
    // The first record: the title is complete.
    void DataStarts() { FKeeping = false, FDataStarted = true; }
    // Keeps a cell of the title written in Row.
    void Keep(const TQVXCell& Cell, int Row);
    bool Keeping() const { return FKeeping; }
    bool DataStarted() const { return FDataStarted; }
    int RowCount() const { return int(FRows.size()); }
    const std::vector<std::vector<TCell>>& Rows() const { return FRows; }
    void Reset();
    // Writes the kept rows through the writer at the top of the sheet the
    // writer's current row starts; RowShift (the writer's first row of the
    // sheet) becomes that row less the title's rows. TextCell makes the
    // writer's cell of a text; the writer's row, height and column stay.
    void
    Repeat(TQVExportToCellFile& Writer, int& RowShift,
           const std::function<TQVXCell(int Row, int Col, const QString& Text)>& TextCell) const;

private:
    std::vector<std::vector<TCell>> FRows;
    int FFirstRow = 0;
    bool FKeeping = false;
    bool FDataStarted = false;
};

} // namespace QVX
