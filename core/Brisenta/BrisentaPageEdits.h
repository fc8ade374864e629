#pragma once

// The canvas page bar's edits of a pages document; the caller saves it.

#include "core/Brisenta/BrisentaPages.h"

#include <QString>

namespace mirovanti::BrisentaPageEdits {

// "p" and 7 capital hexadecimal digits from a fresh random UUID.
QString newPageID();
// Appends "Page <count + 1>" and answers its id.
QString addPage(BrisentaPagesDoc& pages);
// The page and every assignment to it go; the artboards' files stay.
void deletePage(BrisentaPagesDoc& pages, const QString& id);
// The draft without spaces and tabs at its ends names the page; false (and
// nothing changed) when that is empty or no page has the id.
bool renamePage(BrisentaPagesDoc& pages, const QString& id, const QString& draft);

} // namespace mirovanti::BrisentaPageEdits
