/*
 * Names continuation sheets and replays title rows on them. Between Begin and DataStarts, Keep
 * copies the title cells by row; Repeat later writes them through the writer and restores its
 * position. Once data has started, Begin has no effect until Reset.
 */
#include <QVExport/writers/sheet/QVXSheetContinuation.h>

namespace QVX {

QString ContinuedSheetName(const QString& Base, int n) {
    if (n <= 1) return Base;
    const QString suffix = QStringLiteral(" (%1)").arg(n);
    // The base is shortened, not the number: " (2)" takes 4 characters and leaves 27.
    return Base.left(31 - suffix.size()) + suffix;
}

void TQVXSheetTitle::Begin(int Row) {
    if (FDataStarted) return;
    FKeeping = true;
    FFirstRow = Row;
    FRows.clear();
}

void TQVXSheetTitle::Keep(const TQVXCell& Cell, int Row) {
    const int r = Row - FFirstRow;
    if (!FKeeping || r < 0) return;
    // Skipped rows become empty ones and are repeated too.
    if (FRows.size() <= size_t(r)) FRows.resize(size_t(r) + 1);
    TCell k;
    k.Col = Cell.Col;
    k.Text = Cell.Text;
    k.HasFont = Cell.Font != nullptr;
    if (Cell.Font) k.Font = *Cell.Font;
    k.Alignment = Cell.Alignment;
    k.Color = Cell.Color;
    k.Type = Cell.Type;
    FRows[size_t(r)].push_back(std::move(k));
}

void TQVXSheetTitle::Reset() {
    FRows.clear();
    FKeeping = FDataStarted = false;
}

void TQVXSheetTitle::Repeat(
    TQVExportToCellFile& Writer, int& RowShift,
    const std::function<TQVXCell(int Row, int Col, const QString& Text)>& TextCell) const {
    TQVXStatistic& st = Writer.Statistic;
    const int row = st.CurrentRow;
    const int height = st.CurrentRowHeight, col = st.CurrentCol;
    RowShift = row;
    for (const auto& cells : FRows) {
        Writer.WriteRowStart();
        for (const TCell& k : cells) {
            // c.Font points to this copy, which must live until WriteData returns.
            TFont f = k.Font;
            TQVXCell c = TextCell(st.CurrentRow, k.Col, k.Text);
            c.Font = k.HasFont ? &f : nullptr;
            c.Alignment = k.Alignment;
            c.Color = k.Color;
            c.Type = k.Type;
            Writer.WriteData(c);
        }
        Writer.WriteRowEnd();
    }
    st.CurrentRow = row;
    st.CurrentRowHeight = height;
    st.CurrentCol = col;
    // Leaves room for the title: at row 100 with 3 title rows the shift is 97, so row 100 lands 3
    // rows down.
    RowShift = row - RowCount();
}

} // namespace QVX
