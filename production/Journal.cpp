// SPDX-License-Identifier: GPL-2.0-or-later
#include "production/Journal.h"

#include "production/Folders.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Every line's first field; ParseJournalLine rejects a line without it, so a line of any other
// layout is kept and never delivered.
constexpr const char* kTag = "h8journal1";

// Tabs, line ends and backslashes escaped, so that a field is one run of text.
std::string Escaped(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

// Reverses Escaped: a backslash and "t", "n" or "r" give the control character, and a backslash
// before anything else gives that character, so "\\\\" gives one backslash; a backslash as the
// last character is kept as it is.
std::string Unescaped(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        // Steps past the backslash to the escaped character, so the loop's own increment then
        // moves beyond both.
        const char c = s[++i];
        out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return out;
}

// The journal's lock: a file of its own beside it, so that the journal itself
// can be replaced whole (written aside, then renamed over it) while the lock
// is held. Released on destruction.
class Locked {
public:
    // On failure held() is false and *error names the reason; when MakeParentFolders fails, its
    // own message stands.
    Locked(const std::string& path, std::string* error) {
        if (!MakeParentFolders(path, error)) return;
        const std::string lock = path + ".lock";
        fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        // LOCK_EX blocks until every other holder, in this process or another, has released the
        // lock.
        if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0) {
            *error = lock + ": " + std::strerror(errno);
            if (fd_ >= 0) ::close(fd_);
            fd_ = -1;
        }
    }
    // Closing the descriptor drops the flock, so the lock ends with this object's scope.
    ~Locked() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Loops over short writes and retries a write interrupted by a signal; a write that returns 0
// counts as a failure, leaving the loop.
bool WriteAll(int fd, const std::string& text) {
    size_t at = 0;
    while (at < text.size()) {
        const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// 24 fields in a fixed order that ParseJournalLine reads back by position; a field added here must
// be added there too, and its count of 24 raised. A record without a stage gets an empty field.
std::string JournalLine(const JournalEntry& e) {
    const AttemptRecord& r = e.record;
    const std::string fields[] = {kTag,
                                  e.db,
                                  e.series,
                                  std::to_string(e.value),
                                  e.process,
                                  e.done ? "1" : "0",
                                  r.timeUtc,
                                  r.station,
                                  r.port,
                                  r.converter,
                                  r.file,
                                  r.imageSha256,
                                  r.series,
                                  r.value,
                                  r.outcome,
                                  r.stage ? std::to_string(*r.stage) : "",
                                  r.verifyMode,
                                  r.verifyResult,
                                  std::to_string(r.blocksSent),
                                  std::to_string(r.blocksSkipped),
                                  std::to_string(r.bitRate),
                                  std::to_string(r.elapsedSeconds),
                                  r.version,
                                  r.message};
    std::string line;
    // The tab goes before every field but the first, so a line neither starts nor ends with one.
    for (const std::string& f : fields) line += (line.empty() ? "" : "\t") + Escaped(f);
    return line;
}

// Splits at every tab; the last piece, where find gives npos, is the rest of the line. Because
// Escaped leaves no tab inside a field, the split recovers the original fields.
bool ParseJournalLine(const std::string& line, JournalEntry* out) {
    std::vector<std::string> f;
    size_t at = 0;
    for (;;) {
        const size_t tab = line.find('\t', at);
        f.push_back(Unescaped(line.substr(at, tab - at)));
        if (tab == std::string::npos) break;
        at = tab + 1;
    }
    // An entry written with another field count, or a line from elsewhere, is refused, and *out is
    // left untouched.
    if (f.size() != 24 || f[0] != kTag) return false;
    JournalEntry e;
    e.db = f[1];
    e.series = f[2];
    // The numbers are read without checking: text that is not a number reads as 0.
    e.value = std::strtoll(f[3].c_str(), nullptr, 10);
    e.process = f[4];
    e.done = f[5] == "1";
    AttemptRecord& r = e.record;
    r.timeUtc = f[6];
    r.station = f[7];
    r.port = f[8];
    r.converter = f[9];
    r.file = f[10];
    r.imageSha256 = f[11];
    r.series = f[12];
    r.value = f[13];
    r.outcome = f[14];
    // An empty field means no stage, the way JournalLine writes one.
    if (!f[15].empty()) r.stage = std::atoi(f[15].c_str());
    r.verifyMode = f[16];
    r.verifyResult = f[17];
    r.blocksSent = std::strtoull(f[18].c_str(), nullptr, 10);
    r.blocksSkipped = std::strtoull(f[19].c_str(), nullptr, 10);
    r.bitRate = static_cast<uint32_t>(std::strtoul(f[20].c_str(), nullptr, 10));
    r.elapsedSeconds = std::strtod(f[21].c_str(), nullptr);
    r.version = f[22];
    r.message = f[23];
    *out = e;
    return true;
}

// Under the lock, so a line is never interleaved with another writer's; fsync before returning
// true, so an entry reported as kept has reached the disk. On failure *error carries the errno of
// the call that failed.
bool AppendJournal(const std::string& path, const JournalEntry& entry, std::string* error) {
    Locked lock(path, error);
    if (!lock.held()) return false;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const bool ok = fd >= 0 && WriteAll(fd, JournalLine(entry) + "\n") && ::fsync(fd) == 0;
    if (!ok) *error = path + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return ok;
}

// Reads the whole journal under the lock, passes this database's entries to deliver in file order,
// rewrites the file without the delivered ones, then calls afterwards with the lock still held; it
// is released when lock goes out of scope at return.
bool DeliverJournal(const std::string& path, const std::string& db,
                    const std::function<bool(const JournalEntry&, std::string*)>& deliver,
                    const std::function<bool(const std::vector<ValueKey>&, std::string*)>& afterwards, int* delivered,
                    std::string* error) {
    *delivered = 0;
    Locked lock(path, error);
    if (!lock.held()) return false;
    std::string content;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A missing journal means nothing to deliver: fd stays negative, the read loop and the rewrite
    // are skipped, and afterwards still runs with no pending values.
    if (fd < 0 && errno != ENOENT) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    char buf[65536];
    // A read returning 0 ends the loop at the end of the file.
    for (ssize_t n; fd >= 0 && (n = ::read(fd, buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *error = path + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        content.append(buf, static_cast<size_t>(n));
    }
    if (fd >= 0) ::close(fd);
    std::string kept;
    std::vector<ValueKey> pending;
    bool stopped = false;
    std::string failure;
    for (size_t at = 0; at < content.size();) {
        // A last line without a line end still counts, since a missing newline gives the end of
        // the content.
        const size_t nl = std::min(content.find('\n', at), content.size());
        const std::string line = content.substr(at, nl - at);
        at = nl + 1;
        // Empty lines are neither delivered nor kept, so a rewrite drops them.
        if (line.empty()) continue;
        JournalEntry e;
        const bool parsed = ParseJournalLine(line, &e);
        // A line that does not parse is never ours, so it falls through and is kept.
        const bool ours = parsed && e.db == db;
        // After the first failure, later entries of this database are kept and not tried, so the
        // file keeps their order; e.g. entries A, B, C with B failing: A is delivered, B and C are
        // kept.
        if (ours && !stopped) {
            if (deliver(e, &failure)) {
                ++*delivered;
                continue;
            }
            stopped = true;
        }
        // Only valued entries of this database go to afterwards; record-only entries and other
        // databases' entries stay in kept but are not listed.
        if (ours && !e.series.empty()) pending.emplace_back(e.series, e.value);
        kept += line + "\n";
    }
    // What is left replaces the journal whole: a crash leaves the old one or
    // the new one, never half of either.
    if (*delivered > 0) {
        // Rewritten only when something was delivered; otherwise the file is left untouched. The
        // new content goes to PATH.new, is synced, and the rename swaps it in whole.
        const std::string aside = path + ".new";
        const int out = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const bool ok = out >= 0 && WriteAll(out, kept) && ::fsync(out) == 0;
        if (out >= 0) ::close(out);
        if (!ok || ::rename(aside.c_str(), path.c_str()) != 0) {
            *error = path + ": " + std::strerror(errno);
            return false;
        }
    }
    // The delivered entries are already gone from the file; the failure is deliver's reason, and
    // afterwards is not called.
    if (stopped) {
        *error = failure;
        return false;
    }
    // Still under the lock, so no writer can journal a new entry between the read above and this
    // call.
    return afterwards(pending, error);
}
