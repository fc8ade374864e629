/*
 * Tests the picker of past sessions as a widget by itself, without a project store or an engine.
 * Records made in memory go in through Inputs, and the callbacks of PickerCalls note what the
 * picker asks for, so a test can click or type and then compare the notes and the shown texts. The
 * row tests mostly call the functions behind a row's colour, initial, scope and label directly. A
 * PickerCalls object has to outlive its picker and stay in place, because the callbacks hold its
 * address.
 */
#include "app/Views/SessionPane/HarnessSessionPicker.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace mirovanti::test {
namespace {

// Record n has the id "Rn" and was last active n hours ago, so a lower number is a more recent
// session. It has no engine id, account or origin of its own; tests that need those set them
// afterwards.
SessionRecord pickerRecord(int n, HarnessProvider engine = HarnessProvider::claude)
{
    SessionRecord record;
    record.id = QStringLiteral("R%1").arg(n);
    record.engine = engine;
    record.title = QStringLiteral("Session %1").arg(n);
    record.created = QDateTime::currentDateTimeUtc().addSecs(-3600 * n);
    record.lastActivity = record.created;
    return record;
}

std::vector<SessionRecord> pickerRecords(int count)
{
    std::vector<SessionRecord> records;
    // Numbering starts at 1 and every third record is a codex one. Twelve records therefore hold
    // four of codex, numbers 3, 6, 9 and 12, and eight of claude.
    for (int n = 1; n <= count; ++n)
        records.push_back(pickerRecord(n, n % 3 == 0 ? HarnessProvider::codex : HarnessProvider::claude));
    return records;
}

// Inputs that record what the picker calls.
struct PickerCalls {
    QStringList selected;
    QStringList renamed;
    QStringList deleted;
    int dismissed = 0;

    HarnessSessionPicker::Inputs inputs(std::vector<SessionRecord> records)
    {
        HarnessSessionPicker::Inputs in;
        in.records = std::move(records);
        // Looks at the title only, so a hit on an account label in these tests must come from the
        // picker itself. A blank search matches every record, and a missing title is treated as
        // empty.
        in.matchesSearch = [](const SessionRecord& record, const QString& search) {
            return search.trimmed().isEmpty() || record.title.value_or(QString()).contains(search.trimmed(), Qt::CaseInsensitive);
        };
        // A record can be resumed only if it carries an engine id, which pickerRecord leaves
        // unset.
        in.isResumable = [](const SessionRecord& record) { return record.cliID.has_value(); };
        in.onSelect = [this](const SessionRecord& record) { selected << record.id; };
        in.onRename = [this](const SessionRecord& record, const QString& title) { renamed << record.id + "=" + title; };
        in.onDelete = [this](const SessionRecord& record) { deleted << record.id; };
        in.canClose = [](const SessionRecord&) { return false; };
        in.dismiss = [this] { ++dismissed; };
        in.profileLabel = [](const SessionRecord& record) { return record.account; };
        return in;
    }
};

QStringList menuEntries(QMenu* menu)
{
    QStringList entries;
    // Separators appear as "-", so one comparison covers the grouping as well as the order of the
    // entries.
    for (QAction* action : menu->actions())
        entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return entries;
}

} // namespace

TEST(SessionPickerRows, TintSumsCodePointsIntoTheRowPalette)
{
    const QPalette palette = QApplication::palette();
    // The sums are 0, 97, 294, 233 and 870. The last two are the same visible letter, once as a
    // single code point and once as e with a combining accent (101 + 769). They get different
    // colours because the id is not normalised first.
    const struct {
        QString id;
        QString expected;
    } cases[] = {
        {"", "blue"},
        {"a", "purple"},
        {"abc", "green"},
        {QString::fromUcs4(U"\u00e9"), "purple"},
        {QString::fromUcs4(U"e\u0301"), "green"},
    };
    const QHash<QString, QColor> colours {{"blue", systemColor(TintColor::blue, palette)},
                                          {"purple", systemColor(TintColor::purple, palette)},
                                          {"green", systemColor(TintColor::green, palette)}};
    for (const auto& c : cases)
        EXPECT_EQ(SessionPickerRow::tint(c.id, palette), colours.value(c.expected)) << c.id.toStdString();
}

