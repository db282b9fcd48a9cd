// An export run driving the progress window: cancel, auto close and the
// final confirmation.
#include <QVExport/core/ExportDS.h>
#include <QVExport/core/QVXEngine.h>
#include <QVExport/ui/QVXProcess.h>
#include <QVExport/ui/QVXQtHooks.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace QVX;

namespace {

// Walks the engine, reporting each row to the progress window.
class TRowWalker : public TQVExportBaseComponent {
public:
    using TQVExportBaseComponent::TQVExportBaseComponent;

    // Prepare does not reset the count, so a test that runs the export twice has to zero it in
    // between.
    int Rows = 0;
    // Called with the 1-based row after it is counted but before the window is updated for it.
    std::function<void(int Row)> OnRow;

    void Prepare() override {
        TQVXCustomDataEngine* e = SourceDataEngine();
        for (e->First(); !e->Eof(); e->Next()) {
            // Checked at the top of each pass, so a cancel raised while row 3 is handled still
            // completes that row and stops before row 4.
            if (ProgressCanceled()) break;
            ++Rows;
            if (OnRow) OnRow(Rows);
            ++Statistic.TotalCount;
            UpdateProgressDlg(TitleStatus, Rows);
        }
    }
};

// topLevelWidgets() lists hidden windows too, so a form that was merely hidden and not destroyed
// is also found.
TfrmQVXProcess* FindProgressWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<TfrmQVXProcess*>(w)) return f;
    return nullptr;
}

// Polls for the progress window whose button reads "&OK", records what it
// shows and presses the button (or closes the window) after DelayMs. Gives
// up after a few seconds so that a fault cannot hang the tests; polling
// ends with the scope.
class TConfirmAtTheEnd {
public:
    bool Seen = false;
    bool Visible = false;
    // Starts as true so that a false seen by the test must have been read from the window.
    bool AnimationActive = true;
    QString Status, Button;

    explicit TConfirmAtTheEnd(int DelayMs, bool Close = false) {
        FClock.start();
        QObject::connect(&FTimer, &QTimer::timeout, [this, DelayMs, Close] {
            TfrmQVXProcess* f = FindProgressWindow();
            const bool giveUp = FClock.elapsed() > 5000;
            if (!giveUp && (!f || f->btnCancel->text() != QStringLiteral("&OK"))) return;
            // The delay counts from the first sight of the "&OK" caption. Seen at 40 ms with a
            // delay of 300, the button is pressed at the first poll from 340 ms on.
            if (FSeenAt < 0) FSeenAt = FClock.elapsed();
            if (!giveUp && FClock.elapsed() - FSeenAt < DelayMs) return;
            FTimer.stop();
            if (!f) return;
            // On a time-out the window is still answered below, which lets a waiting run end, but
            // Seen remains false.
            Seen = !giveUp;
            Visible = f->isVisible();
            AnimationActive = f->Animate->Active();
            Status = f->lblStatus->text();
            Button = f->btnCancel->text();
            if (Close)
                f->close();
            else
                f->btnCancel->click();
        });
        FTimer.start(10);
    }

private:
    QTimer FTimer;
    QElapsedTimer FClock;
    qint64 FSeenAt = -1;
};

class ProgressRun : public ::testing::Test {
protected:
    void SetUp() override {
        InstallQtHooks();
        // RowCount is read when the engine asks for it, so a test can change it any time before
        // Execute.
        Engine.OnCount = [this](QObject*, int& n) { n = RowCount; };
        Engine.OnGetValue = [](QObject*, TQVXColumn*, QVariant& v) { v = 1; };
        X.ColumnSource = csDataEngine;
        X.SetDataEngine(&Engine);
        X.Columns.Add()->FieldName = QStringLiteral("A");
        X.SetFileName(QDir::tempPath() + QStringLiteral("/qvx_progress_run.txt"));
        X.TitleStatus = QStringLiteral("Exporting");
        X.AnimatedStatus = true;
        // With no option set the run waits for a confirmation at the end. Tests without a helper
        // to press the button set soAutoCloseStatistic.
        X.Options = TQVOptions();
    }
    void TearDown() override {
        UninstallQtHooks();
        // Tests whether the run destroyed its window, not merely hid it.
        EXPECT_EQ(FindProgressWindow(), nullptr) << "progress window left behind";
    }

