// Times per vendor command as the gadgets saw them (their traces: the arrival of each
// command block wrapper, and the turns handed to the native loop), and the baseline:
// the Wine job against the native SG_IO loop, turn by turn, in the same stretch of time.
#pragma once
#include <optional>
#include <string>
#include <vector>

struct Trace {
    std::vector<double> vendor;  // arrivals of the vendor commands' wrappers, in seconds
    std::vector<double> given;   // a turn handed to the other program
    std::vector<double> back;    // and taken back
};

Trace ParseTrace(const std::string& text);
std::optional<Trace> ReadTrace(const std::string& path);

// The mean gap between consecutive vendor commands both within [from, to], in
// microseconds, leaving out gaps of 50 ms or more (the DLL's own pauses, a device away
// on the bus); nothing when fewer than `fewest` gaps are left.
std::optional<double> PerCommand(const Trace& trace, double from, double to, size_t fewest = 1);

struct Baseline {
    size_t pairs = 0;              // turn pairs timed on both sides
    double wine = 0, native = 0;   // medians of the turns' times per command, microseconds
    double ratio = 0;              // median of the pairs' ratios, Wine over native
    double low = 0, high = 0;      // the ratios' smallest and largest
    double q1 = 0, q3 = 0;         // their quartiles
};

// Each turn of the Wine job (between two handovers in `wine`) beside the native loop's
// turn that follows it (its commands in `native` up to the turn's return).
std::optional<Baseline> TurnBaseline(const Trace& wine, const Trace& native);
