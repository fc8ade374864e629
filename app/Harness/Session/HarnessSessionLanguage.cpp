// The language the person writes in to a conversation, detected once per
// new message of theirs and inherited by the threads below it.

#include "app/Harness/Session/HarnessSession.h"

namespace mirovanti {

std::optional<QString> HarnessSession::userLanguage() const
{
    // From the farthest ancestor down: a worker's own rows are mostly
    // thread messages, the person speaks at the top.
    std::vector<const HarnessSession*> chain {this};
    while (chain.back()->parentID) {
        const HarnessSession* parent = thread(*chain.back()->parentID, projectID);
        if (!parent || std::find(chain.begin(), chain.end(), parent) != chain.end())
            break;
        chain.push_back(parent);
    }
    for (auto link = chain.rbegin(); link != chain.rend(); ++link) {
        const HarnessSession& conversation = **link;
        auto& cache = conversation.m_languageCache;
        const auto kept = cache ? cache->first.advanced(conversation.m_items) : std::nullopt;
        if (kept)
            cache->first = *kept;
        else
            cache.emplace(ReplyLanguage::LanguageFingerprint::of(conversation.m_items),
                          ReplyLanguage::detected(conversation.m_items));
        if (cache->second)
            return cache->second;
        if (conversation.savedReplyLanguage)
            return conversation.savedReplyLanguage;
    }
    return std::nullopt;
}

} // namespace mirovanti
