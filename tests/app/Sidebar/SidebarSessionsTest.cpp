// The entries listed under an active project, built from conversations,
// design chats and terminals at a fixed moment.
#include "core/Design/WorkDesignContext.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Models/SessionSpec.h"
#include "tests/support/TestEnvironment.h"
#include "app/Views/Sidebar/SidebarSessionRow.h"
#include "app/Views/Sidebar/SidebarSessions.h"
#include "tests/support/WidgetPicture.h"

#include <QDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <map>

using namespace mirovanti;

namespace {

// Every finish time is set back from this moment and the same value is passed in as the current
// time, so expiries come out as exact seconds whatever the real clock says.
const QDateTime fixedNow = QDateTime(QDate(2025, 3, 14), QTime(12, 0), Qt::UTC);

// One conversation of a case: its parent by name, its state.
struct SessionShape {
    QString name;
    QString parent; // empty: top level
    bool busy = false;
    std::optional<int> finishedAgo; // seconds before the fixed moment
    bool closed = false;
    bool meeting = false;
    bool queued = false;
    bool failed = false; // its latest turn ended in an error
};

// The order of expected matters, because the case compares whole lists. An empty list means no
// entry may appear at all.
struct ItemsCase {
    const char* title;
    std::vector<SessionShape> sessions;
    // "name status threadCount expiry", expiry in seconds after the fixed moment or "-".
    QStringList expected;
};

// Names the case in test listings by its title.
void PrintTo(const ItemsCase& c, std::ostream* out)
{
    *out << c.title;
}

// Builds sessions from shapes and keeps them alive for the length of one test, since the lists
// handed to SidebarSessions hold plain pointers.
class SidebarEntriesTest : public ::testing::Test {
protected:
    // The returned reference stays valid when later calls grow the vector, because only the owning
    // pointers move, not the sessions themselves.
    HarnessSession& make(const SessionShape& shape)
    {
        auto session = std::make_unique<HarnessSession>(projectID, QDir::homePath(), QUuid::createUuid());
        session->setName(shape.name);
        session->isClosed = shape.closed;
        session->isMeeting = shape.meeting;
        if (shape.busy)
            session->setBusy(true);
        if (shape.finishedAgo)
            session->finishedAt = fixedNow.addSecs(-*shape.finishedAgo);
        if (shape.failed)
            session->setEnginePhase(SessionEnginePhase::failed);
        if (shape.queued) {
            session->queue().enqueue(QStringLiteral("later"), {}, false, std::nullopt, std::nullopt, false);
            session->refreshQueue();
        }
        owned.push_back(std::move(session));
        return *owned.back();
    }

    std::vector<HarnessSession*> build(const std::vector<SessionShape>& shapes)
    {
        // Linking needs a second pass because an id exists only once its session is made. A child
        // may therefore come before its parent, and two sessions may name each other. Names must
        // be unique within a case: a repeated one would replace the earlier entry here, and parent
        // links would go to the later session.
        std::map<QString, HarnessSession*> byName;
        std::vector<HarnessSession*> list;
        for (const SessionShape& shape : shapes) {
            HarnessSession& session = make(shape);
            byName[shape.name] = &session;
            list.push_back(&session);
        }
        // A parent name that no shape carries, such as "gone", becomes a fresh id that matches no
        // session. That differs from an empty name, which leaves parentID untouched and the
        // session at top level.
        for (const SessionShape& shape : shapes)
            if (!shape.parent.isEmpty())
                byName[shape.name]->parentID = byName.count(shape.parent) ? byName[shape.parent]->id : QUuid::createUuid();
        return list;
    }

    // Flattens each entry to one line so that a mismatch prints readably. A session finished 60 s
    // before the fixed moment, with a 900 s window, reads 840 in the last field.
    static QStringList described(const std::vector<SidebarSessionItem>& items)
    {
        QStringList lines;
        for (const SidebarSessionItem& item : items)
            lines << QStringLiteral("%1 %2 %3 %4")
                         .arg(item.title, toString(item.status), QString::number(item.threadCount),
                              item.expiresAt ? QString::number(fixedNow.secsTo(*item.expiresAt)) : QStringLiteral("-"));
        return lines;
    }

