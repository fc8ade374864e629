#pragma once

// What the rows of one transcript share: its tint, the project folder its
// links may open, the engine sign-in it offers, and the view state of each
// row (open, expanded, page, details), kept by row key so a row that scrolls
// away and comes back finds it again.

#include "core/Models/TintColor.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace mirovanti {

// The offer to sign an engine in on the host of a project, shown by notes
// that say the engine is not signed in.
struct EngineSignInPrompt {
    QString cliName;
    QString hostName;
    std::function<void()> action;
};

struct TranscriptRowState {
    bool open = false;
    bool expanded = false;
    int page = 0;
    bool showsDetails = false;
};

class TranscriptViewState {
public:
    explicit TranscriptViewState(TintColor tint = TintColor::blue, QString projectRoot = {})
        : tint(tint), projectRoot(std::move(projectRoot))
    {
    }

    TintColor tint;
    QString projectRoot;
    std::optional<EngineSignInPrompt> signInPrompt;
    // Folders whose pictures are drawn: the conversation's attachments and
    // the project. A picture anywhere else is shown as a file, by its name.
    QStringList imageFolders;

    // Inside one of `imageFolders` as written and, for a file that exists,
    // once its links are resolved.
    bool showsImageAt(const QString& path) const;

    TranscriptRowState& row(const QString& key) { return m_rows[key]; }
    // A row's state without making an entry for it.
    TranscriptRowState peek(const QString& key) const { return m_rows.value(key); }

private:
    QHash<QString, TranscriptRowState> m_rows;
};

using TranscriptContext = std::shared_ptr<TranscriptViewState>;

} // namespace mirovanti
