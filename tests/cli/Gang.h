// SPDX-License-Identifier: GPL-2.0-or-later
// What the gang writes' tests share: the boards' options, and the summaries
// of a gang write's JSON output.
#pragma once

#include "CliFiles.h"

#include "cli/JsonValue.h"

#include <string>
#include <vector>

// The boards' --sim options, one per flash file, `faults[k]` added to board k.
inline std::vector<std::string> Boards(const TempDir& dir, const std::vector<std::string>& faults,
                                       const std::string& common = "") {
    std::vector<std::string> args;
    for (size_t k = 0; k < faults.size(); ++k) {
        std::string more = common;
        if (!faults[k].empty()) more += (more.empty() ? "" : ",") + faults[k];
        args.push_back(Sim(dir.Sub("flash" + std::to_string(k + 1) + ".bin"), more));
    }
    return args;
}

inline std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The array of summaries a gang write prints with --json.
inline std::vector<JsonValue> Summaries(const std::string& out) {
    JsonValue v;
    if (!ParseJson(out, &v) || v.type != JsonValue::Type::Array) {
        ADD_FAILURE() << "not a JSON array:\n" << out;
        return {};
    }
    return v.array;
}
