// SPDX-License-Identifier: GPL-2.0-or-later
// A writer started as a child process of a gang write, with its standard
// output, its standard error and its event channel each on a pipe that the
// parent reads. One file per platform: fork and exec on Linux, CreateProcess
// on Windows.
//
// Contract
// - Start runs this same program with the arguments `arguments(channel)`
//   (without the program's name), where `channel` is the number the child
//   is told to write its events to (--progress-fd): descriptor 3 on Linux,
//   an inherited pipe handle's value on Windows. Standard input is empty.
//   The child ends should the parent die (Linux: SIGTERM from the kernel;
//   Windows: a job object that ends with the parent). False, with the
//   system's reason in *error, when it could not be started.
// - WaitForOutput sleeps until any of `children` has output or closed a
//   pipe, a stop signal arrives, or `timeout` has passed.
// - Take appends what arrived on each stream to text[0] (events), text[1]
//   (standard output) and text[2] (standard error) and never waits.
//   PipesOpen is false once the child closed all three.
// - Reap, once the pipes are closed, waits for the child's end and
//   describes it: the exit status, or the signal that ended it.
// - Kill ends a child at once, whatever it is doing (SIGKILL; on Windows
//   TerminateProcess); a stopped one too. TryReap describes the child's end
//   like Reap once it has ended, and returns false at once while it has not
//   (a killed child stuck in the kernel may never end).
// - PassSignal hands a stop signal on to a running child. On Windows the
//   console already gives Ctrl-C and Ctrl-Break to every program attached to
//   it, the children included, so there is nothing to pass.
// - In the child, ChildChannelDescriptor turns the channel number it was
//   given into a descriptor to write the events to (-1 stays -1).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ChildProcess {
public:
    ChildProcess();
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Start(const std::function<std::vector<std::string>(int channel)>& arguments, std::string* error);
    void Take(std::string text[3]);
    bool PipesOpen() const;

    struct End {
        bool signalled = false;
        int status = 0;          // the exit status, or the signal's number
        std::string signalName;  // "Terminated" and the like
    };
    End Reap();
    bool TryReap(End* end);
    void Kill();
    void PassSignal(int signal);

    static void WaitForOutput(const std::vector<ChildProcess*>& children, std::chrono::milliseconds timeout);

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

int ChildChannelDescriptor(int channel);
