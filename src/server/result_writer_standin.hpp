// Stand-ins for the XML result writer and the CSV exporter until their library is linked: the
// writer yields the failure document, the exporter writes nothing and says so.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "foundation/buffered_logger.hpp"
#include "model/volatile_data.hpp"

namespace trv {

// Neither writer looks at the case it is given: the XML side returns this fixed document, the CSV
// side logs an error and returns false. Each has a mutex that its other methods don't take, so
// holding it around a call is up to the caller.
inline constexpr std::string_view kXMLInvalidDataResult =
    "<vexlo><status result=\"failed\" reason=\"invalid data\"/></vexlo>";

class TXML {
public:
    // The mutex is not recursive: a thread that holds it must not call Lock again, and the same
    // thread must call Unlock.
    void Lock() { Critical.lock(); }
    void Unlock() { Critical.unlock(); }
    std::string BuildCaseIntoXMLString(TVolatileData&, const std::string&, int32_t) {
        return std::string(kXMLInvalidDataResult);
    }

private:
    std::mutex Critical;
};

class IExportCSV {
public:
    virtual ~IExportCSV() = default;
    virtual void putFilename(const std::string& filename) = 0;
    virtual bool ExportCaseAsCustomCSV(TVolatileData& VolatileData, const std::string& xmlString) = 0;
    virtual bool ExportCaseAsCSVFREXO(TVolatileData& VolatileData) = 0;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
};

inline std::shared_ptr<IExportCSV> GetCSVExporter() {
    class TNoExport final : public IExportCSV {
    public:
        // Kept until the next call, so setting the name and exporting belong under one Lock;
        // otherwise another thread's name can come between.
        void putFilename(const std::string& f) override { FName = f; }
        bool ExportCaseAsCustomCSV(TVolatileData&, const std::string&) override { return Fail(); }
        bool ExportCaseAsCSVFREXO(TVolatileData&) override { return Fail(); }
        void Lock() override { FLock.lock(); }
        void Unlock() override { FLock.unlock(); }

    private:
        bool Fail() {
            // Taking FLock here would deadlock a caller that already holds it through Lock.
            GetBufferedLogger()->Log("CSV exporter not available: " + FName + " not written", 0, LL_ERROR);
            return false;
        }
        std::mutex FLock;
        std::string FName;
    };
    // Built once, on the first call, even when threads race; every caller shares this one name and
    // lock.
    static const std::shared_ptr<IExportCSV> exporter = std::make_shared<TNoExport>();
    return exporter;
}

}  // namespace trv
