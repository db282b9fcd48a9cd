// Driving the export wizard as a person does, on the offscreen platform:
// key presses through the shortcut map to the focused widget, mouse clicks
// on the spot a person clicks.
#pragma once

#include <QVExport/ui/QVXWizardForm.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

namespace QVXWizardDrive {

// A key press and release as the window system delivers them: the
// shortcut map first, then the widget with the focus.
inline void Key(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
                QString text = {}) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : w;
    QTest::sendKeyEvent(QTest::Click, target, Qt::Key(key), text, mods);
}

// Replaces the text of an editor by typing.
inline void Type(QWidget* w, const QString& text) {
    w->setFocus();
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->selectAll();
        Key(w, Qt::Key_Delete);
    }
    for (QChar c : text) Key(w, c.isLetter() ? c.toUpper().unicode() : c.unicode(), {}, c);
}

inline void Click(QWidget* w) {
    ASSERT_TRUE(w->isVisible() && w->isEnabled()) << w->objectName().toStdString();
    // Buttons with an indicator take clicks on the indicator and text only.
    const bool indicator = qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w);
    const QPointF at = indicator ? QPointF(8, w->height() / 2.0) : QRectF(w->rect()).center();
    const QPointF global = w->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

inline QVX::TfrmQVXWizard& Show(QDialog& d) {
    auto& form = dynamic_cast<QVX::TfrmQVXWizard&>(d);
    form.show();
    form.activateWindow();
    QApplication::setActiveWindow(&form);
    QApplication::processEvents();
    return form;
}

} // namespace QVXWizardDrive
