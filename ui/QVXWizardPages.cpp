/*
 * Draws the wizard's small pictures straight from state that the widgets hold or can reach, so a
 * repaint is what makes a change visible. The layout preview reads the layout and its two colours
 * from the controller during painting and keeps no copy. The side strip and the orientation
 * picture paint from their own fields. The colour box fills its list from the shared colour table
 * and may hold one extra entry behind it, which the table index reports as -1. Framework colours
 * pass through one conversion before they reach Qt.
 */
#include <QVExport/ui/QVXWizardPages.h>

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <algorithm>

namespace QVX {

// Red sits in the low byte, so 0x000094FF becomes red 255, green 148, blue 0.
QColor QtColorOf(TColor c) {
    const TColor rgb = ColorToRGB(c);
    return QColor(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF));
}

// ---- side strip ------------------------------------------------------------------

TQVXSideStrip::TQVXSideStrip(QWidget* Parent) : QWidget(Parent) {
    setObjectName(QStringLiteral("pbLogo"));
    setFixedWidth(30);
    QFont f(QStringLiteral("Arial"));
    f.setBold(true);
    setFont(f);
}

// A null picture brings back the gradient and its 30 pixel width. The device-independent width
// keeps a high-density picture at its logical size.
void TQVXSideStrip::SetPicture(const QPixmap& Picture) {
    FPicture = Picture;
    setFixedWidth(Picture.isNull() ? 30
                                   : std::max(1, int(Picture.deviceIndependentSize().width())));
    update();
}

void TQVXSideStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int H = height(), W = width();
    if (!FPicture.isNull()) {
        const QImage last = FPicture.toImage();
        // One pixel, the middle of the bottom row, supplies the colour for the whole background.
        // Its position comes from the image because image pixels can outnumber logical ones.
        p.fillRect(rect(), last.pixelColor(last.width() / 2, last.height() - 1));
        p.drawPixmap(0, 0, FPicture);
        return;
    }
    // 255 bands from the top colour to the bottom colour (0x00BBGGRR).
    const TColor from = 0x000094FF, to = 0x000168FF;
    auto channel = [](TColor c, int shift) { return int((c >> shift) & 0xFF); };
    for (int i = 0; i < 255; ++i) {
        auto mix = [&](int shift) {
            const int a = channel(from, shift), b = channel(to, shift);
            // Dividing by 254 makes the last band reach the bottom colour exactly. Green runs from
            // 148 to 104 and is 126 at band 127.
            return int(std::lround(a + (b - a) * double(i) / 254.0));
        };
        // Starting one pixel early makes neighbouring bands overlap, so rounding leaves no gaps at
        // heights that 256 does not divide.
        const int top = int(i * double(H) / 256) - 1;
        const int bottom = int((i + 1) * double(H) / 256);
        p.fillRect(QRect(0, top, W, bottom - top + 1), QColor(mix(0), mix(8), mix(16)));
    }
    p.fillRect(QRect(0, int(255 * double(H) / 256) - 1, W, H), QtColorOf(to));
    p.setPen(Qt::white);
    const QString text = QStringLiteral("  ") + Caption.toUpper();
    const QFontMetrics fm(font());
    // The origin moves to the bottom edge before the rotation, so the text climbs from there. The
    // x offset centres the line height across the strip.
    p.translate(W / 2 - fm.height() / 2 + fm.ascent(), H);
    p.rotate(-90);
    p.drawText(0, 0, text);
}

// ---- layout preview -----------------------------------------------------------------

TQVXLayoutPreview::TQVXLayoutPreview(const TQVXWizardController& Controller, QWidget* Parent)
    : QWidget(Parent), W(Controller) {
    setObjectName(QStringLiteral("pbLayout"));
}