TEST(SessionPickerRows, TheMonogramIsTheFirstLetterOrNumber)
{
    // Leading spaces and signs are skipped and a digit counts, so "#42 fix" gives 4. With no
    // letter or number the bullet stands in. Upper case can be longer than the letter it came
    // from: ß becomes the two characters SS.
    const std::pair<QString, QString> cases[] = {
        {"", "•"}, {"  -- !? ", "•"}, {"#42 fix", "4"}, {"  hello", "H"}, {"ßeta", "SS"}, {"éclair", "É"},
    };
    for (const auto& [title, initial] : cases)
        EXPECT_EQ(SessionPickerRow::initial(title), initial) << title.toStdString();
}

TEST(SessionPickerRows, ScopesAreReadExactly)
{
    EXPECT_EQ(enumFromString<SessionPickerScope>(u"all"), SessionPickerScope::all);
    // Case matters and there is no fallback: an unknown or empty word gives no value, and the
    // caller has to handle that.
    EXPECT_FALSE(enumFromString<SessionPickerScope>(u"All"));
    EXPECT_FALSE(enumFromString<SessionPickerScope>(u""));

    // Four records that differ only in what the scopes look at: a plain one, one with the thread
    // origin, one with a parent and a kind, and one with the app origin.
    SessionRecord pane = pickerRecord(1);
    SessionRecord thread = pickerRecord(2);
    thread.origin = SessionRecord::Origin::thread;
    SessionRecord agent = pickerRecord(3);
    agent.parentID = "P";
    agent.kind = "build";
    SessionRecord app = pickerRecord(4);
    app.origin = SessionRecord::Origin::app;
    using S = SessionPickerScope;
    // local, remote
    EXPECT_TRUE(sessionPickerScopeIncludes(S::sessions, pane, false));
    // The last argument says whether the list is a remote one. A session of the app origin is left
    // out of the sessions locally but belongs to them remotely.
    EXPECT_FALSE(sessionPickerScopeIncludes(S::sessions, app, false));
    EXPECT_TRUE(sessionPickerScopeIncludes(S::sessions, app, true));
    // An agent's session counts among the threads in a local list only, while the agents scope
    // takes it in a remote list too.
    EXPECT_TRUE(sessionPickerScopeIncludes(S::threads, agent, false));
    EXPECT_FALSE(sessionPickerScopeIncludes(S::threads, agent, true));
    EXPECT_TRUE(sessionPickerScopeIncludes(S::agents, agent, true));
    EXPECT_TRUE(sessionPickerScopeIncludes(S::agents, app, false));
    EXPECT_TRUE(sessionPickerScopeIncludes(S::threads, thread, true));
}

TEST(SessionPickerRows, AccountLabelRules)
{
    using Resolved = EngineSessionHomes::Resolved;
    // The last field tells whether the home is registered, and that decides whose name is used: a
    // registered home's own name, or what the record itself remembers.
    const Resolved registered {QUuid::createUuid(), "Work", "/h/work", true};
    const Resolved unregistered {std::nullopt, "Default", "/h/default", false};
    SessionRecord withProfile = pickerRecord(1);
    withProfile.provenance = SessionProvenance {QUuid::createUuid(), QString("Old name"), std::nullopt, std::nullopt};
    SessionRecord idOnly = pickerRecord(2);
    idOnly.provenance = SessionProvenance {QUuid::createUuid(), std::nullopt, std::nullopt, std::nullopt};
    idOnly.account = "me@example.com";
    const SessionRecord bare = pickerRecord(3);

    // The order of preference, traced: "Work" from the registered home beats the remembered "Old
    // name"; without registration the remembered name is used, then the record's account, then the
    // name of the resolved home. With no home and nothing in the record there is no label.
    EXPECT_EQ(SessionPickerLabels::profileLabel(withProfile, registered), "Work");
    EXPECT_EQ(SessionPickerLabels::profileLabel(withProfile, unregistered), "Old name");
    EXPECT_EQ(SessionPickerLabels::profileLabel(idOnly, unregistered), "me@example.com");
    EXPECT_EQ(SessionPickerLabels::profileLabel(bare, unregistered), "Default");
    EXPECT_EQ(SessionPickerLabels::profileLabel(bare, std::nullopt), std::nullopt);
}

