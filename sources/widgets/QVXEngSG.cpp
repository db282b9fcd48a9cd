#include "QVXEngSG.h"

#include "platform/widgets/Grids.h"

#include <QApplication>

namespace QVX {

int FieldColumnIndex(const QString& FieldName) {
    if (!FieldName.startsWith(QLatin1String("Field"))) return -2;
    bool ok = false;
    const int n = QStringView(FieldName).mid(5).toInt(&ok);
    return ok ? n : -1;
}

QObject* TQVXStringGridDataEngine::StringGridObject() const {
    return FGrid.data();
}

void TQVXStringGridDataEngine::SetStringGrid(TStringGrid* v) {
    FGrid = v;
    FModel = v ? v->Model() : nullptr;
}

void TQVXStringGridDataEngine::SetModel(QAbstractItemModel* v) {
    FGrid = nullptr;
    FModel = v;
}

void TQVXStringGridDataEngine::FillColumns(TQVXColumns* Columns, TQVXColumnBands* Bands,
                                           bool RightToLeft) {
    TQVXCustomDataEngine::FillColumns(Columns, Bands, RightToLeft);
    if (!Columns || !FModel) return;
    const int n = FModel->columnCount();
    TColor color = clWindow, fixedColor = clBtnFace;
    TFont font = FontFromQFont(QApplication::font());
    if (FGrid) {
        color = FGrid->Color();
        fixedColor = FGrid->FixedColor();
        font = FGrid->Font();
    }
    for (int k = 0; k < n; ++k) {
        const int i = RightToLeft ? n - 1 - k : k;
        int width = 64;
        if (FGrid) {
            width = FGrid->ColWidths(i);
        } else {
            const QVariant hint = FModel->headerData(i, Qt::Horizontal, Qt::SizeHintRole);
            if (hint.isValid() && hint.toSize().width() > 0) width = hint.toSize().width();
        }
        TQVXColumn* c = Columns->Add();
        c->FieldName = QStringLiteral("Field") + QString::number(i);
        c->Alignment = taLeftJustify;
        c->Width = width / 4;
        c->Color = color;
        c->Font = font;
        c->Visible = true;
        c->Title.Caption = c->FieldName;
        c->Title.Alignment = taCenter;
        c->Title.Font = font;
        c->Title.Color = fixedColor;
    }
}

QVariant TQVXStringGridDataEngine::GetFieldValue(TQVXColumn* Column) {
    if (!Column) return VarNull();
    const int n = FieldColumnIndex(Column->FieldName);
    if (n == -2) return Column->FieldName;
    if (!FModel || n < 0 || n >= FModel->columnCount() || FRow < 0 || FRow >= FModel->rowCount())
        return VarNull();
    return FModel->index(FRow, n).data(Qt::DisplayRole).toString();
}

int TQVXStringGridDataEngine::RecordCount() {
    return FModel ? FModel->rowCount() : 0;
}

} // namespace QVX
