// The five screen profiles the artwork ships for.
#include "app/AvailableRes.h"

#include <cmath>

namespace {

// Matches a window to one of five fixed screen profiles and carries that profile's size and
// constants. forWindow builds a temporary AvailableRes per type to read its size and diagonal,
// then returns only the type, from which the caller constructs the object it keeps. The table
// order must follow the ResolutionType values, since the enum is used directly as an index.
struct ProfileRow {
    int width, height;
    float ptmRatio;
    int distanceFactorBatteries;
    int maxCounterBatteries;
};

// Indexed by ResolutionType.
constexpr ProfileRow kProfiles[] = {
    {320, 240, 22.1f, 4, 40},    {480, 320, 32.0f, 6, 60},    {800, 480, 51.7f, 8, 80},
    {1024, 768, 71.0f, 10, 100}, {1280, 768, 81.4f, 12, 120},
};

} // namespace

AvailableRes::AvailableRes(ResolutionType type) {
    const int index = static_cast<int>(type);
    // A type outside the table leaves every field at the zero its declaration gives it.
    if (index < 0 || index >= static_cast<int>(sizeof kProfiles / sizeof kProfiles[0]))
        return;
    const ProfileRow& row = kProfiles[index];
    width = row.width;
    height = row.height;
    PTM_RATIO = row.ptmRatio;
    DISTANCE_FACTOR_BATTERIES = row.distanceFactorBatteries;
    MAX_COUNTER_BETTERIES = row.maxCounterBatteries;
}

engine::Size AvailableRes::getDeviceSize() const {
    return engine::Size(static_cast<float>(width), static_cast<float>(height));
}

float AvailableRes::getDiagonal() const {
    // The squares are summed in integers and only the root is taken in double: the
    // selection compares against these exact values.
    const int sumOfSquares = width * width + height * height;
    return static_cast<float>(std::sqrt(static_cast<double>(sumOfSquares)));
}

ResolutionType AvailableRes::forWindow(engine::Size window) {
    static const ResolutionType kOrder[] = {kRes320x240, kRes480x320, kRes800x480, kRes1024x768,
                                            kRes1280x768};
    for (ResolutionType type : kOrder) {
        const engine::Size size = AvailableRes(type).getDeviceSize();
        if (size.width == window.width && size.height == window.height)
            return type;
    }
    const float diagonal = std::sqrt(window.width * window.width + window.height * window.height);
    float best = 999999;
    ResolutionType chosen = kOrder[0];
    for (ResolutionType type : kOrder) {
        // A 960x640 window has a diagonal of about 1153.8: 220.8 from 800x480 (933.0) but 126.2
        // from 1024x768 (1280), so the latter wins. On a tie the strict comparison keeps the
        // earlier profile.
        const float error = std::fabs(AvailableRes(type).getDiagonal() - diagonal);
        if (error < best) {
            best = error;
            chosen = type;
        }
    }
    return chosen;
}
