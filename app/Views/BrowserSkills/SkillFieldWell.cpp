/*
 * Puts a field into a SearchWell with a small inset, after taking away the field's own frame and
 * background.
 */
#include "app/Views/BrowserSkills/SkillFieldWell.h"

#include "app/Widgets/SearchWell.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace mirovanti {

QWidget* skillFieldWell(QWidget* field, QWidget* parent)
{
    auto* well = new SearchWell(parent);
    auto* inset = new QHBoxLayout(well);
    inset->setContentsMargins(8, 5, 8, 5);
    if (auto* line = qobject_cast<QLineEdit*>(field))
        line->setFrame(false);
    if (auto* editor = qobject_cast<QPlainTextEdit*>(field)) {
        editor->setFrameShape(QFrame::NoFrame);
        // An editor paints its background on its viewport, so the fill is turned off there.
        editor->viewport()->setAutoFillBackground(false);
    }
    field->setStyleSheet(QStringLiteral("background: transparent;"));
    // The well now owns the field and deletes it along with itself.
    field->setParent(well);
    inset->addWidget(field);
    return well;
}

} // namespace mirovanti