    const QUuid projectID = QUuid::createUuid();
    // Owns each session made by the fixture. Pointers from build and references from make must not
    // be used after the test ends.
    std::vector<std::unique_ptr<HarnessSession>> owned;
};

class SidebarEntries : public SidebarEntriesTest, public ::testing::WithParamInterface<ItemsCase> {};

const auto noTerminal = [](const QUuid&) { return false; };

} // namespace

TEST_P(SidebarEntries, FollowTheGroupsOfOpenConversations)
{
    const ItemsCase& c = GetParam();
    // Conversations, design chats and terminals go in as separate lists. The last two are empty
    // here, so these cases exercise only the grouping of conversations.
    const auto items = SidebarSessions::items(build(c.sessions), {}, {}, noTerminal, fixedNow);
    EXPECT_EQ(described(items), c.expected) << c.title;
}

// A finished turn stays listed for less than 900 s: at 899 s one second is left, at 900 s the
// entry is gone. The count covers working descendants only, so R with busy M and C below it shows
// 2, while an idle child adds 0 but still lends its expiry, 900 - 60 = 840. Sessions naming each
// other have no top-level head and vanish. Under a top-level meeting, C2 stands alone even though
// its parent is C1. Heads keep their input order, so waiting A precedes working B.
INSTANTIATE_TEST_SUITE_P(
    Cases, SidebarEntries,
    ::testing::Values(
        ItemsCase {"idle head finished 899 s ago waits one more second", {{"A", {}, false, 899}}, {"A Waiting for reply 0 1"}},
        ItemsCase {"finished exactly 900 s ago", {{"A", {}, false, 900}}, {}},
        ItemsCase {"a turn that failed says so while it waits",
                   {{"A", {}, false, 60, false, false, false, true}},
                   {"A Turn failed 0 840"}},
        ItemsCase {"never finished and idle", {{"A"}}, {}},
        ItemsCase {"idle head with a busy child works",
                   {{"A", {}, false, 1000}, {"B", "A", true}},
                   {"A Working 1 -"}},
        ItemsCase {"queued turns count as work", {{"A", {}, false, std::nullopt, false, false, true}}, {"A Working 0 -"}},
        ItemsCase {"working head keeps an idle child's expiry",
                   {{"A", {}, true}, {"B", "A", false, 60}},
                   {"A Working 0 840"}},
        ItemsCase {"child of a closed parent is left out",
                   {{"P", {}, false, 10, true}, {"C", "P", true}},
                   {}},
        ItemsCase {"child of a missing parent is left out", {{"C", "gone", true}}, {}},
        ItemsCase {"two conversations naming each other", {{"A", "B", true}, {"B", "A", true}}, {}},
        ItemsCase {"a top-level meeting heads nothing, its descendants stand alone",
                   {{"M", {}, true, std::nullopt, false, true}, {"C1", "M", true}, {"C2", "C1", true}},
                   {"C1 Working 0 -", "C2 Working 0 -"}},
        ItemsCase {"a meeting with a parent folds into its root",
                   {{"R", {}, false, 30}, {"M", "R", true, std::nullopt, false, true}, {"C", "M", true}},
                   {"R Working 2 870"}},
        ItemsCase {"groups keep the order of their heads",
                   {{"A", {}, false, 100}, {"B", {}, true}},
                   {"A Waiting for reply 0 800", "B Working 0 -"}}));

TEST_F(SidebarEntriesTest, TheSameHeadGivenTwiceMakesOneEntry)
{
    HarnessSession& a = make({"A", {}, true});
    const auto items = SidebarSessions::items({&a, &a}, {}, {}, noTerminal, fixedNow);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].id, a.id);
    EXPECT_EQ(items[0].destination, SidebarSessionItem::Destination::agent);
    EXPECT_EQ(items[0].provider, a.provider());
}

TEST_F(SidebarEntriesTest, DesignChatsAreTitledByTheirDesignAndComeAfterConversations)
{
    HarnessSession& chat = make({"Hero", {}, true});
    // The last component of the design folder path, "landing", becomes the first half of the
    // expected title, and the session name the second.
    chat.designContext = WorkDesignContext(projectID, QStringLiteral("local"), QStringLiteral("/work/app"), std::nullopt,
                                           QStringLiteral("/work/app/.mirovanti/design/landing"));
    HarnessSession& agent = make({"Fix", {}, true});
    // The chat was created before the agent yet is expected second, so the order comes from the
    // kind of entry and not from creation.
    const auto items = SidebarSessions::items({&agent}, {&chat}, {}, noTerminal, fixedNow);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].title, QStringLiteral("landing · Hero"));
    EXPECT_EQ(items[1].destination, SidebarSessionItem::Destination::design);
}

