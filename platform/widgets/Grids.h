// String grid: a table of texts with fixed rows and columns and a rectangular
// selection, and the conversions between Qt's and the library's fonts and
// colours shared by the grid widgets.
#pragma once

#include <QVExport/platform/Graphics.h>

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QTableView>

#include <vector>

namespace QVX {

TFont FontFromQFont(const QFont& f, TColor Color = clWindowText);
QFont QFontFromFont(const TFont& f);
TColor ColorFromQColor(const QColor& c);
QColor QColorFromColor(TColor c);

struct TGridRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool operator==(const TGridRect&) const = default;
};

class TStringGrid;

// Cells of a string grid, row by row.
class TStringGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TStringGridModel(TStringGrid* AGrid);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void Resize(int Rows, int Cols);
    const QString& Cell(int ACol, int ARow) const;
    void SetCell(int ACol, int ARow, const QString& Text);
    void FixedChanged();

private:
    TStringGrid* FGrid;
    int FCols = 0;
    std::vector<std::vector<QString>> FCells; // [row][col]
};

class TStringGrid : public QTableView {
    Q_OBJECT
    Q_PROPERTY(int RowCount READ RowCount WRITE SetRowCount)
    Q_PROPERTY(int ColCount READ ColCount WRITE SetColCount)
    Q_PROPERTY(int FixedRows READ FixedRows WRITE SetFixedRows)
    Q_PROPERTY(int FixedCols READ FixedCols WRITE SetFixedCols)
    Q_PROPERTY(int DefaultColWidth READ DefaultColWidth WRITE SetDefaultColWidth)
    Q_PROPERTY(uint Color READ Color WRITE SetColor)
    Q_PROPERTY(uint FixedColor READ FixedColor WRITE SetFixedColor)
public:
    explicit TStringGrid(QWidget* AParent = nullptr);

    int RowCount() const { return FModel.rowCount(); }
    void SetRowCount(int v);
    int ColCount() const { return FModel.columnCount(); }
    void SetColCount(int v);
    int FixedRows() const { return FFixedRows; }
    void SetFixedRows(int v);
    int FixedCols() const { return FFixedCols; }
    void SetFixedCols(int v);
    // Texts by column and row; outside the grid empty (reading) or ignored.
    QString Cells(int ACol, int ARow) const { return FModel.Cell(ACol, ARow); }
    void SetCells(int ACol, int ARow, const QString& Text) { FModel.SetCell(ACol, ARow, Text); }
    // Column widths in pixels.
    int DefaultColWidth() const { return FDefaultColWidth; }
    void SetDefaultColWidth(int v);
    int ColWidths(int ACol) const;
    void SetColWidths(int ACol, int Width);

    TColor Color() const { return FColor; }
    void SetColor(TColor v);
    TColor FixedColor() const { return FFixedColor; }
    void SetFixedColor(TColor v);
    TFont Font() const { return FontFromQFont(font()); }
    void SetFont(const TFont& f) { setFont(QFontFromFont(f)); }

    // Current cell and the selected rectangle of cells (columns Left..Right,
    // rows Top..Bottom); with nothing selected the current cell.
    int Col() const;
    int Row() const;
    void SetCurrent(int ACol, int ARow);
    TGridRect Selection() const;
    void SetSelection(const TGridRect& r);

    // The cells as a model (for engines reading the grid).
    QAbstractItemModel* Model() { return &FModel; }

private:
    TStringGridModel FModel;
    int FFixedRows = 1, FFixedCols = 1;
    int FDefaultColWidth = 64;
    TColor FColor = clWindow, FFixedColor = clBtnFace;
};

} // namespace QVX
