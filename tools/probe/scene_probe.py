#!/usr/bin/env python3
"""Scene probe: rides the real program on scene files changed from outside and sorts what happens.

    tools/probe/scene_probe.py VELMORA [--scene FILE] [--fuzz N] [--jobs N] [--seconds S] [--seed N]

Sweep: every field of every component type the scene uses (on the first object that carries it), and the
place, turn and size of a few objects, set in turn to each boundary value below. Fuzz: N scene files with
random mutations (numbers, texts, keys, nesting, truncation, bytes that are not UTF-8). Each file is ridden
with `velmora ride --headless --json` for a few seconds of game time. Outcomes:
  rode      exit 0, every output line JSON, no NaN or infinity in it
  refused   exit 1 or 2 with a message and no summary
  nonsense  exit 0 with output that is not JSON or carries NaN or infinity
  crashed   killed by a signal or an abort (exit 134, 139, ...)
  hung      did not end within the time limit
Prints the counts and the first cases of every outcome other than rode and refused; exits 1 when there is one.
"""

import argparse
import concurrent.futures
import json
import os
import random
import subprocess
import sys
import tempfile

BOUNDARY = [0, -1, 1e39, -1e39, 1e-45, -2147483648, 2147483647, 9223372036854775808,
            18446744073709551615, 1e308, "caf\udce9", None]


def dump(document):
    # surrogateescape turns the lone surrogate back into the raw byte 0xE9: a text that is not UTF-8.
    return json.dumps(document, ensure_ascii=False).encode("utf-8", "surrogateescape")


def sweep_cases(scene):
    cases = []
    seen = set()
    for index, obj in enumerate(scene["objects"]):
        for c_index, component in enumerate(obj.get("components", [])):
            for field in component:
                if field == "type" or (component["type"], field) in seen:
                    continue
                seen.add((component["type"], field))
                for value in BOUNDARY:
                    cases.append((f"{obj['name']}.{component['type']}.{field}={value!r}",
                                  ("component", index, c_index, field, value)))
    for name in ("Bike", "Terrain", scene["objects"][1]["name"]):
        for index, obj in enumerate(scene["objects"]):
            if obj["name"] == name:
                for key in ("position", "rotation", "scale"):
                    for value in BOUNDARY:
                        cases.append((f"{name}.{key}[1]={value!r}", ("object", index, key, value)))
    return cases


def apply_sweep(scene, case):
    document = json.loads(json.dumps(scene))
    if case[0] == "component":
        _, index, c_index, field, value = case
        document["objects"][index]["components"][c_index][field] = value
    else:
        _, index, key, value = case
        place = list(document["objects"][index].get(key, [0, 0, 0] if key != "scale" else [1, 1, 1]))
        place[1] = value
        document["objects"][index][key] = place
    return dump(document)


def mutate(scene, rng):
    document = json.loads(json.dumps(scene))
    values = []

    def walk(node, parent, key):
        values.append((parent, key, node))
        if isinstance(node, dict):
            for k, v in node.items():
                walk(v, node, k)
        elif isinstance(node, list):
            for i, v in enumerate(node):
                walk(v, node, i)

    walk(document, None, None)
    numbers = [entry for entry in values if isinstance(entry[2], (int, float)) and not isinstance(entry[2], bool)]
    for _ in range(rng.randint(1, 3)):
        parent, key, node = rng.choice(numbers if rng.random() < 0.7 else values)
        if parent is None:
            continue
        kind = rng.random()
        if isinstance(node, (int, float)) and not isinstance(node, bool) and kind < 0.6:
            # Mostly plausible changes, which the scene accepts and the ride must survive; now and then an edge.
            if rng.random() < 0.8:
                scaled = node * rng.choice([0, -1, 0.5, 2, 0.1, 10]) + rng.choice([0, 0, rng.uniform(-50, 50)])
                parent[key] = int(scaled) if isinstance(node, int) else scaled
            else:
                parent[key] = rng.choice([node * rng.choice([1e6, 1e-6, 1e30]), rng.choice(BOUNDARY),
                                          rng.uniform(-1e7, 1e7)])
        elif kind < 0.7:
            parent[key] = rng.choice(BOUNDARY + [[], {}, "", True, "x" * 5000, [[[[[[1]]]]]]])
        elif kind < 0.8 and isinstance(parent, dict):
            del parent[key]
        elif kind < 0.85:
            depth = rng.choice([10, 64, 65, 1000, 60000])
            parent[key] = json.loads("[" * min(depth, 500) + "]" * min(depth, 500)) if depth <= 500 else None
            if depth > 500:
                text = dump(document)
                return text.replace(b"null", b"[" * depth + b"]" * depth, 1)
        elif kind < 0.9 and isinstance(parent, list):
            parent.append(json.loads(json.dumps(node)))
        else:
            parent[key] = "caf\udce9" if rng.random() < 0.5 else str(node)
    text = dump(document)
    if rng.random() < 0.03:
        cut = rng.randint(0, len(text))
        text = text[:cut]
    elif rng.random() < 0.03:
        at = rng.randrange(len(text))
        text = text[:at] + bytes([rng.randrange(256)]) + text[at + 1:]
    return text


