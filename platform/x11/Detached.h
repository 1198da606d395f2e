// SPDX-License-Identifier: MIT
#pragma once
// A process that outlives the program that starts it and keeps nothing of it: for work that must
// go on after the window has closed.

#include <functional>
#include <string>

namespace platform::x11 {

// Runs work in a process of its own and waits until that process reports, ends, or waitMs pass.
// The process is in a session of its own but does not lead it (a second fork, whose short-lived
// parent is collected here), so no terminal can become its own; it runs in the root folder, with
// no signal blocked, the ending signals back at their defaults and SIGPIPE ignored, standard
// input, output and error on /dev/null, and every other descriptor closed but the report's,
// which work gets. It ends when work returns, without running the starter's exit handlers.
// True with what the process reported (sendReport) in *reply; false with the reason in *error
// when it reported nothing in time.
bool startDetached(const std::function<void(int report)>& work, int waitMs, std::string* reply,
                   std::string* error);

// Sends the starter its reply, once, and closes the report.
void sendReport(int report, const std::string& reply);

} // namespace platform::x11
