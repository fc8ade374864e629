// The host's word that a project's roster changed: its roster is read and
// merged into the settings by the later stamps; a failed read or a project
// of another host changes nothing.

#include "tests/app/Registry/HostBindingFixture.h"

#include "core/Foundation/Defaults.h"

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// The fixture supplies the project, the fake daemon and the delivery of events; this class adds
// just the defaults key, the route and the event body that belong to one project's roster.
class RemoteRosterEvent : public HostBindingFixture {
protected:
    QString rolesKey(const Project& of) const { return "projectThreadRoles." + uuidText(of.id); }
    QString rolesTarget(const Project& of) const { return HostdRoutes::projectRoles(of.id).target(); }
    QByteArray projectData(const Project& of) const
    {
        return QByteArray::fromStdString(R"({"project":")" + uuidText(of.id).toStdString() + "\"}");
    }
};

} // namespace

TEST_F(RemoteRosterEvent, TheHostsRosterIsReadAndMergedByItsStamps)
{
    Defaults::standard().setValue(rolesKey(project), QVariantMap {{"research", "claude/opus"}});
    // The two answers are used up in order: the first event meets the 500, the second the 200. The
    // host's stamp is set very high so that its entry wins the merge over the local one.
    host->daemon.answer(rolesTarget(project), {{500, {}},
                                               {200, R"({"roles": {"research": "gemini/host"}, "profiles": {},
                                                         "updatedAt": {"research": 9999999999}})"}});
    deliver("project.brain.changed", projectData(project));
    // The count is read with no wait, so the test relies on the read being over when deliver
    // returns.
    EXPECT_EQ(requests(rolesTarget(project)), 1);
    EXPECT_EQ(Defaults::standard().value(rolesKey(project)).toMap().value("research"), "claude/opus")
        << "a failed read changes nothing";

    deliver("project.brain.changed", projectData(project));
    EXPECT_EQ(Defaults::standard().value(rolesKey(project)).toMap().value("research"), "gemini/host");

    // This project belongs to another host, h2, so its event must not even lead to a request.
    const Project elsewhere = serverProject("h2");
    deliver("project.brain.changed", projectData(elsewhere));
    deliver("project.brain.changed", R"({"project": "not a uuid"})");
    EXPECT_EQ(requests(rolesTarget(elsewhere)), 0);
    // The merge leaves stamps beside the roles, so both keys are removed to keep the project's
    // entries from outliving the test.
    Defaults::standard().remove(rolesKey(project));
    Defaults::standard().remove("remoteRoster.updatedAt." + uuidText(project.id));
}
