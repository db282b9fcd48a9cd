#include <QVExport/core/QVXPageFit.h>

#include <QVExport/platform/SysUtils.h>

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace QVX {

TQVXPaper QVXLocalePaper(const QLocale& Locale) {
    TQVXPaper p;
    if (Locale.measurementSystem() == QLocale::ImperialUSSystem) {
        p.Width = 612;
        p.Height = 792;
    }
    return p;
}

namespace {

// Width of a character in em: above the mean of ordinary text in the
// family, so that estimates err on the wide side.
double EmPerChar(const QString& FontName, bool Digits) {
    const QString n = FontName.toUpper();
    double text = 0.6, digit = 0.6; // a family not known here
    if (n.contains(u"CALIBRI") || n.contains(u"CARLITO")) {
        text = 0.5;
        digit = 0.51;
    } else if (n.contains(u"COURIER") || n.contains(u"MONO") || n.contains(u"CONSOLAS")) {
        text = digit = 0.6;
    } else if (n.contains(u"ARIAL") || n.contains(u"HELVETICA") || n.contains(u"SANS") ||
               n.contains(u"TAHOMA")) {
        text = 0.55;
        digit = 0.56;
    } else if (n.contains(u"TIMES") || n.contains(u"SERIF") || n.contains(u"GEORGIA") ||
               n.contains(u"CAMBRIA")) {
        text = digit = 0.5;
    }
    return Digits ? std::max(text, digit) : text;
}

bool DigitType(TCellType t) {
    switch (t) {
    case ctInteger:
    case ctDouble:
    case ctCurrency:
    case ctDate:
    case ctTime:
    case ctDateTime:
        return true;
    default:
        return false;
    }
}

} // namespace

double QVXEstimateTextWidth(int Chars, TCellType Type, const QString& FontName, double FontSize) {
    if (Chars <= 0) return 0;
    const double size = FontSize > 0 ? FontSize : 8;
    // One character more than the text: room for rounding in the reader.
    return (double(Chars) + 1) * EmPerChar(FontName, DigitType(Type)) * size;
}

int QVXFixedTextLength(TCellType Type, const QString& BooleanTrue, const QString& BooleanFalse) {
    const QDate day(2000, 12, 28);
    const QTime time(23, 58, 58);
    switch (Type) {
    case ctDate:
        return int(VarToStr(day).size());
    case ctTime:
        return int(VarToStr(time).size());
    case ctDateTime:
        return int(VarToStr(QDateTime(day, time)).size());
    case ctBoolean:
        return int(std::max(BooleanTrue.size(), BooleanFalse.size()));
    default:
        return 0;
    }
}

double TQVXTableFit::TableWidth() const {
    double w = 0;
    for (double x : Widths) w += x;
    return w;
}

TQVXTableFit QVXFitTable(const std::vector<TQVXFitColumn>& Columns, const TQVXFitPage& Page) {
    std::vector<double> natural;
    natural.reserve(Columns.size());
    for (const TQVXFitColumn& c : Columns) {
        double w = c.Type == ctGraphic
                       ? 72.0
                       : QVXEstimateTextWidth(c.Chars, c.Type, c.FontName, c.FontSize);
        w = std::max(w, QVXEstimateTextWidth(c.TitleChars, ctString, c.FontName, c.TitleFontSize));
        // An empty column still shows as a cell.
        w = std::max(w, QVXEstimateTextWidth(1, ctString, c.FontName, c.FontSize));
        natural.push_back(w + std::max(Page.CellPadding, 0.0));
    }
    double total = 0;
    for (double w : natural) total += w;

    TQVXTableFit f;
    f.Left = Page.Left;
    f.Top = Page.Top;
    f.Right = Page.Right;
    f.Bottom = Page.Bottom;
    const double portraitText = Page.Paper.Width - Page.Left - Page.Right;
    f.Landscape = Page.Orientation == emLandscape ||
                  (Page.Orientation == emDefault && total > portraitText + 0.01);
    f.PageWidth = f.Landscape ? Page.Paper.Height : Page.Paper.Width;
    f.PageHeight = f.Landscape ? Page.Paper.Width : Page.Paper.Height;
    const double avail = std::max(f.TextWidth(), 1.0);
    f.Widths = natural;
    if (total <= avail || natural.empty()) return f;

    // Too wide: the narrowest columns keep their texts on one line as long
    // as the others can still take lines of some 14 characters; those
    // others wrap, sharing what is left.
    const size_t n = natural.size();
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return natural[a] < natural[b]; });
    std::vector<double> floor(n);
    for (size_t i = 0; i < n; ++i)
        floor[i] = std::min(natural[i], QVXEstimateTextWidth(14, ctString, Columns[i].FontName,
                                                             Columns[i].FontSize) +
                                            std::max(Page.CellPadding, 0.0));
    // With whole = 0 (not even the floors fit) every column shares.
    size_t whole = n;
    for (; whole > 0; --whole) {
        double need = 0;
        for (size_t j = 0; j < n; ++j) need += j < whole ? natural[order[j]] : floor[order[j]];
        if (need <= avail) break;
    }
    double left = avail;
    for (size_t j = 0; j < whole; ++j) left -= natural[order[j]];
    // The wrapping columns share equally, none wider than its text.
    size_t k = whole;
    while (k < n && natural[order[k]] * double(n - k) <= left) left -= natural[order[k++]];
    const double share = k < n ? left / double(n - k) : 0;
    for (size_t j = k; j < n; ++j) f.Widths[order[j]] = std::max(share, 0.5);
    return f;
}

std::vector<TQVXFitColumn> QVXFoldFitColumns(const std::vector<TQVXFitColumn>& Columns,
                                             int HeaderColumns, int OutputColumns) {
    TQVXFitColumn title, value;
    for (const TQVXFitColumn& c : Columns) {
        if (title.FontName.isEmpty()) title.FontName = value.FontName = c.FontName;
        title.Chars = std::max(title.Chars, c.TitleChars);
        title.FontSize = std::max(title.FontSize, c.TitleFontSize);
        // Dates and numbers count as text here: the values of a record mix.
        const int chars = c.Type == ctGraphic ? 14 : c.Chars;
        value.Chars = std::max(value.Chars, chars);
        value.FontSize = std::max(value.FontSize, c.FontSize);
    }
    std::vector<TQVXFitColumn> r;
    for (int j = 0; j < OutputColumns; ++j) r.push_back(j < HeaderColumns ? title : value);
    return r;
}

} // namespace QVX
