/*
 * Parses a trace into arrival and turn times, averages the gaps between vendor commands within a
 * time window, and compares two programs that take turns. The first trace's handover times cut the
 * windows for both traces, so both must be stamped by the same clock. Pairs with too few gaps on
 * either side are dropped, and the rest are summed up by medians and quartiles.
 */
#include "trace_times.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

constexpr double LONGEST_GAP = 0.05;
constexpr size_t FEWEST_GAPS_PER_TURN = 5;

// Needs at least one value, as does Quantile; TurnBaseline returns before calling either when no
// pair was timed.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Interpolates between neighbours: with four values and q 0.25, `at` is 0.75, giving the smallest
// plus three quarters of the step to the next. Capping `above` keeps q = 1 in range.
double Quantile(std::vector<double> values, double q)
{
    std::sort(values.begin(), values.end());
    const double at = q * static_cast<double>(values.size() - 1);
    const size_t below = static_cast<size_t>(at);
    const size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (values[above] - values[below]) * (at - static_cast<double>(below));
}

}  // namespace

Trace ParseTrace(const std::string& text)
{
    Trace trace;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        double when = 0;
        std::string what, code;
        // Lines that don't start with a number and a word are skipped, not treated as errors.
        if (!(words >> when >> what))
            continue;
        if (what == "cbw" && words >> code && code == "06")
            trace.vendor.push_back(when);
        else if (what == "turn" && words >> code)
            (code == "given" ? trace.given : trace.back).push_back(when);
    }
    // Times stay in file order; PerCommand relies on them rising.
    return trace;
}

std::optional<Trace> ReadTrace(const std::string& path)
{
    std::ifstream file(path);
    if (!file)
        return std::nullopt;
    std::stringstream text;
    text << file.rdbuf();
    return ParseTrace(text.str());
}

std::optional<double> PerCommand(const Trace& trace, double from, double to, size_t fewest)
{
    double sum = 0;
    size_t n = 0;
    for (size_t i = 1; i < trace.vendor.size(); ++i) {
        const double a = trace.vendor[i - 1], b = trace.vendor[i];
        // Both ends must lie in the window, so a gap that spans a handover is left out.
        if (a < from || b > to || b - a >= LONGEST_GAP)
            continue;
        sum += b - a;
        ++n;
    }
    // The test for zero guards the division when a caller passes `fewest` as 0.
    if (n < fewest || n == 0)
        return std::nullopt;
    // Seconds to microseconds: arrivals at 1.000, 1.002 and 1.006 leave two gaps summing to 0.006,
    // so 3000.
    return sum * 1e6 / static_cast<double>(n);
}

std::optional<Baseline> TurnBaseline(const Trace& wine, const Trace& native)
{
    std::vector<double> wineTimes, nativeTimes, ratios;
    double start = wine.vendor.empty() ? 0 : wine.vendor.front();
    // Stops at the shorter list, so a turn handed over but never taken back is not timed.
    for (size_t k = 0; k < wine.given.size() && k < wine.back.size(); ++k) {
        const std::optional<double> w = PerCommand(wine, start, wine.given[k], FEWEST_GAPS_PER_TURN);
        const std::optional<double> n = PerCommand(native, wine.given[k], wine.back[k], FEWEST_GAPS_PER_TURN);
        // Moves on before the pair may be dropped, or the next window would reach back over this
        // turn.
        start = wine.back[k];
        if (!w || !n)
            continue;
        wineTimes.push_back(*w);
        nativeTimes.push_back(*n);
        ratios.push_back(*w / *n);
    }
    if (ratios.empty())
        return std::nullopt;
    Baseline b;
    b.pairs = ratios.size();
    b.wine = Median(wineTimes);
    b.native = Median(nativeTimes);
    // The median of the pairs' own ratios, which need not equal `wine` divided by `native`.
    b.ratio = Median(ratios);
    b.low = *std::min_element(ratios.begin(), ratios.end());
    b.high = *std::max_element(ratios.begin(), ratios.end());
    b.q1 = Quantile(ratios, 0.25);
    b.q3 = Quantile(ratios, 0.75);
    return b;
}