TEST(SessionPicker, NineRecordsPageEightAtATime)
{
    PickerCalls calls;
    HarnessSessionPicker picker(calls.inputs(pickerRecords(9)));
    picker.show();
    EXPECT_EQ(picker.countText(), "9 sessions");
    // Nine records at eight to a page make two pages, with the ninth alone on the second. Its
    // range keeps both ends and reads 9–9.
    EXPECT_EQ(picker.rangeText(), "1–8 of 9");
    EXPECT_EQ(picker.shownTitles().size(), 8);
    EXPECT_FALSE(picker.previousButton()->isEnabled());
    ASSERT_TRUE(picker.nextButton()->isEnabled());
    QTest::mouseClick(picker.nextButton(), Qt::LeftButton);
    EXPECT_EQ(picker.rangeText(), "9–9 of 9");
    EXPECT_EQ(picker.shownTitles(), QStringList {"Session 9"});
    EXPECT_FALSE(picker.nextButton()->isEnabled());
    EXPECT_TRUE(picker.previousButton()->isEnabled());

    // A list that shrinks below the page moves back to its last page.
    picker.setInputs(calls.inputs(pickerRecords(5)));
    // The picker stood on the second page when the list shrank to five, which fit on one. Without
    // the step back it would show an empty page.
    EXPECT_EQ(picker.page(), 0);
    EXPECT_EQ(picker.rangeText(), "") << "one page has no pager";

    // Eight make one page.
    picker.setInputs(calls.inputs(pickerRecords(8)));
    EXPECT_EQ(picker.rangeText(), "");
}

TEST(SessionPicker, ChipsAndSearchNarrowTheListAndSayWhyItIsEmpty)
{
    PickerCalls calls;
    HarnessSessionPicker picker(calls.inputs(pickerRecords(12)));
    picker.show();
    // Moves to the second page first, as the return to the first page could not be seen otherwise.
    QTest::mouseClick(picker.nextButton(), Qt::LeftButton);
    ASSERT_EQ(picker.page(), 1);
    // The chips start selected, so a click takes an engine away: 12 less the 4 codex records
    // leaves 8.
    QTest::mouseClick(picker.engineChip(HarnessProvider::codex), Qt::LeftButton);
    EXPECT_EQ(picker.page(), 0) << "a chip returns to the first page";
    EXPECT_EQ(picker.countText(), "8 sessions");
    EXPECT_EQ(picker.engineChip(HarnessProvider::codex)->accessibleDescription(), "Not selected");
    // With the last engines switched off too, the list is empty because of the filters and not for
    // want of sessions, and the text has to say so.
    QTest::mouseClick(picker.engineChip(HarnessProvider::claude), Qt::LeftButton);
    QTest::mouseClick(picker.engineChip(HarnessProvider::gemini), Qt::LeftButton);
    EXPECT_EQ(picker.countText(), "0 sessions");
    EXPECT_EQ(picker.emptyTitle(), "No sessions in this view");
    EXPECT_EQ(picker.emptyDetail(), "Choose another type or engine to see more sessions.");

    QTest::mouseClick(picker.engineChip(HarnessProvider::claude), Qt::LeftButton);
    QTest::keyClicks(picker.searchField(), "Session 1");
    // Session 12 also begins with the typed words but is a codex record, and that chip is still
    // off: search and chips both have to let a record through.
    EXPECT_EQ(picker.shownTitles(), (QStringList {"Session 1", "Session 10", "Session 11"}));
    picker.searchField()->setText("no such thing");
    // The records and chips are as before, so it is the search text that turns the reason into
    // this one.
    EXPECT_EQ(picker.emptyTitle(), "No search results");
    EXPECT_EQ(picker.emptyDetail(), "Try another phrase or change the filters.");

    // With no records at all, neither filters nor search are to blame, and a third text appears.
    // This picker is never shown, so the texts do not depend on that.
    HarnessSessionPicker none(calls.inputs({}));
    EXPECT_EQ(none.emptyTitle(), "No sessions yet");
    EXPECT_EQ(none.countText(), "0 sessions");
}

TEST(SessionPicker, ALabelMatchesTheSearchWhenTheRecordDoesNot)
{
    PickerCalls calls;
    std::vector<SessionRecord> records = pickerRecords(3);
    records[1].account = "Work account";
    records.push_back(records[1]);
    records.back().account = "Other"; // the same id: the first label wins
    HarnessSessionPicker picker(calls.inputs(records));
    picker.searchField()->setText("work");
    // Neither title contains "work". Labels are kept by id, so the copy whose account is "Other"
    // is found by the first record's label as well.
    EXPECT_EQ(picker.shownTitles(), (QStringList {"Session 2", "Session 2"}));
    // Spaces alone must not be looked for in the labels. The question goes to matchesSearch, which
    // accepts all four records here.
    picker.searchField()->setText("   ");
    EXPECT_EQ(picker.countText(), "4 sessions") << "a blank query is the creator's to decide";
}

