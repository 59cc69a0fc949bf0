// Feeds arbitrary text to the saved-game reader. Whatever the file holds, the game must
// start with a fitted engine and tires that exist and money that is not negative, and the record must write
// back as twelve numbers that read back to the same record.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/FileOperation.h"
#include "engine/Log.h"

namespace {

std::string write(const MvData& d) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%d\n%d\n%d\n%d\n%d\n%d\n%d\n%d\n%d\n%d\n%d\n%d", d.currentEngine,
                  d.currentTires, d.totalMoney, d.maxscore, d.timeTrialMaxScore, d.purchasedEngines_1,
                  d.purchasedEngines_2, d.purchasedTires_1, d.purchasedTires_2, d.settingAudio,
                  d.settingEffect, d.isProfileUpdated);
    return buffer;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::setLogSink([](const engine::LogLine&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const MvData record = FileOperation::parseRecord(text);
    if (record.currentEngine < 0 || record.currentEngine > 2 || record.currentTires < 0 ||
        record.currentTires > 2 || record.totalMoney < 0)
        std::abort();
    const std::string written = write(record);
    if (write(FileOperation::parseRecord(written)) != written)
        std::abort();
    return 0;
}
