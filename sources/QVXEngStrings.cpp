/*
 * Exports a list of strings as one column, with FLine as the current row. SetText cuts a text into
 * the list and Text joins it again, writing CR LF whatever the breaks were before.
 */
#include <QVExport/sources/QVXEngStrings.h>

namespace QVX {

void TQVXStringsDataEngine::SetText(const QString& Text) {
    FStrings.clear();
    const qsizetype n = Text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = Text[i];
        if (ch != u'\r' && ch != u'\n') continue;
        FStrings.append(Text.mid(start, i - start));
        // Steps over the LF of a CR LF pair, which would otherwise add an empty line: "a", CR, LF,
        // "b" gives two lines, not three.
        if (ch == u'\r' && i + 1 < n && Text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    if (start < n) FStrings.append(Text.mid(start));
}

QString TQVXStringsDataEngine::Text() const {
    QString s;
    for (const QString& line : FStrings) s += line + QStringLiteral("\r\n");
    return s;
}

void TQVXStringsDataEngine::FillColumns(TQVXColumns* Columns, TQVXColumnBands* Bands,
                                        bool RightToLeft) {
    TQVXCustomDataEngine::FillColumns(Columns, Bands, RightToLeft);
    if (!Columns) return;
    TQVXColumn* c = Columns->Add();
    c->FieldName = QStringLiteral("Text");
    c->Alignment = taLeftJustify;
    c->Color = clWhite;
    c->Width = 10;
    c->Visible = true;
    c->Title.Caption = Name();
    c->Title.Alignment = taCenter;
    c->Title.Font = c->Font;
    c->Title.Font.Style |= fsBold;
    c->Title.Color = clSilver;
}

QVariant TQVXStringsDataEngine::GetFieldValue(TQVXColumn* Column) {
    // FLine may stand past the last line after Next or after a shorter list is set, so it is
    // checked before use.
    if (Column && Column->FieldName == QLatin1String("Text") && FLine >= 0 &&
        FLine < int(FStrings.size()))
        return FStrings[FLine];
    return VarNull();
}

} // namespace QVX
