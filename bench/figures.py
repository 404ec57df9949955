#!/usr/bin/env python3
"""Turns a Google Benchmark JSON report into "figure:" lines for the summary of make bench; a
benchmark run several times is told as its best run with the spread of all."""

import json
import statistics
import sys

SKIPPED = ("name", "run_name", "run_type", "repetitions", "repetition_index", "threads",
           "iterations", "real_time", "cpu_time", "time_unit", "family_index",
           "per_family_instance_index", "aggregate_name", "aggregate_unit")


def describe(runs):
    unit = runs[0].get("time_unit", "ns")
    times = [run["real_time"] for run in runs]
    if len(runs) == 1:
        parts = ["%.4g %s" % (times[0], unit)]
    else:
        parts = ["min %.4g %s (median %.4g, max %.4g; %d runs)"
                 % (min(times), unit, statistics.median(times), max(times), len(runs))]
    best = min(runs, key=lambda run: run["real_time"])
    for key, value in best.items():
        if key == "bytes_per_second":
            rates = [run[key] / 1e6 for run in runs]
            if len(runs) == 1:
                parts.append("%.1f MB/s" % rates[0])
            else:
                parts.append("%.1f MB/s at best (%.1f-%.1f)" % (max(rates), min(rates),
                                                               max(rates)))
        elif key not in SKIPPED and isinstance(value, (int, float)):
            parts.append("%s %.4g" % (key, value))
    if best.get("label"):
        parts.append(best["label"])
    return ", ".join(parts)


def main(path, name):
    with open(path) as report:
        runs = json.load(report).get("benchmarks", [])
    groups = {}
    for run in runs:
        if run.get("run_type") != "aggregate":
            groups.setdefault(run.get("run_name", run["name"]), []).append(run)
    for run_name, group in groups.items():
        print("figure: %s %s = %s" % (name, run_name, describe(group)))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
