// Progress window of an export run: animation, status line, bar and a
// cancel button.
#pragma once

#include <QVExport/platform/Hooks.h>

#include <QDialog>
#include <QTimer>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;

namespace QVX {

// Files flying from one folder to another, driven by a timer while active.
class TQVXFileAnimation : public QWidget {
    Q_OBJECT
public:
    static constexpr int FrameCount = 34;

    explicit TQVXFileAnimation(QWidget* Parent = nullptr);

    bool Active() const { return FTimer.isActive(); }
    void SetActive(bool v);
    // Frame being shown; the resting picture (no file in flight) while
    // inactive.
    int Frame() const { return FFrame; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void Step();

    QTimer FTimer;
    int FFrame = 0;
};

class TfrmQVXProcess : public QDialog, public IQVXProgressForm {
    Q_OBJECT
public:
    explicit TfrmQVXProcess(QWidget* Parent = nullptr);
    ~TfrmQVXProcess() override;

    QFrame* Bevel = nullptr;
    TQVXFileAnimation* Animate = nullptr;
    QLabel* lblStatus = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QPushButton* btnCancel = nullptr;

    // IQVXProgressForm
    void SetCaption(const QString& s) override;
    void SetStatus(const QString& s) override;
    QString Status() const override;
    void SetButtonCaption(const QString& s) override;
    QString ButtonCaption() const override;
    void SetRange(int Min, int Max) override;
    int Minimum() const override;
    int Maximum() const override;
    void SetPosition(int v) override;
    int Position() const override;
    void SetBarVisible(bool v) override;
    void SetAnimationActive(bool v) override;
    void Show() override;
    void Repaint() override;
    bool CancelPressed() const override { return FCancelPressed; }
    void SetCancelPressed(bool v) override { FCancelPressed = v; }

    // Escape acts like the cancel button; the window stays until the run
    // frees it.
    void reject() override;

public slots:
    // Keeps the window in the topmost band only while this application is
    // active, without activating, moving or sizing it.
    void ApplicationStateChanged(Qt::ApplicationState State);

protected:
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void btnCancelClick();
    void SetStayOnTop(bool v);

    bool FCancelPressed = false;
    bool FChangingFlags = false;
};

} // namespace QVX
