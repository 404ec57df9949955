#!/usr/bin/env python3
"""Turns a Google Benchmark JSON report into "figure:" lines for the summary of make bench."""

import json
import sys


def main(path, name):
    with open(path) as report:
        runs = json.load(report).get("benchmarks", [])
    for run in runs:
        if run.get("run_type") == "aggregate":
            continue
        parts = ["%.4g %s" % (run["real_time"], run.get("time_unit", "ns"))]
        for key, value in run.items():
            if key == "bytes_per_second":
                parts.append("%.1f MB/s" % (value / 1e6))
            elif key not in ("name", "run_name", "run_type", "repetitions", "repetition_index",
                             "threads", "iterations", "real_time", "cpu_time", "time_unit",
                             "family_index", "per_family_instance_index") and \
                    isinstance(value, (int, float)):
                parts.append("%s %.4g" % (key, value))
        print("figure: %s %s = %s" % (name, run["name"], ", ".join(parts)))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