    int RowCount = 10;
    TQVXVirtualDataEngine Engine;
    // Declared after Engine and therefore destroyed first, while the engine it points to still
    // exists.
    TRowWalker X;
};

TEST_F(ProgressRun, WindowShowsTheRunWhileItWalks) {
    RowCount = 5;
    X.Options = TQVOptions(soAutoCloseStatistic);
    bool checked = false;
    X.OnRow = [&](int Row) {
        if (Row != 3) return;
        auto* f = dynamic_cast<TfrmQVXProcess*>(X.ProgressForm());
        // Inside a lambda an ASSERT leaves only the lambda, so the checked flag tells the test
        // that the checks below were reached.
        ASSERT_NE(f, nullptr);
        checked = true;
        EXPECT_TRUE(f->isVisible());
        EXPECT_EQ(f->windowTitle(), X.KeyGenerator);
        EXPECT_EQ(f->btnCancel->text(), QStringLiteral("&Cancel"));
        EXPECT_TRUE(f->Animate->Active());
        EXPECT_TRUE(f->ProgressBar->isVisibleTo(f));
        EXPECT_EQ(f->ProgressBar->maximum(), 5);
        // OnRow for row 3 runs before that row is reported, so the window still shows row 2 of 5.
        EXPECT_EQ(f->ProgressBar->value(), 2);
        EXPECT_EQ(f->lblStatus->text(), QStringLiteral("Exporting (2/5)"));
    };
    X.Execute();
    EXPECT_TRUE(checked);
    EXPECT_EQ(X.ExportResult(), erCompleted);
    EXPECT_EQ(X.Rows, 5);
}

TEST_F(ProgressRun, AutoCloseReturnsWithoutWaiting) {
    X.Options = TQVOptions(soAutoCloseStatistic);
    QElapsedTimer t;
    t.start();
    X.Execute();
    EXPECT_LT(t.elapsed(), 3000);
    EXPECT_EQ(X.ExportResult(), erCompleted);
    EXPECT_EQ(X.Rows, RowCount);
    // The form is already released when Execute returns.
    EXPECT_EQ(X.ProgressForm(), nullptr);
}

TEST_F(ProgressRun, CancelStopsTheRun) {
    // Pressing the button and closing the window cancel alike.
    for (bool byClose : {false, true}) {
        SCOPED_TRACE(byClose ? "close" : "button");
        X.Rows = 0;
        X.OnRow = [&](int Row) {
            if (Row != 3) return;
            auto* f = dynamic_cast<TfrmQVXProcess*>(X.ProgressForm());
            ASSERT_NE(f, nullptr);
            if (byClose)
                f->close();
            else
                f->btnCancel->click();
        };
        // A canceled run also waits for the confirmation, so each pass needs its own helper.
        TConfirmAtTheEnd st(0);
        X.Execute();
        EXPECT_EQ(X.ExportResult(), erCanceled);
        EXPECT_EQ(X.Rows, 3);
        EXPECT_TRUE(st.Seen);
        EXPECT_TRUE(st.Visible);
        // The closing text shows the full total, 10/10, although the walk ended after row 3.
        EXPECT_EQ(st.Status, QStringLiteral("Data export was canceled by user. (10/10)"));
    }
}

TEST_F(ProgressRun, WaitsForOkAtTheEnd) {
    RowCount = 4;
    TConfirmAtTheEnd st(300);
    QElapsedTimer t;
    t.start();
    X.Execute();
    // Execute came back only after the button was pressed.
    EXPECT_GE(t.elapsed(), 300);
    EXPECT_TRUE(st.Seen);
    EXPECT_EQ(st.Button, QStringLiteral("&OK"));
    EXPECT_FALSE(st.AnimationActive);
    EXPECT_EQ(st.Status,
              QStringLiteral("The %1 file was successfully generated. (4/4)").arg(X.FileName()));
    EXPECT_EQ(X.ExportResult(), erCompleted);
    EXPECT_EQ(X.Rows, 4);
}

TEST_F(ProgressRun, ClosingTheWindowEndsTheWait) {
    RowCount = 2;
    TConfirmAtTheEnd st(0, /*Close=*/true);
    X.Execute();
    EXPECT_TRUE(st.Seen);
    // Closing the window at this stage only confirms; the finished run does not turn into a
    // canceled one.
    EXPECT_EQ(X.ExportResult(), erCompleted);
}

} // namespace
