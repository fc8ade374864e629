/*
 * These tests fix how many builds may run at once, how many jobs each gets and up to what load,
 * from the core count, power, heat, memory pressure and the user's setting. Each table row feeds
 * one set of inputs to MacLoadPolicy::budget and compares the resulting budget, with no state kept
 * between calls. Most expectations use 12 cores, so the tables can be read against each other: 2
 * builds of 4 jobs when nothing strains the machine.
 */
#include "core/Agent/MacLoadPolicy.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

using Reason = MacLoadBudget::Reason;
using Memory = MacLoadPolicy::Memory;
using Thermal = MacLoadPolicy::Thermal;

TEST(MacLoadPolicy, AutomaticBudgetByCoreCount)
{
    struct Case {
        int cores;
        int concurrency;
        int jobs;
        double maxLoad;
    };
    // Zero cores are treated as one, and a build gets at least 2 jobs even there. The second build
    // appears between 8 and 10 cores, and jobs per build drop from 6 to 4 at that step because the
    // two builds share the machine.
    const Case cases[] = {
        {0, 1, 2, 1.0},  {1, 1, 2, 1.0},  {3, 1, 2, 3.0},   {4, 1, 2, 4.0},   {6, 1, 4, 6.0},
        {7, 1, 5, 7.0},  {8, 1, 6, 8.0},  {10, 2, 4, 10.0}, {12, 2, 4, 12.0}, {16, 2, 6, 16.0},
        {24, 2, 9, 24.0},
    };
    for (const Case& c : cases) {
        const MacLoadBudget budget = MacLoadPolicy::budget({.cores = c.cores});
        EXPECT_EQ(budget.concurrency, c.concurrency) << c.cores;
        EXPECT_EQ(budget.jobs, c.jobs) << c.cores;
        EXPECT_DOUBLE_EQ(budget.maxLoad, c.maxLoad) << c.cores;
        EXPECT_EQ(budget.cores, std::max(1, c.cores));
        EXPECT_EQ(budget.reason, Reason::normal);
        EXPECT_FALSE(budget.background);
    }
}

TEST(MacLoadPolicy, StrainedMachinesRunOneBuildInTheBackground)
{
    struct Case {
        const char* name;
        MacLoadPolicy::Inputs inputs;
        int concurrency;
        int jobs;
        Reason reason;
    };
    const Case cases[] = {
        {"low power", {.cores = 12, .lowPower = true}, 1, 4, Reason::lowPower},
        {"serious", {.cores = 12, .thermal = Thermal::serious}, 1, 4, Reason::hot},
        {"critical", {.cores = 12, .thermal = Thermal::critical}, 1, 2, Reason::hot},
        {"memory critical", {.cores = 12, .memory = Memory::critical}, 1, 2, Reason::memory},
        {"memory warning", {.cores = 12, .memory = Memory::warning}, 1, 4, Reason::memory},
        // Halved twice; the later cause names the reason.
        {"low power and serious", {.cores = 12, .thermal = Thermal::serious, .lowPower = true}, 1, 2, Reason::hot},
        {"memory beats a user's 4", {.cores = 12, .memory = Memory::critical, .concurrency = 4}, 1, 2, Reason::memory},
        // Low Power Mode alone leaves the user's choice.
        {"low power keeps the choice", {.cores = 12, .lowPower = true, .concurrency = 2}, 2, 2, Reason::lowPower},
    };
    for (const Case& c : cases) {
        const MacLoadBudget budget = MacLoadPolicy::budget(c.inputs);
        EXPECT_EQ(budget.concurrency, c.concurrency) << c.name;
        EXPECT_EQ(budget.jobs, c.jobs) << c.name;
        EXPECT_EQ(budget.reason, c.reason) << c.name;
        // Background holds for every row, including the one where the user's 2 builds are kept.
        EXPECT_TRUE(budget.background) << c.name;
        // Strain lowers the load limit from 12.0 to 9.0 at 12 cores, by the same amount for a
        // warning as for a critical state.
        EXPECT_DOUBLE_EQ(budget.maxLoad, 9.0) << c.name;
    }
}

TEST(MacLoadPolicy, UserConcurrencyIsCappedAtFour)
{
    // Each row is the setting, then the expected builds and jobs. Zero and negative settings mean
    // automatic, and 5 and 7 are cut to 4. More builds get fewer jobs each: 2 x 4, 3 x 3 and 4 x 2
    // never exceed 9 jobs together.
    const std::pair<int, std::pair<int, int>> cases[] = {
        {-1, {2, 4}}, {0, {2, 4}}, {3, {3, 3}}, {5, {4, 2}}, {7, {4, 2}},
    };
    for (const auto& [setting, expected] : cases) {
        const MacLoadBudget budget = MacLoadPolicy::budget({.cores = 12, .concurrency = setting});
        EXPECT_EQ(budget.concurrency, expected.first) << setting;
        EXPECT_EQ(budget.jobs, expected.second) << setting;
    }
    EXPECT_FALSE(MacLoadPolicy::budget({.cores = 12, .enabled = false}).enabled);
}

} // namespace
