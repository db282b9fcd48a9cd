// Painted parts of the export wizard: the side strip, the layout preview,
// the colour boxes and the orientation picture.
#pragma once

#include <QVExport/core/QVXWizardController.h>

#include <QComboBox>
#include <QPixmap>
#include <QWidget>
#include <functional>

namespace QVX {

// The vertical strip left of the pages: a gradient with the caption
// running upwards.
class TQVXSideStrip : public QWidget {
    Q_OBJECT
public:
    explicit TQVXSideStrip(QWidget* Parent = nullptr);
    QString Caption;
    // A picture of the application's instead of the strip: drawn from the
    // top at its own width, the rest in the colour of its last row.
    void SetPicture(const QPixmap& Picture);
    QSize sizeHint() const override { return {width(), 200}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QPixmap FPicture;
};

// The sketch of the chosen layout in the colours of the chosen style.
class TQVXLayoutPreview : public QWidget {
    Q_OBJECT
public:
    explicit TQVXLayoutPreview(const TQVXWizardController& W, QWidget* Parent = nullptr);
    QSize sizeHint() const override { return {116, 130}; }
    QSize minimumSizeHint() const override { return {116, 130}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    const TQVXWizardController& W;
};

// A colour box over the colour table; a colour outside the table gets an
// entry of its own after the table, so it is shown and kept.
class TQVXColorBox : public QComboBox {
    Q_OBJECT
public:
    explicit TQVXColorBox(QWidget* Parent = nullptr);
    void SetColor(TColor c);
    // The table index chosen, or -1 for the colour of its own entry.
    int TableIndex() const;
};

// The orientation picture of the page setup: a sheet upright, lying, or
// both for the printer's default.
class TQVXOrientationPicture : public QWidget {
    Q_OBJECT
public:
    explicit TQVXOrientationPicture(QWidget* Parent = nullptr);
    int Orientation = 0;
    QSize sizeHint() const override { return {48, 48}; }

protected:
    void paintEvent(QPaintEvent*) override;
};

// An editable box that asks for its items when it drops down.
class TQVXDropDownBox : public QComboBox {
    Q_OBJECT
public:
    explicit TQVXDropDownBox(QWidget* Parent = nullptr) : QComboBox(Parent) {}
    std::function<void()> OnDropDown;
    void showPopup() override {
        if (OnDropDown) OnDropDown();
        QComboBox::showPopup();
    }
};

// The framework colour as a Qt colour (system colours resolved).
QColor QtColorOf(TColor c);

} // namespace QVX
