#!/usr/bin/env python3
"""Writes resources/scenes/main_sceneWrk.json, the built-in ride: a closed scenic loop of about 5 km
around a lake, with climbs and descents of tens of metres.

The route is data: waypoint positions come from the closed curve below, so the file can be rebuilt
after a change here. Run from anywhere: python3 tools/scenes/make_ride_scene.py
"""
import json
import math
import os

WAYPOINTS = 160
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
OUT = os.path.join(ROOT, "resources", "scenes", "main_sceneWrk.json")


def route_point(k):
    """Waypoint k of the loop: a wobbly ring of radius ~780 m with rolling heights."""
    t = 2.0 * math.pi * k / WAYPOINTS
    r = 780.0 + 120.0 * math.sin(2.0 * t + 0.5) + 60.0 * math.sin(5.0 * t + 1.3)
    x = r * math.cos(t)
    z = r * math.sin(t)
    y = 40.0 + 22.0 * math.sin(t + 0.3) + 10.0 * math.sin(3.0 * t + 2.0) + 4.0 * math.sin(7.0 * t)
    return [round(x, 3), round(y, 3), round(z, 3)]


def heading_degrees(a, b):
    """Yaw (degrees about y) that turns +z toward the horizontal direction from a to b."""
    return round(math.degrees(math.atan2(b[0] - a[0], b[2] - a[2])) % 360.0, 3)


def component(kind, **fields):
    entry = {"type": kind}
    entry.update(fields)
    return entry


def build():
    points = [route_point(k) for k in range(WAYPOINTS)]
    objects = []

    # The route: the circuit with its waypoints as children.
    waypoint_names = ["WP%03d" % k for k in range(WAYPOINTS)]
    objects.append({
        "name": "Route",
        "components": [component("BigWaypointCircuit",
                                 waypointList={"items": waypoint_names},
                                 smoothRoute=True, direction=True, editorVisualisationSubsteps=15000)],
    })
    for k, name in enumerate(waypoint_names):
        objects.append({"name": name, "parent": "Route", "position": points[k],
                        "rotation": [0, heading_degrees(points[k], points[(k + 1) % WAYPOINTS]), 0]})

    # The bike at the start, facing along the route, and the target its tracker keeps ahead of it.
    start = points[0]
    objects.append({"name": "BikeTarget", "position": start})
    objects.append({
        "name": "Bike",
        "position": [start[0], start[1] + 0.5, start[2]],
        "rotation": [0, heading_degrees(points[0], points[1]), 0],
        "components": [component("BigWaypointProgressTracker", circuit="Route", target="BikeTarget")],
    })

    return {"name": "main_sceneWrk",
            "description": "The built-in ride: a closed loop of about 5 km around a lake.",
            "objects": objects}


def main():
    scene = build()
    with open(OUT, "w", encoding="utf-8") as out:
        json.dump(scene, out, indent=1, ensure_ascii=False)
        out.write("\n")
    print("wrote", os.path.relpath(OUT, ROOT), "with", len(scene["objects"]), "objects")


if __name__ == "__main__":
    main()
