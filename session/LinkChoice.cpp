#include "session/LinkChoice.h"

#include "link/Provider.h"
#include "link/TtyProvider.h"
#include "sim/Clock.h"
#include "sim/SimProvider.h"

bool LinkOptionReader::Refuse(const std::string& why) {
    if (error_.empty()) error_ = why;
    return false;
}

bool LinkOptionReader::TakePort(const std::string& path) {
    if (path.empty()) return Refuse("option --port needs an argument");
    if (portGiven_ && !many_) return Refuse("--port given twice");
    portGiven_ = true;
    LinkChoice board;
    board.kind = LinkChoice::Kind::Port;
    board.port = path;
    return Take(board);
}

bool LinkOptionReader::TakeSim(const std::string& options) {
    if (simGiven_ && !many_) return Refuse("--sim given twice");
    simGiven_ = true;
    LinkChoice board;
    board.kind = LinkChoice::Kind::Sim;
    board.simOptions = options;
    return Take(board);
}

bool LinkOptionReader::Take(const LinkChoice& board) {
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
    case LinkChoice::Kind::Scan: provider = MakeTtyProvider(); break;
    case LinkChoice::Kind::Port: provider = MakeTtyPortProvider(choice.port); break;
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