TEST_F(SidebarEntriesTest, LiveTerminalsComeLast)
{
    HarnessSession& agent = make({"Fix", {}, false, 5});
    SessionSpec shell = SessionSpec::make(QStringLiteral("shell"), SessionSpec::Kind::shell());
    SessionSpec claude = SessionSpec::make(QStringLiteral("claude"), SessionSpec::Kind::claude());
    // Setting a provider that differs from the spec's kind shows that the entry takes it from this
    // field.
    claude.provider = HarnessProvider::codex;
    SessionSpec stopped = SessionSpec::make(QStringLiteral("build"), SessionSpec::Kind::command(QStringLiteral("make")));
    // The stopped terminal sits between two live ones, so the result must drop it and still keep
    // the order of the others.
    const auto items = SidebarSessions::items({&agent}, {}, {shell, stopped, claude},
                                              [&](const QUuid& id) { return id != stopped.id; }, fixedNow);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].id, agent.id);
    // Compares the whole entry: a plain shell has no provider, counts as working, has no threads
    // and never expires.
    EXPECT_EQ(items[1], (SidebarSessionItem {shell.id, QStringLiteral("shell"), std::nullopt,
                                             SidebarSessionItem::Destination::terminal,
                                             SidebarSessionItem::Status::working, 0, std::nullopt}));
    EXPECT_EQ(items[2].provider, HarnessProvider::codex);
}

TEST(SidebarEntryStatus, RawValuesAreTheTooltipTexts)
{
    EXPECT_EQ(toString(SidebarSessionItem::Status::waiting), QStringLiteral("Waiting for reply"));
    EXPECT_EQ(enumFromString<SidebarSessionItem::Status>(u"Working"), SidebarSessionItem::Status::working);
    // Parsing is case-sensitive, and text that matches no status gives an empty optional.
    EXPECT_EQ(enumFromString<SidebarSessionItem::Status>(u"working"), std::nullopt);
}

TEST(SidebarSessionRowView, ShowsStatusEngineTitleAndFoldedThreads)
{
    // Destination and status are left to their defaults; the tooltip expected below relies on the
    // default status being working.
    SidebarSessionItem working {QUuid::createUuid(), QStringLiteral("Fix the login redirect"), HarnessProvider::claude};
    working.threadCount = 2;
    SidebarSessionItem design {QUuid::createUuid(), QStringLiteral("landing · Hero"), HarnessProvider::claude,
                               SidebarSessionItem::Destination::design, SidebarSessionItem::Status::waiting};
    SidebarSessionItem terminal {QUuid::createUuid(), QStringLiteral("shell"), std::nullopt,
                                 SidebarSessionItem::Destination::terminal};
    EXPECT_EQ(SidebarSessionRow::tooltip(working), QStringLiteral("Fix the login redirect — Working"));
    // Only the design entry gets a prefix in front of its title. The two folded threads of the
    // working entry do not show in its tooltip.
    EXPECT_EQ(SidebarSessionRow::tooltip(design), QStringLiteral("Design · landing · Hero — Waiting for reply"));

    QWidget list;
    auto* column = new QVBoxLayout(&list);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(0);
    std::vector<SidebarSessionRow*> rows;
    for (const SidebarSessionItem& item : {working, design, terminal}) {
        rows.push_back(new SidebarSessionRow(item));
        // Adding a row to the layout makes it a child of list, which deletes it. The pointers in
        // rows are only borrowed.
        column->addWidget(rows.back());
    }
    list.resize(260, list.sizeHint().height());
    list.show();
    // Puts the pointer over the middle row before the pictures are taken.
    QTest::mouseMove(rows[1]);
    test::saveWidgetPictures(list, QStringLiteral("sidebar-session-rows"));

    int opened = 0;
    QObject::connect(rows[0], &QAbstractButton::clicked, [&] { ++opened; });
    // The click is delivered before this call returns, so the counter can be checked at once.
    QTest::mouseClick(rows[0], Qt::LeftButton);
    EXPECT_EQ(opened, 1);
    // The accessible name has the same "title — status" form as the tooltip, here for a row
    // without a provider.
    EXPECT_EQ(rows[2]->accessibleName(), QStringLiteral("shell — Working"));
}
