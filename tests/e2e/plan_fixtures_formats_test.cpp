// Rules a job gives, kept from XML and JSON alike and by both engines: jobs once answered with
// plainly wrong plans, through the real program, every answer judged by the independent checker.
#include "plan_fixture_harness.hpp"

namespace trv::plan_fixtures {
namespace {

class FormatFixtures : public PlanFixtures {
protected:
    // A JSON job's axles: a 2,000 kg unit between two axles (its centre anywhere in 666..901 keeps
    // both) among 60 cartons.
    // The same job under a ceiling of 120 (json-axles-ceiling.json) is left unjudged here: neither
    // engine holds that ceiling yet (open-faults.md); its JSON reading is the parity test's.
    void JudgeJsonAxles() { Judge({"json-axles.json", 0, 1, 50, true}); }
};

TEST_F(FormatFixtures, ContainerEngine) {
    Start("");
    JudgeJsonAxles();
}

TEST_F(FormatFixtures, PalletEngine) {
    Start("MPE");
    JudgeJsonAxles();
}

}  // namespace
}  // namespace trv::plan_fixtures