def ride(velmora, text, seconds, limit):
    with tempfile.NamedTemporaryFile(suffix=".json", delete=False) as file:
        file.write(text)
        path = file.name
    try:
        run = subprocess.run([velmora, "ride", "--headless", "--scene", path, "--duration", str(seconds), "--json"],
                             capture_output=True, timeout=limit)
    except subprocess.TimeoutExpired:
        return "hung", ""
    finally:
        os.unlink(path)
    out = run.stdout.decode("utf-8", "replace")
    err = run.stderr.decode("utf-8", "replace")
    if run.returncode < 0 or run.returncode >= 128:
        return "crashed", f"exit {run.returncode}: {err[-300:]}"
    if run.returncode in (1, 2):
        if "summary" in out or not err.strip():
            return "nonsense", f"exit {run.returncode} without a message or with a summary: {err[-200:]}"
        return "refused", err.strip().splitlines()[-1][:200]
    if run.returncode != 0:
        return "nonsense", f"exit {run.returncode}"
    for line in out.splitlines():
        try:
            value = json.loads(line, parse_constant=lambda name: (_ for _ in ()).throw(ValueError(name)))
        except ValueError as problem:
            return "nonsense", f"not JSON or not finite: {problem}: {line[:200]}"
        if "log" in value:
            continue
        # The JSON writer prints a NaN or an infinity as null: the ride's own numbers may never be null.
        record = value.get("summary", value)
        for key in ("t", "progress", "speed", "power", "grade", "distance", "averageSpeed", "topSpeed", "climbing",
                    "time"):
            if key in record and record[key] is None:
                return "nonsense", f"{key} is not a number: {line[:200]}"
        if any(coordinate is None for coordinate in record.get("position", [])):
            return "nonsense", f"position is not a number: {line[:200]}"
        for text in record.get("panels", {}).values():
            if "nan" in text.lower() or "inf" in text.lower().replace("info", ""):
                return "nonsense", f"panel text: {line[:200]}"
    return "rode", ""


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("velmora")
    parser.add_argument("--scene", default=os.path.join(os.path.dirname(__file__), "../../resources/scenes/main_sceneWrk.json"))
    parser.add_argument("--fuzz", type=int, default=1000)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--seconds", type=float, default=3)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--timeout", type=float, default=60)
    options = parser.parse_args()
    with open(options.scene, encoding="utf-8") as file:
        scene = json.load(file)
    rng = random.Random(options.seed)
    cases = [(label, apply_sweep(scene, case)) for label, case in sweep_cases(scene)]
    cases += [(f"fuzz {k}", mutate(scene, rng)) for k in range(options.fuzz)]
    counts = {}
    examples = {}
    with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
        futures = {pool.submit(ride, options.velmora, text, options.seconds, options.timeout): label
                   for label, text in cases}
        for done, future in enumerate(concurrent.futures.as_completed(futures), 1):
            outcome, detail = future.result()
            counts[outcome] = counts.get(outcome, 0) + 1
            examples.setdefault(outcome, []).append(f"{futures[future]}: {detail}")
            if done % 200 == 0:
                print(f"probe: {done}/{len(cases)} {counts}", file=sys.stderr, flush=True)
    sweep = len(cases) - options.fuzz
    print(f"scenes: {len(cases)} ({sweep} sweep, {options.fuzz} fuzzed)")
    for outcome in ("rode", "refused", "nonsense", "crashed", "hung"):
        print(f"{outcome}: {counts.get(outcome, 0)}")
    bad = False
    for outcome in ("nonsense", "crashed", "hung"):
        for line in examples.get(outcome, [])[:10]:
            bad = True
            print(f"  {outcome}: {line}")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