TEST(SessionPicker, RowsSelectRenameCopyAndDelete)
{
    PickerCalls calls;
    std::vector<SessionRecord> records = pickerRecords(2);
    records[0].cliID = "cli-1";
    records[1].title = "";
    HarnessSessionPicker::Inputs in = calls.inputs(records);
    in.selectedID = "R1";
    HarnessSessionPicker picker(in);
    picker.resize(360, 400);
    picker.show();
    EXPECT_EQ(picker.shownTitles(), (QStringList {"Session 1", "Untitled session"}));

    auto* button = picker.row("R1")->findChild<QAbstractButton*>();
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(calls.selected, QStringList {"R1"}) << "the open session is picked like any other";
    // Picking a session both reports it and asks once for the picker to be dismissed.
    EXPECT_EQ(calls.dismissed, 1);

    // The caller owns the returned menu, hence the two deletes in this test.
    QMenu* menu = picker.contextMenu("R2");
    ASSERT_TRUE(menu);
    EXPECT_EQ(menuEntries(menu), (QStringList {"Rename…", "Copy ID", "-", "Delete…"}));
    // The actions are addressed by position, with the separator counted: 0 renames, 1 copies, 2 is
    // the line and 3 deletes. The list just checked guards those numbers.
    menu->actions()[1]->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "R2") << "no engine id: the record's id";
    menu->actions()[0]->trigger();
    ASSERT_TRUE(picker.renameField());
    EXPECT_EQ(picker.renameField()->text(), "Untitled session");
    picker.renameField()->clear();
    QTest::keyClicks(picker.renameField(), " New name ");
    QTest::keyClick(picker.renameField(), Qt::Key_Return);
    EXPECT_EQ(calls.renamed, QStringList {"R2= New name "}) << "passed as typed";
    delete menu;

    QMenu* first = picker.contextMenu("R1");
    first->actions()[1]->trigger();
    // When the record has an engine id, that is what gets copied and not the record's own "R1".
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "cli-1");
    first->actions().last()->trigger();
    QMessageBox* alert = picker.deleteAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), "Delete session?");
    EXPECT_EQ(alert->informativeText(), "Removes this entry and the app’s copy. The CLI transcript stays on disk.");
    QAbstractButton* confirm = nullptr;
    // The button is found by its text, since the order of buttons in a message box depends on the
    // platform.
    for (QAbstractButton* b : alert->buttons())
        if (b->text() == "Delete")
            confirm = b;
    ASSERT_TRUE(confirm);
    confirm->click();
    EXPECT_TRUE(calls.deleted.isEmpty()) << "not while the alert's click is on the stack";
    // The deletion runs from the event loop after the click has returned, so it has to be waited
    // for.
    EXPECT_TRUE(test::waitUntil([&] { return calls.deleted == QStringList {"R1"}; }));
    delete first;
}

TEST(SessionPicker, ARemotePickerOffersNoRenameDeleteOrTerminal)
{
    PickerCalls calls;
    std::vector<SessionRecord> records = pickerRecords(2);
    records[0].origin = SessionRecord::Origin::terminal;
    records[0].kind = "build";
    // A record waiting for a choice of account has no account name to show, and its label says
    // that instead. The search below finds it by those words.
    records[1].needsProfileChoice = true;
    HarnessSessionPicker::Inputs in = calls.inputs(records);
    in.isRemote = true;
    // Without the callback the picker has to supply the labels itself, which is what the two
    // searches further down rely on.
    in.profileLabel = nullptr;
    HarnessSessionPicker picker(in);
    EXPECT_FALSE(picker.terminalRow());
    EXPECT_EQ(picker.rescanRow()->text(), "Reload from Server");
    EXPECT_EQ(picker.searchField()->placeholderText(), "Search titles and previews");
    // Renaming and deleting are left out, and the separators with them, so a single entry remains.
    EXPECT_EQ(menuEntries(picker.contextMenu("R1")), QStringList {"Copy ID"});
    QStringList badges;
    for (QLabel* label : picker.row("R1")->findChildren<QLabel*>())
        badges << label->text();
    // The badge comes from the kind set above and is shown even though the record's origin is a
    // terminal.
    EXPECT_TRUE(badges.contains("agent"));
    picker.searchField()->setText("choose acc");
    EXPECT_EQ(picker.shownTitles(), QStringList {"Session 2"}) << "labelled \"Choose account\"";
    picker.searchField()->setText("default");
    // Session 2 is not found here, because its label is "Choose account" and not the default one.
    EXPECT_EQ(picker.shownTitles(), QStringList {"Session 1"}) << "no account named: \"Default\"";

    in.remotePhase = RemoteSessionLoading::Phase::loading();
    picker.setInputs(in);
    // While loading, a second reload cannot be started and no rows are shown, even though the
    // inputs still carry two records.
    EXPECT_FALSE(picker.rescanRow()->isEnabled());
    EXPECT_TRUE(picker.shownTitles().isEmpty());
    in.remotePhase = RemoteSessionLoading::Phase::failed("Host offline. Retry to reconnect.");
    picker.setInputs(in);
    // A failed load must leave the reload row usable, as it is the way to try again.
    EXPECT_TRUE(picker.rescanRow()->isEnabled());
}

