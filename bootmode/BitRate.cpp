// SPDX-License-Identifier: GPL-2.0-or-later
#include "bootmode/BitRate.h"

#include <cmath>
#include <cstdio>

namespace {

// The converter's base rate, which it divides by d + f/8 or runs at undivided.
constexpr double kConverterBase = 3000000.0;
constexpr uint32_t kWindowRate = 38400;

// The chip's rate for clock select n and divider N.
double SettingRate(double phi, int n, int N) { return phi / (32.0 * std::pow(4.0, n) * (N + 1)); }

}  // namespace

// A plan whose field did not fit never gets a chip rate, so it reports 0 seconds rather than
// dividing by zero.
double RatePlan::BlockSeconds() const {
    if (chipRate <= 0) return 0;
    return (proto::kBlockCommandSize + 1.0) * 10.0 / chipRate;
}

// A non-positive rate yields 0; ties between candidates keep the one considered first, as the
// comparison is strict.
double ConverterRate(double rate) {
    if (rate <= 0) return 0;
    // The divisor in eighths; d = 0 and d = 1 stand for the two fastest rates.
    const double eighths = std::round(kConverterBase / rate * 8.0);
    // The fixed candidates go in first, so the slowest rate wins when `rate` lies below what any
    // divisor reaches.
    double best = kConverterBase;  // d = 0
    double bestMiss = std::abs(best - rate);
    auto consider = [&](double candidate) {
        if (std::abs(candidate - rate) < bestMiss) {
            best = candidate;
            bestMiss = std::abs(candidate - rate);
        }
    };
    consider(2000000.0);  // d = 1
    // Below its slowest rate the converter runs at that.
    consider(kSlowestConverterRate);
    // Rounding in eighths is nearest in divisor, not in rate, so both neighbours are tried; e from
    // 16 to 16383*8+7 keeps d between 2 and 16383 7/8. For 38400: 3e6/38400*8 = 625, and 3e6*8/625
    // gives exactly 38400.
    for (double e = eighths - 1; e <= eighths + 1; ++e) {
        if (e >= 16 && e <= 16383 * 8 + 7) consider(kConverterBase * 8.0 / e);
    }
    return best;
}

RatePlan PlanRate(uint32_t rate, const ClockSetup& clock) {
    RatePlan p;
    p.asked = rate;
    // Truncation to hundreds: 38450 gives units 384 and told 38400. A failed field leaves every
    // later member at its default, so usable stays false.
    const uint32_t units = rate / 100;
    p.fieldOk = units >= 1 && units <= 65535 && rate <= kMaxToldRate;
    if (!p.fieldOk) return p;
    p.units = static_cast<uint16_t>(units);
    p.told = units * 100;

    // The chip's setting by the rounded divisor; of equally near ones the
    // finer clock select.
    const double phi = clock.PeripheralHz();
    double bestMiss = -1;
    for (int n = 0; n <= 3; ++n) {
        // With phi = 25 MHz and told 38400: n=0 gives round(20.35)-1 = 19 at 39062.5 bit/s (+1.73
        // %); n=1 gives N=4 at the same rate, and the strict < keeps n=0.
        long N = std::lround(phi / (32.0 * std::pow(4.0, n) * p.told)) - 1;
        // Clamping can leave a setting far off the rate; chipAccepts then turns false.
        if (N < 0) N = 0;
        if (N > 255) N = 255;
        const double actual = SettingRate(phi, n, static_cast<int>(N));
        const double miss = std::abs(actual / p.told - 1);
        if (bestMiss < 0 || miss < bestMiss) {
            bestMiss = miss;
            p.clockSelect = n;
            p.divider = static_cast<int>(N);
            p.chipRate = actual;
        }
    }
    // The setting whose rate is nearest, which a chip may choose instead.
    double nearestMiss = -1, nearestRate = 0;
    int nearestN = 0, nearestSelect = 0;
    // Each n is searched one divider either side of the rounded one; in the 25 MHz example N=18,
    // 19 and 20 miss by 7.08, 1.73 and 3.12 %, so 19 agrees and nothing is ambiguous.
    for (int n = 0; n <= 3; ++n) {
        const long center = std::lround(phi / (32.0 * std::pow(4.0, n) * p.told)) - 1;
        for (long N = center - 1; N <= center + 1; ++N) {
            if (N < 0 || N > 255) continue;
            const double actual = SettingRate(phi, n, static_cast<int>(N));
            const double miss = std::abs(actual / p.told - 1);
            if (nearestMiss < 0 || miss < nearestMiss) {
                nearestMiss = miss;
                nearestRate = actual;
                nearestN = static_cast<int>(N);
                nearestSelect = n;
            }
        }
    }
    if (nearestSelect != p.clockSelect || nearestN != p.divider) {
        p.settingAmbiguous = true;
        p.otherChipRate = nearestRate;
    }
    p.chipError = p.chipRate / p.told - 1;
    p.chipAccepts = std::abs(p.chipError) < kChipRateLimit;

    p.converterRate = ConverterRate(p.chipRate);
    p.converterError = p.converterRate / p.told - 1;
    p.mismatch = p.converterRate / p.chipRate - 1;
    p.converterReaches = p.chipRate >= kSlowestConverterRate;
    p.blockFits = p.BlockSeconds() <= kLongestBlockSeconds;
    // Every condition that RateRefusal names must hold, the block fit included.
    p.usable = p.chipAccepts && !p.settingAmbiguous && p.converterReaches && std::abs(p.mismatch) <= kLinkMargin &&
               p.blockFits;
    // lround rounds halves away from zero: 39062.5 becomes 39063.
    p.hostRate = static_cast<uint32_t>(std::lround(p.chipRate));
    return p;
}

