// SPDX-License-Identifier: GPL-2.0-or-later
// The windows' shared host-interface tests (support/WindowContract.h) run
// against the Qt window, headless (QT_QPA_PLATFORM=offscreen).
#include "app/MainWindow.h"
#include "app/MonitorWindow.h"
#include "support/TempDir.h"
#include "support/WindowContract.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Builds one QApplication on the first call and keeps it for the rest of the process. Its argc and
// argv are static because QApplication keeps referring to them for as long as it lives.
QApplication& App() {
    static int argc = 1;
    static char name[] = "window_contract_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Adapts the two Qt windows to the driver calls the shared WindowContract tests make. It owns both
// windows and also publishes them through the globals Form1 and Form2.
class QtWindowDriver {
public:
    using TempFolder = TempDir;

    // Each global is cleared before its window is destroyed, so neither global ever points at a
    // freed window. The monitor goes first because it was built from a reference to the main
    // window.
    ~QtWindowDriver() {
        Form2 = nullptr;
        monitor_.reset();
        Form1 = nullptr;
        main_.reset();
    }
    // The application must exist before any widget is built, which is why App() comes first. The
    // monitor is built only after the main window and its Places are set, since it takes the main
    // window by reference.
    void Create(const std::string& settingsDir) {
        App();
        main_ = std::make_unique<TForm1>();
        main_->Places = SettingsPlaces{settingsDir, ""};
        Form1 = main_.get();
        monitor_ = std::make_unique<TForm2>(*main_);
        Form2 = monitor_.get();
    }
    FormCore& Form() { return *main_; }
    void Show() { main_->show(); }
    // Spins the event loop for ms milliseconds of wall-clock time, with each pass capped at 5 ms.
    // Timers scheduled by After therefore fire inside this call.
    void RunFor(int ms) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // The main window is the timer's context object, so Qt drops the action if that window is
    // destroyed before the timer fires.
    void After(int ms, std::function<void()> action) { QTimer::singleShot(ms, main_.get(), std::move(action)); }
    void RequestClose() { main_->close(); }
    bool MainWindowOpen() { return main_->isVisible(); }
    // The contract's names map onto the windows' widgets: status is Label3, the serial field is
    // Edit1, sound is CheckBox1, FWRITE is Button1 and view is Button2.
    std::string Status() { return main_->Label3->text().toStdString(); }
    std::string SerialField() { return main_->Edit1->text().toStdString(); }
    void SetSound(bool ticked) { main_->CheckBox1->setChecked(ticked); }
    int ProgressMaximum() { return main_->ProgressBar1->maximum(); }
    void ClickFwrite() { main_->Button1->click(); }
    void ClickView() { main_->Button2->click(); }
    bool MonitorShown() { return monitor_->isVisible(); }
    void CloseMonitor() { monitor_->close(); }
    // n is 1-based: n = 1 clicks Button1 and n = 43 clicks Button43.
    void ClickMonitorButton(int n) {
        QPushButton* const buttons[] = {
            monitor_->Button1,  monitor_->Button2,  monitor_->Button3,  monitor_->Button4,  monitor_->Button5,
            monitor_->Button6,  monitor_->Button7,  monitor_->Button8,  monitor_->Button9,  monitor_->Button10,
            monitor_->Button11, monitor_->Button12, monitor_->Button13, monitor_->Button14, monitor_->Button15,
            monitor_->Button16, monitor_->Button17, monitor_->Button18, monitor_->Button19, monitor_->Button20,
            monitor_->Button21, monitor_->Button22, monitor_->Button23, monitor_->Button24, monitor_->Button25,
            monitor_->Button26, monitor_->Button27, monitor_->Button28, monitor_->Button29, monitor_->Button30,
            monitor_->Button31, monitor_->Button32, monitor_->Button33, monitor_->Button34, monitor_->Button35,
            monitor_->Button36, monitor_->Button37, monitor_->Button38, monitor_->Button39, monitor_->Button40,
            monitor_->Button41, monitor_->Button42, monitor_->Button43};
        buttons[n - 1]->click();
    }
    void SetSmallLetter(bool ticked) { monitor_->CheckBox1->setChecked(ticked); }
    std::string MonitorText() { return monitor_->Memo1->toPlainText().toStdString(); }

private:
    std::unique_ptr<TForm1> main_;
    std::unique_ptr<TForm2> monitor_;
};

}  // namespace

// Registers the typed suite under the prefix Qt, so each WindowContract test runs against this
// driver.
INSTANTIATE_TYPED_TEST_SUITE_P(Qt, WindowContract, QtWindowDriver);