TEST(SessionPicker, Pictures)
{
    PickerCalls calls;
    std::vector<SessionRecord> records = pickerRecords(10);
    // The records vary what a row can carry: the first has an engine id, a model, an account and a
    // preview, the second a preview with bold text and a table, the third a terminal origin. Ten
    // records also bring the pager into the picture.
    records[0].cliID = "cli";
    records[0].model = "opus";
    records[0].account = "Work";
    records[0].preview = "Refactor the parser so tokens carry spans";
    records[1].preview = "Codex says **done**.\n\n| File | State |\n|---|---|\n| a.txt | new |";
    records[2].origin = SessionRecord::Origin::terminal;
    HarnessSessionPicker::Inputs in = calls.inputs(records);
    in.selectedID = "R1";
    HarnessSessionPicker picker(in);
    picker.show();
    // A preview reads as the reply's words, never its Markdown.
    QStringList shown;
    for (const QLabel* label : picker.findChildren<QLabel*>())
        shown << label->text();
    // The bold marks, the table's bars and its ruler line are gone, and the cells follow each
    // other as plain words on one line.
    EXPECT_TRUE(shown.contains("Codex says done. File State a.txt new")) << shown.join(" | ").toStdString();
    EXPECT_FALSE(shown.join(" ").contains("**"));
    saveWidgetPictures(picker, "past-sessions");
}

} // namespace mirovanti::test

namespace mirovanti::test {

TEST(SessionPickerRows, TheMonogramRowFillsByHoverAndKeepsTrailingClicksApart)
{
    // The callbacks capture these by reference, so they are declared before the row and outlive
    // it.
    int actions = 0;
    int trailingClicks = 0;
    QList<bool> hovers;
    SessionPickerRow::Content content;
    content.id = "abc";
    content.title = "Design review";
    content.detail = "2 hr. ago";
    content.badge = QString();
    content.isActive = true;
    content.action = [&] { ++actions; };
    // The row calls this to build the view and passes the parent, which then owns the button.
    content.trailing = [&](QWidget* parent) {
        auto* button = new QPushButton("x", parent);
        QObject::connect(button, &QPushButton::clicked, [&] { ++trailingClicks; });
        return button;
    };
    content.updateTrailing = [&](QWidget*, bool hovered) { hovers << hovered; };
    SessionPickerRow row(content);
    row.resize(320, 42);
    row.show();
    const QColor tint = SessionPickerRow::tint("abc", row.palette());
    // The row is the active one, so it has a faint fill of its own tint even without the pointer;
    // hovering raises the opacity from 0.15 to 0.22.
    EXPECT_EQ(row.fill(), withOpacity(tint, 0.15));
    // The enter event is sent by hand, so the hover does not depend on where a real pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&row, &enter);
    EXPECT_EQ(row.fill(), withOpacity(tint, 0.22));
    // The trailing view is told the state once before any hover, with false, so it starts out
    // right, and then again on entering.
    EXPECT_EQ(hovers, (QList<bool> {false, true}));
    // The cast holds because the trailing view is the push button made by the callback above.
    QTest::mouseClick(static_cast<QAbstractButton*>(row.trailingView()), Qt::LeftButton);
    EXPECT_EQ(trailingClicks, 1);
    EXPECT_EQ(actions, 0) << "the trailing view lies outside the row's button";
    QTest::mouseClick(row.mainButton(), Qt::LeftButton);
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(row.toolTip(), "Design review");
}

} // namespace mirovanti::test
