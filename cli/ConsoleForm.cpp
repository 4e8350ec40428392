// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/ConsoleForm.h"

#include "cli/EventWait.h"
#include "cli/JsonWriter.h"
#include "cli/Progress.h"
#include "cli/StopSignals.h"
#include "host/Console.h"
#include "link/Driver.h"
#include "session/Session.h"

#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <thread>

namespace {

constexpr auto kTick = std::chrono::milliseconds(100);
constexpr auto kBarRedraw = std::chrono::milliseconds(100);

void WriteAll(int fd, const char* data, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, data, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            return;  // nowhere left to write to
        }
        data += w;
        n -= static_cast<size_t>(w);
    }
}

}  // namespace

ConsoleForm::ConsoleForm(Verbosity verbosity, FILE* out, int errFd)
    : verbosity_(verbosity),
      out_(out),
      errFd_(errFd),
      errIsTerminal_(IsTerminal(errFd)),
      nextTick_(SteadyClock::now() + kTick) {}

ConsoleForm::~ConsoleForm() = default;

void ConsoleForm::WatchInput(intptr_t fd, std::function<void()> onReadable) {
    UnwatchInput(fd);
    watches_.push_back({fd, std::move(onReadable)});
}

void ConsoleForm::UnwatchInput(intptr_t fd) {
    watches_.erase(std::remove_if(watches_.begin(), watches_.end(), [fd](const Watch& w) { return w.fd == fd; }),
                   watches_.end());
}

void ConsoleForm::ShowStatus(const std::string& text) { Show(text, false); }

void ConsoleForm::ShowBlockStatus(const std::string& text) { Show(text, true); }

void ConsoleForm::Show(const std::string& text, bool blockText) {
    if (stopSignal_ != 0) return;
    lastStatus_ = text;
    if (!blockText && eventFd_ >= 0) SendEvent(JsonObject().String("event", "status").String("text", text).Text());
    if (verbosity_ == Verbosity::Quiet || verbosity_ == Verbosity::Silent) return;
    if (verbosity_ == Verbosity::Normal && blockText) return;
    // A message once the programming has moved ends it (a failure): the bar
    // stays where it stopped, above the message. Before that the bar steps
    // aside for the message and comes back below it.
    if (barActive_ && progressPos_ > 0 && !blockText) EndBar();
    const bool redraw = barDrawn_;
    ClearBar();
    if (oneLine_) {
        // The open status line is replaced, as the window's status line is.
        if (statusOpen_) std::fputs("\r\033[K", out_);
        // A message while the bar waits below the status line goes back up
        // to that line, so the status keeps to one line above the bar.
        else if (redraw && statusAboveBar_)
            std::fputs("\033[A\r\033[K", out_);
        std::fputs(text.c_str(), out_);
        statusOpen_ = true;
    } else {
        std::fputs(text.c_str(), out_);
        std::fputc('\n', out_);
    }
    std::fflush(out_);
    if (redraw) {
        EndStatusLine();
        DrawBar(true);
    }
}

void ConsoleForm::EndStatusLine() {
    if (!statusOpen_) return;
    std::fputc('\n', out_);
    std::fflush(out_);
    statusOpen_ = false;
}

void ConsoleForm::SystemBeep() {
    if (errIsTerminal_) WriteAll(errFd_, "\a", 1);
}

void ConsoleForm::ProcessMessages() {
    // 1. What to wait for: the converter (unless it hung up, then only until
    //    the next tick) and the watched inputs.
    const intptr_t link = linkHungUntilTick_ ? kNoWaitable : LinkWaitable(DeviceHandle);
    std::vector<intptr_t> inputs;
    for (const Watch& w : watches_) inputs.push_back(w.fd);

    // 2. Wait until one of them is ready or the tick is due.
    auto now = SteadyClock::now();
    auto wait = std::max(SteadyClock::duration::zero(), nextTick_ - now);
    const EventWaitResult ready =
        WaitForEvents(link, inputs, std::chrono::duration_cast<std::chrono::nanoseconds>(wait));

    // 3. Service what woke us.
    if (ready.linkReady) LinkService(DeviceHandle);
    if (ready.linkHung) linkHungUntilTick_ = true;  // an error or hang-up stays readable: do not spin on it
    // A handler may change the watches; take the ones that fired first.
    std::vector<std::function<void()>> fired;
    for (size_t k = 0; k < inputs.size(); ++k)
        if (ready.inputReady[k]) fired.push_back(watches_[k].onReadable);
    for (auto& f : fired) f();

    CheckStop();

    // 4. The tick, when it is due. After a long stall the ticks do not catch
    //    up in a burst; they resume from now.
    now = SteadyClock::now();
    if (now >= nextTick_) {
        nextTick_ += kTick;
        if (now - nextTick_ > std::chrono::seconds(1)) nextTick_ = now + kTick;
        linkHungUntilTick_ = false;
        Timer1Timer(*this);
    }
}