std::vector<RatePlan> UsableRates(const ClockSetup& clock) {
    std::vector<RatePlan> rates;
    // The window's plan sets the floor and is appended last, so it is never listed twice.
    const RatePlan window = PlanRate(kWindowRate, clock);
    const double floor = window.usable ? window.chipRate : kWindowRate;
    const double phi = clock.PeripheralHz();
    // With n=0 the rate falls as N grows, so the first one below the floor ends the scan.
    for (int N = 0; N <= 255; ++N) {
        const double actual = SettingRate(phi, 0, N);
        if (actual < floor || (window.usable && N == window.divider && window.clockSelect == 0)) break;
        // A setting's rate cut to hundreds: 39062.5 is told as 39000, then kept only if PlanRate
        // lands back on this very setting.
        const uint32_t told = static_cast<uint32_t>(actual / 100.0) * 100;
        if (told > kMaxToldRate) continue;
        const RatePlan plan = PlanRate(told, clock);
        if (!plan.usable || plan.clockSelect != 0 || plan.divider != N) continue;
        if (!rates.empty() && rates.back().told == plan.told) continue;
        rates.push_back(plan);
    }
    if (window.usable) rates.push_back(window);
    return rates;
}

std::string ClockRangeRefusal(const ClockSetup& clock, const uint16_t systemRange[2],
                              const uint16_t peripheralRange[2]) {
    const uint8_t ratios[2] = {clock.systemRatio, clock.peripheralRatio};
    const uint16_t* ranges[2] = {systemRange, peripheralRange};
    const char* names[2] = {"system", "peripheral"};
    const auto mhz = [](uint32_t units) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%u.%02u", units / 100, units % 100);
        return std::string(buf);
    };
    for (int type = 0; type < 2; ++type) {
        // Both value and ranges are in 0.01 MHz: 1250 x 4 = 5000, shown as "50.00". The system
        // clock is checked first and its refusal returned alone.
        const uint32_t value = static_cast<uint32_t>(clock.inputUnits) * ratios[type];
        if (value < ranges[type][0] || value > ranges[type][1])
            return std::string(names[type]) + " clock " + mhz(value) + " MHz (" + mhz(clock.inputUnits) + " MHz x " +
                   std::to_string(ratios[type]) + ") outside the chip's " + mhz(ranges[type][0]) + " to " +
                   mhz(ranges[type][1]) + " MHz";
    }
    return "";
}

std::string PercentText(double fraction) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%+.2f %%", fraction * 100.0);
    return buf;
}

// The checks run in the order of the usable conditions, so only the first failing one is named;
// the final branch is therefore the block that does not fit.
std::string RateRefusal(const RatePlan& plan, const ClockSetup& clock) {
    if (plan.usable) return "";
    // The rate the chip would be told (whole hundreds), and the asked one
    // where it differs, so that the operator recognises it.
    char named[96];
    if (plan.told == plan.asked)
        std::snprintf(named, sizeof named, "%u bit/s", plan.told);
    else
        std::snprintf(named, sizeof named, "%u bit/s (told to the chip as %u bit/s)", plan.asked, plan.told);
    char buf[320];
    if (!plan.fieldOk) {
        // kMaxToldRate - 99 is 6553500, the highest whole-hundreds rate the field carries.
        std::snprintf(buf, sizeof buf, "%u bit/s cannot be told to the chip: it takes 100 to %u bit/s, in hundreds",
                      plan.asked, kMaxToldRate - 99);
    } else if (!plan.chipAccepts) {
        std::snprintf(buf, sizeof buf,
                      "%s: the chip's nearest setting is %.0f bit/s (%s), which it refuses (4 %% or more off)",
                      named, plan.chipRate, PercentText(plan.chipError).c_str());
    } else if (plan.settingAmbiguous) {
        std::snprintf(buf, sizeof buf,
                      "%s: the chip may set %.0f bit/s (%s) or %.0f bit/s (%s), as it rounds its divider; "
                      "the rate is not certain",
                      named, plan.chipRate, PercentText(plan.chipError).c_str(), plan.otherChipRate,
                      PercentText(plan.otherChipRate / plan.told - 1).c_str());
    } else if (!plan.converterReaches) {
        std::snprintf(buf, sizeof buf, "%s: the converter cannot run that slow (its slowest rate is %.0f bit/s)",
                      named, std::floor(kSlowestConverterRate));
    } else if (std::abs(plan.mismatch) > kLinkMargin) {
        std::snprintf(buf, sizeof buf,
                      "%s: the chip runs at %.0f bit/s, the converter at %.0f bit/s: %s apart, more than %.0f %%",
                      named, plan.chipRate, plan.converterRate, PercentText(plan.mismatch).c_str(),
                      kLinkMargin * 100);
    } else {
        std::snprintf(buf, sizeof buf,
                      "%s: a block takes %.2f s on the wire, too long for its acknowledgement within the "
                      "block's wait of 1 s",
                      named, plan.BlockSeconds());
    }
    std::string text = buf;

    // The nearest usable rates on either side.
    const std::vector<RatePlan> rates = UsableRates(clock);
    const RatePlan* below = nullptr;
    const RatePlan* above = nullptr;
    // Against the asked rate: above ends as the lowest entry over it, below is the highest at or
    // under it.
    for (const RatePlan& r : rates) {
        if (r.told > plan.asked)
            above = &r;  // the list runs from the highest down
        else if (!below)
            below = &r;
    }
    if (below || above) {
        text += "; nearest good rates:";
        if (below) text += " " + std::to_string(below->told);
        if (below && above) text += " and";
        if (above) text += " " + std::to_string(above->told);
        text += " bit/s";
    } else {
        // Reached only when the list is empty, as any entry sets one side.
        text += "; no rate is usable with this clock";
    }
    return text;
}