void TQVXLayoutPreview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int w = width();
    p.fillRect(rect(), Qt::white);
    p.fillRect(QRect(10, 5, 35, 5), Qt::black);
    p.fillRect(QRect(w - 30, 120, 20, 5), QColor(0x80, 0x80, 0x80));
    const auto [ta, tb] = W.PreviewColors();
    const QColor A = QtColorOf(ta), B = QtColorOf(tb);
    const QColor grey(0x80, 0x80, 0x80);
    p.setPen(Qt::black);
    if (W.V.Layout == elTabularForm) {
        for (int i = 0; i < 5; ++i) p.fillRect(QRect(9, 16 + 21 * i, 99, 18), i % 2 ? A : B);
        int d = 0;
        auto* rnd = QRandomGenerator::global();
        for (int i = 0; i < 15; ++i) {
            // Each group of three lines takes 18 pixels plus the 3 added to d, which matches the
            // 21 pixel step of the bars: the second group starts at 39, inside the bar at 37.
            const int top = d + 6 * i + 18;
            p.fillRect(QRect(10, top, 16, 3), Qt::black);
            // The random width of 16 to 65 ends before the frame at 108, and differs on every
            // repaint.
            p.fillRect(QRect(30, top, 16 + int(rnd->bounded(50)), 3), grey);
            if (i % 3 == 2) {
                const int y0 = d + 6 * i + 4, y1 = d + 6 * i + 22;
                p.drawLine(8, y0, 108, y0);
                p.drawLine(108, y0, 108, y1);
                p.drawLine(108, y1, 8, y1);
                p.drawLine(8, y1, 8, y0);
                d += 3;
            }
        }
        return;
    }
    const bool reversed = W.V.Layout == elReversedColumnar;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 16; ++j) {
            p.fillRect(QRect(8 + 20 * i, 18 + 6 * j, 20, 6), j % 2 ? A : B);
            // Titles fill the first column in the reversed layout and the first row otherwise.
            const bool title = reversed ? i == 0 : j == 0;
            p.fillRect(QRect(12 + 20 * i, 21 + 6 * j, 12, 2), title ? QColor(Qt::black) : grey);
        }
    for (int i = 0; i <= 5; ++i) p.drawLine(8 + 20 * i, 18, 8 + 20 * i, 114);
    for (int j = 0; j <= 16; ++j) p.drawLine(8, 18 + 6 * j, 108, 18 + 6 * j);
}

// ---- colour box ---------------------------------------------------------------------

namespace {

QIcon Swatch(TColor c) {
    QPixmap pm(28, 12);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::black);
    p.setBrush(QtColorOf(c));
    p.drawRect(0, 0, 27, 11);
    return QIcon(pm);
}

} // namespace

TQVXColorBox::TQVXColorBox(QWidget* Parent) : QComboBox(Parent) {
    setIconSize(QSize(28, 12));
    for (TColor c : WizardColorTable()) addItem(Swatch(c), WizardColorName(c), QVariant(uint(c)));
}

// Entries behind the table go first, so at most one extra colour exists and its index equals the
// table size. Removing the current item moves the selection, so index change signals can fire in
// between.
void TQVXColorBox::SetColor(TColor c) {
    const int table = int(WizardColorTable().size());
    while (count() > table) removeItem(count() - 1);
    const int i = WizardColorIndex(c);
    if (i >= 0) {
        setCurrentIndex(i);
        return;
    }
    addItem(Swatch(c), WizardColorName(c), QVariant(uint(c)));
    setCurrentIndex(table);
}

int TQVXColorBox::TableIndex() const {
    const int i = currentIndex();
    // An empty selection also gives -1.
    return i >= 0 && i < int(WizardColorTable().size()) ? i : -1;
}

// ---- orientation picture --------------------------------------------------------------

TQVXOrientationPicture::TQVXOrientationPicture(QWidget* Parent) : QWidget(Parent) {
    setFixedSize(48, 48);
}

void TQVXOrientationPicture::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    auto sheet = [&](QRect r) {
        p.drawRect(r);
        for (int y = r.top() + 5; y < r.bottom() - 3; y += 4)
            p.drawLine(r.left() + 4, y, r.right() - 4, y);
    };
    if (Orientation == emPortrait)
        sheet(QRect(12, 4, 24, 36));
    else if (Orientation == emLandscape)
        sheet(QRect(4, 12, 38, 24));
    else {
        sheet(QRect(4, 4, 20, 30));
        // Drawn second, its white fill covers the corner of the upright sheet.
        sheet(QRect(18, 20, 28, 20));
    }
}

} // namespace QVX
