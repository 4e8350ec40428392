// SPDX-License-Identifier: GPL-2.0-or-later
#include "session/LinkChoice.h"

#include "link/Provider.h"
#include "link/SystemPorts.h"
#include "sim/Clock.h"
#include "sim/SimProvider.h"

namespace {

// --port ftdi:SERIAL names a converter by its USB serial number.
constexpr const char* kFtdiPortPrefix = "ftdi:";

}  // namespace

bool LinkOptionReader::Refuse(const std::string& why) {
    if (error_.empty()) error_ = why;
    return false;
}

bool LinkOptionReader::TakePort(const std::string& path) {
    if (path.empty()) return Refuse("option --port needs an argument");
    LinkChoice board;
    board.kind = LinkChoice::Kind::Port;
    board.port = path;
    return Take(board, portGiven_, "--port");
}

bool LinkOptionReader::TakeSim(const std::string& options) {
    LinkChoice board;
    board.kind = LinkChoice::Kind::Sim;
    board.simOptions = options;
    return Take(board, simGiven_, "--sim");
}

bool LinkOptionReader::Take(const LinkChoice& board, bool& given, const char* option) {
    if (given && !many_) return Refuse(std::string(option) + " given twice");
    given = true;
    if (choices_.empty()) choice_ = board;
    choices_.push_back(board);
    return true;
}

bool LinkOptionReader::Finish() {
    if (portGiven_ && simGiven_) return Refuse("--port and --sim exclude each other");
    return error_.empty();
}

bool CheckLinkChoice(LinkChoice& choice, std::string* error) {
    if (choice.kind != LinkChoice::Kind::Sim) return true;
    return ParseSimOptions(choice.simOptions, &choice.sim, error);
}

LinkProvider* InstallLinkChoice(const LinkChoice& choice, std::string* error) {
    // The simulated board on real time needs a clock that lives as long as
    // the program.
    static RealClock realClock;
    std::unique_ptr<LinkProvider> provider;
    switch (choice.kind) {
    case LinkChoice::Kind::Scan: provider = MakeSystemProvider(); break;
    case LinkChoice::Kind::Port:
        provider = choice.port.rfind(kFtdiPortPrefix, 0) == 0
                       ? MakeFtdiSerialProvider(choice.port.substr(std::char_traits<char>::length(kFtdiPortPrefix)))
                       : MakePortProvider(choice.port);
        break;
    case LinkChoice::Kind::Sim: {
        auto sim = std::make_unique<SimProvider>(choice.sim, realClock, true);
        // A board whose flash file does not work would write nothing and
        // show a blank flash: refused, as a port that does not open is.
        const std::string& flashError = sim->Board().Inspect().flashFileError;
        if (!flashError.empty()) {
            if (error) *error = flashError;
            return nullptr;
        }
        provider = std::move(sim);
        break;
    }
    }
    LinkProvider* installed = provider.get();
    SetLinkProvider(std::move(provider));
    return installed;
}
