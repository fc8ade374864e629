/*
 * Picks the dialog class for an engine and builds it from that engine's shared profile store; the
 * success callback is handed on to the Gemini sheet alone.
 */
#include "app/Views/SignIn/SignInSheets.h"

#include "app/Models/EngineProfiles.h"
#include "app/Views/SignIn/ClaudeSignInSheet.h"
#include "app/Views/SignIn/CodexSignInSheet.h"
#include "app/Views/SignIn/GeminiSignInSheet.h"

namespace mirovanti {

QDialog* makeSignInSheet(HarnessProvider engine, const QUuid& profileID, QWidget* parent, std::function<void()> onSuccess)
{
    QDialog* sheet = nullptr;
    switch (engine) {
    case HarnessProvider::claude:
        sheet = new ClaudeSignInSheet(ClaudeProfiles::shared().profile(profileID), ClaudeProfiles::shared(), parent);
        break;
    case HarnessProvider::codex:
        sheet = new CodexSignInSheet(CodexProfiles::shared().profile(profileID), CodexProfiles::shared(), parent);
        break;
    case HarnessProvider::gemini:
        sheet = new GeminiSignInSheet(GeminiProfiles::shared().profile(profileID), GeminiProfiles::shared(),
                                      std::move(onSuccess), parent);
        break;
    }
    // Closing the sheet deletes it, so a caller that keeps the pointer longer needs a QPointer or
    // must drop it on close.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    return sheet;
}

} // namespace mirovanti
