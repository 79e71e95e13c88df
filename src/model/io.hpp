// The process-wide file access: finds the settings file and owns the one settings object that the
// whole process shares.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "model/ini_properties.hpp"

namespace trv {

class TXMLReMapper;

class IIO {
public:
    virtual ~IIO() = default;
    // The shared settings object itself (never a copy); it lives as long as this object.
    virtual TTrevaloIniProperties& GetProperties() = 0;
    // Reads the [XMLMapping] lines of the settings file (found as the settings file is) into the
    // re-mapper and builds its table.
    virtual void LoadXMLReMapping(const std::string& iniFileName, TXMLReMapper& reMapper) = 0;
    // Logs the effective settings; secrets never appear.
    virtual void dumpOptions() = 0;
};

class TIO final : public IIO {
public:
    // Finds the settings file (FindIniFile), logs when it is missing and loads the settings, then
    // hands them to the registered master-data services.
    explicit TIO(const std::string& iniFileName = {});
    ~TIO() override;

    TTrevaloIniProperties& GetProperties() override { return *FProperties; }
    void LoadXMLReMapping(const std::string& iniFileName, TXMLReMapper& reMapper) override;
    void dumpOptions() override;

private:
    std::unique_ptr<TTrevaloIniProperties> FProperties;
};

// The process-wide file access, created by the first call with that settings file name (empty: the
// default name); the name given on later calls is ignored. The first creation also makes the log
// thread read its folder, level and event switch from these settings.
std::shared_ptr<IIO> GetIO(const std::string& iniFileName = {});

// Test-only: drops the process-wide object; the next GetIO creates a new one.
void ResetIOForTests();

// The running program's own path.
std::string ExecutablePath();

// The settings file to use: without a name, the program's path with ".ini" as its extension; a
// name that names no file is looked for (by its file-name part) beside the program; otherwise the
// name as given.
std::string FindIniFile(const std::string& iniFileName, const std::string& exePath = ExecutablePath());

// How the loaded settings reach the master-data services: the store subscribes to take
// FeatureCode (IStaticData.SetFeatureCode) and the query facade TempProductTimeout
// (IListHandler.setTempProductTimeout). Every TIO created calls every subscriber once its settings
// are loaded; a subscriber added while the process-wide object exists is called at once with its
// settings. Subscribers run on the creating thread and must not call GetIO.
using TSettingsHandOver = std::function<void(const TTrevaloIniProperties&)>;
void AddSettingsHandOver(TSettingsHandOver handOver);
// Test-only: removes every subscriber.
void ClearSettingsHandOversForTests();

}  // namespace trv
