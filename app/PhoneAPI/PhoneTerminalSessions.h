#pragma once

// The desktop's terminal sessions for the phone: list, open, resume a Claude
// Code conversation, type, read and stop; the projects' Claude Code
// transcripts; and the conversation the phone has on screen, which legacy
// notifications leave out.

#include "app/Models/SessionSpec.h"
#include "core/Phone/PhoneRequest.h"

namespace mirovanti {

class TerminalController;
struct Project;

namespace PhoneAPI {

PhoneResponse sessions(const PhoneRequest& request);
PhoneResponse transcripts(const PhoneRequest& request);
PhoneResponse sessionOpen(const PhoneRequest& request);
PhoneResponse sessionResume(const PhoneRequest& request);
PhoneResponse sessionSend(const PhoneRequest& request);
PhoneResponse sessionScreen(const PhoneRequest& request);
PhoneResponse sessionStop(const PhoneRequest& request);
PhoneResponse sessionWatch(const PhoneRequest& request);

// The live terminal of the session "session" names by its id; none otherwise.
TerminalController* controller(const PhoneRequest& request);
// What the project's agent terminal runs: Claude Code, or codex or agy by
// their command; throws a BrisentaError when no engine can run.
SessionSpec::Kind sessionKind(const Project& project);

} // namespace PhoneAPI
} // namespace mirovanti
