// SPDX-License-Identifier: GPL-2.0-or-later
// The link of a command: checks the options, installs the provider that
// --port, --sim or the default scan asks for, and connects as the main
// window's start-up does. Every error is printed once, on standard error, as
// "h8sxwriter: MESSAGE".
#pragma once

#include "cli/CliArgs.h"
#include "session/LinkChoice.h"

#include <string>

class FormCore;

// The status a command ends with when the link is not ready; kLinkReady when
// it is.
constexpr int kLinkReady = -1;

// Checks the link options without touching any device or file (a bad --sim
// option, for instance): the usage status on an error.
int CheckLink(LinkChoice& link);
// Installs the provider of a checked choice: the failure status on an error
// (a simulated board's unusable flash file, for one), whose message is also
// stored in *message when given.
int InstallLink(const LinkChoice& link, std::string* message = nullptr);
// Both, for the commands that have nothing to do in between.
int SetUpLink(LinkChoice& link);
// The start-up connection (settings file, listing, open, with their
// messages), then the wiring of --lines and --reset-ms over the options
// file's. True when the converter was opened.
bool ConnectAsStartUp(FormCore& form, const CliArgs& args);
