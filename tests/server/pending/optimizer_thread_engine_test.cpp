// Joins tests/server/optimizer_thread_test.cpp once the optimizer threads' definitions are on main
// (the container engine facade links against them): the no-engine test takes the factory away
// with TNoContainerEngine, and a job runs through the installed container engine.
#if 0
// Takes the container loading engine away for one test and puts it back after.
class TNoContainerEngine {
public:
    TNoContainerEngine() { SetContainerEngineFactory(nullptr); }
    ~TNoContainerEngine() { cle::InstallContainerEngine(); }
    TNoContainerEngine(const TNoContainerEngine&) = delete;
    TNoContainerEngine& operator=(const TNoContainerEngine&) = delete;
};

// The worker's own engine driver runs the container loading engine: the job is answered with what
// the engine loaded, and what it could not load (the product longer than the truck) as unloaded.
TEST(Worker, XmlJobRunsThroughTheContainerEngine) {
    TWorkerEnv env;
    TRunningWorker worker;
    auto job = MakeJob(JobXml("L2", {{1, 1, "BOX", 5}, {1, 2, "LONG", 1}}));
    ASSERT_TRUE(RunToCompletion(job));
    EXPECT_EQ(job->Status.load(), jsCompleted);
    const std::string out = job->getPayloadOut();
    EXPECT_EQ(out.rfind("<vexlo>", 0), 0u) << out;
    EXPECT_NE(out.find("<unloadedproduct id=\"LONG\" autoid=\"2\" loadid=\"L2\" quantity=\"1\""), std::string::npos)
        << out;
    for (const auto& m : env.log.Drain()) {
        EXPECT_EQ(m.msg.find("No container loading engine installed"), std::string::npos);
        EXPECT_EQ(m.msg.find("Exception caught"), std::string::npos) << m.msg;
    }
    EXPECT_FALSE(job->hasError.load());
}

#endif