void ConsoleForm::SetProgressMaximum(int maximum) {
    progressMax_ = maximum;
    // The maximum is set when the programming begins: from here on the bar
    // follows it, below the message that stood last.
    if (errIsTerminal_) {
        statusAboveBar_ = oneLine_ && statusOpen_;
        EndStatusLine();
    }
    barActive_ = true;
    barStart_ = SteadyClock::now();
    DrawBar(true);
    SendProgress(true);
}

void ConsoleForm::SetProgressPosition(int position) {
    if (position < 0 || position > progressMax_) return;  // as a progress bar does
    progressPos_ = position;
    if (barActive_) SendProgress(position == progressMax_);
    // The full bar stays on its own line above what follows.
    if (barActive_ && position == progressMax_)
        EndBar();
    else
        DrawBar(false);
}

bool ConsoleForm::ChooseImageFile(std::string&) { return false; }

void ConsoleForm::AppendMonitorLine(const std::string& bytes) {
    if (monitorFd_ < 0 || monitorCut_) return;
    EndStatusLine();
    std::fflush(out_);
    if (!WriteMonitor(bytes.data(), bytes.size())) {
        monitorCut_ = true;
        return;
    }
    monitorBytes_ += bytes.size();
    if (!bytes.empty()) lastMonitorByte_ = static_cast<unsigned char>(bytes.back());
}

bool ConsoleForm::WriteMonitor(const char* data, size_t n) {
    while (n > 0) {
        const auto now = SteadyClock::now();
        if (PendingStopSignal() != 0 || now >= monitorEnd_) return false;
        // Waits in slices, so the end and a signal are seen while a reader
        // takes nothing.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(monitorEnd_ - now).count();
        const long w = WriteWhenReady(monitorFd_, data, n, static_cast<int>(std::min<long long>(left + 1, 100)));
        if (w < 0) return false;
        data += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool ConsoleForm::CheckStop() {
    if (stopOnSignals_ && stopSignal_ == 0 && PendingStopSignal() != 0) {
        stopSignal_ = PendingStopSignal();
        StopRequested = 1;
    }
    return stopSignal_ != 0;
}

void ConsoleForm::ReportStop(const std::string& text) {
    const int signal = stopSignal_;
    stopSignal_ = 0;
    EndBar();
    ShowStatus(text);
    stopSignal_ = signal;
}

void ConsoleForm::Finish() {
    if (finished_) return;
    finished_ = true;
    EndBar();
    EndStatusLine();
    if (verbosity_ == Verbosity::Quiet && !lastStatus_.empty()) {
        std::fputs(lastStatus_.c_str(), out_);
        std::fputc('\n', out_);
        std::fflush(out_);
    }
}

uint64_t ConsoleForm::ProgressTotal() const {
    const uint64_t max = progressMax_ > 0 ? static_cast<uint64_t>(progressMax_) : 1;
    return progressBytes_ ? progressBytes_ : max;
}

uint64_t ConsoleForm::ProgressDone() const {
    const uint64_t max = progressMax_ > 0 ? static_cast<uint64_t>(progressMax_) : 1;
    const uint64_t pos = static_cast<uint64_t>(std::max(progressPos_, 0));
    return ProgressTotal() * pos / max;
}

void ConsoleForm::SendEvent(const std::string& json) {
    const std::string line = json + "\n";
    WriteAll(eventFd_, line.data(), line.size());
}

void ConsoleForm::SendProgress(bool force) {
    if (eventFd_ < 0) return;
    const auto now = SteadyClock::now();
    if (!force && now - eventLastProgress_ < kBarRedraw) return;
    eventLastProgress_ = now;
    SendEvent(JsonObject()
                  .String("event", "progress")
                  .Number("done", ProgressDone())
                  .Number("total", ProgressTotal())
                  .Fixed("elapsed_s", std::chrono::duration<double>(now - barStart_).count(), 3)
                  .Text());
}

void ConsoleForm::DrawBar(bool force) {
    if (!errIsTerminal_ || !barActive_) return;
    const auto now = SteadyClock::now();
    if (!force && barDrawn_ && now - barLastDraw_ < kBarRedraw) return;
    barLastDraw_ = now;

    const uint64_t total = ProgressTotal();
    const uint64_t done = ProgressDone();
    const double elapsed = std::chrono::duration<double>(now - barStart_).count();
    const std::string label = progressLabel_.empty() ? std::string() : progressLabel_ + " ";
    const std::string line = "\r" + label + FormatProgress(done, total, elapsed) + "\033[K";
    WriteAll(errFd_, line.data(), line.size());
    barDrawn_ = true;
}

void ConsoleForm::EndBar() {
    if (barActive_) DrawBar(true);
    if (barDrawn_) WriteAll(errFd_, "\n", 1);
    barDrawn_ = false;
    barActive_ = false;
    statusAboveBar_ = false;
}

void ConsoleForm::ClearBar() {
    if (!barDrawn_) return;
    WriteAll(errFd_, "\r\033[K", 4);
    barDrawn_ = false;
}
