// SPDX-License-Identifier: GPL-2.0-or-later
// Which converters the program talks to, as chosen on its command line by
// the link options (their words are read by the command line's grammar,
// cli/CliArgs.h):
//
//   (nothing)                   every FTDI converter found through sysfs
//   --port PATH, --port=PATH    exactly the serial port at PATH
//   --port ftdi:SERIAL          the FTDI converter with that USB serial number
//   --sim, --sim=KEY=VALUE,...  the simulated board, on real time
//
// Contract
// - LinkOptionReader collects the options one at a time: TakePort with the
//   path, TakeSim with the board's options as text. It refuses an option
//   given twice ("--port given twice", "--sim given twice"); Finish refuses
//   both kinds together ("--port and --sim exclude each other"). The first
//   refusal is kept in Error(). A reader made with AllowMany() takes the
//   option more than once (a gang write): Choices() lists every one in
//   order, Choice() is the first.
// - CheckLinkChoice parses the board's options into `sim` (false with
//   ParseSimOptions's message); nothing is opened or installed.
// - InstallLinkChoice installs the matching provider with SetLinkProvider and
//   returns it (owned by the driver layer). A simulated board whose flash
//   file cannot be used (sim/SimFlash.h: no rights, not a regular file, in
//   use by another process) is not installed: nullptr, with the file's
//   message ("PATH: REASON") in *error.
#pragma once

#include "sim/SimOptions.h"

#include <string>
#include <vector>

struct LinkProvider;

struct LinkChoice {
    enum class Kind { Scan, Port, Sim };
    Kind kind = Kind::Scan;
    std::string port;        // Kind::Port: the device path, or "ftdi:" and a serial number
    std::string simOptions;  // Kind::Sim: "KEY=VALUE,..." as given (may be empty)
    SimOptions sim;          // Kind::Sim: the board's options, once checked
};

class LinkOptionReader {
public:
    // --port PATH (a path that is not empty) and --sim[=OPTIONS]; false when
    // refused.
    bool TakePort(const std::string& path);
    bool TakeSim(const std::string& options);
    // The check of the whole set, once every word is read.
    bool Finish();

    // The option may be given more than once, one board each.
    void AllowMany() { many_ = true; }

    const LinkChoice& Choice() const { return choice_; }
    const std::vector<LinkChoice>& Choices() const { return choices_; }
    const std::string& Error() const { return error_; }

private:
    bool Refuse(const std::string& why);
    // Takes one board of the option (given: that option's flag).
    bool Take(const LinkChoice& board, bool& given, const char* option);

    LinkChoice choice_;
    std::vector<LinkChoice> choices_;
    bool many_ = false;
    bool portGiven_ = false;
    bool simGiven_ = false;
    std::string error_;
};

bool CheckLinkChoice(LinkChoice& choice, std::string* error);

LinkProvider* InstallLinkChoice(const LinkChoice& choice, std::string* error = nullptr);
