#include "tests/support/FakeEngines.h"

#include <QFile>

using namespace mirovanti;
using namespace mirovanti::test;

class FakeScenario : public FakeEngines {
protected:
    void SetUp() override { useFakePrograms(); }
};

// A fake engine that opened the scenario just before the test changed it, as a warm Claude does, reads the
// one it opened whole: rewritten in place, it read an empty file and failed its start.
TEST_F(FakeScenario, AFakeThatOpenedTheScenarioBeforeAChangeReadsTheOneItOpened)
{
    scenario(slowClaudeScenario(1));
    QFile opened(scenarioPath());
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
    scenario(Json::object());
    EXPECT_EQ(Json::parse(opened.readAll().toStdString()), slowClaudeScenario(1));

    QFile after(scenarioPath());
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(Json::parse(after.readAll().toStdString()), Json::object());
}
