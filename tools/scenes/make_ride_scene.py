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
        # Where the loop lies on the map, for ride files: the shore of Lake Bled (a lake loop of about the same
        # length).
        "components": [component("BigWaypointCircuit",
                                 waypointList={"items": waypoint_names},
                                 smoothRoute=True, direction=True, editorVisualisationSubsteps=15000,
                                 geographicOrigin={"latitude": 46.364, "longitude": 14.0938, "elevation": 475.0})],
    })
    for k, name in enumerate(waypoint_names):
        objects.append({"name": name, "parent": "Route", "position": points[k],
                        "rotation": [0, heading_degrees(points[k], points[(k + 1) % WAYPOINTS]), 0]})

    # The bike at the start, facing along the route, and the target its tracker keeps ahead of it.
    start = points[0]
    objects.append({"name": "BikeTarget", "position": start})
    yaw = heading_degrees(points[0], points[1])
    objects.append({
        "name": "Bike",
        "position": [start[0], start[1], start[2]],
        "rotation": [0, yaw, 0],
        # The bike's own collider is left out of ray casts, so the ground ray from above the bike
        # finds the road; the finish zone still sees it.
        "layer": "IgnoreRaycast",
        "components": [
            component("BigWaypointProgressTracker", circuit="Route", target="BikeTarget"),
            component("BicyclePowerSim"),
            component("BicycleSplineController", target="BikeTarget", road="Road",
                      riderAnimator="Rider", wheelsAnimator="Wheels", speedIndex=5),
            component("BoxCollider", center=[0, 0.6, 0], size=[0.6, 1.2, 1.8]),
            # Gear up and gear down change the controller's level; the label beside the panels shows it.
            component("GearShift", label="PanelLevel"),
        ],
    })
    # What the window draws of them: the rider pedalling with the rider animator's speed, the bike's frame
    # and wheels turning with the wheels animator's speed.
    objects.append({"name": "Rider", "parent": "Bike", "position": [0, 0.9, -0.1], "layer": "IgnoreRaycast",
                    "components": [component("Animator", clip="pedal"),
                                   component("Model", shape="Rider", color=[0.12, 0.36, 0.78, 1])]})
    objects.append({"name": "Wheels", "parent": "Bike", "position": [0, 0.35, 0], "layer": "IgnoreRaycast",
                    "components": [component("Animator", clip="wheels_turn"),
                                   component("Model", shape="Bicycle", color=[0.78, 0.1, 0.12, 1])]})
    # The head looks a little down, as a rider does: the road ahead, the bars and hands, the panels.
    objects.append({"name": "RiderHead", "parent": "Rider", "position": [0, 0.75, 0.1], "rotation": [14, 0, 0],
                    "tag": "MainCamera",
                    "components": [component("Camera", fieldOfView=90.0, nearClip=0.05, farClip=5000.0)]})

    # The finish line across the road at waypoint 0: a trigger zone that counts laps.
    objects.append({
        "name": "FinishLine",
        "position": [start[0], start[1], start[2]],
        "rotation": [0, yaw, 0],
        "components": [component("BoxCollider", center=[0, 1.5, 0], size=[12.0, 3.0, 1.0], isTrigger=True),
                       component("Target"),
                       component("Model", shape="Banner", color=[0.1, 0.3, 0.75, 1])],
    })
    # The best lap's ghost: the bike's own models, see-through and in another colour, with no collider, moved
    # along the route by the lap keeper, which times every lap the finish line counts.
    objects.append({"name": "BestLap", "components": [component(
        "BestLapGhost", tracker="Bike", laps="FinishLine", circuit="Route", ghost="GhostBike",
        riderAnimator="GhostRider", wheelsAnimator="GhostWheels", gapLabel="PanelGap", sideOffset=-1.5)]})
    objects.append({"name": "GhostBike", "position": [start[0], start[1], start[2]], "rotation": [0, yaw, 0],
                    "layer": "IgnoreRaycast"})
    objects.append({"name": "GhostRider", "parent": "GhostBike", "position": [0, 0.9, -0.1],
                    "layer": "IgnoreRaycast",
                    "components": [component("Animator", clip="pedal"),
                                   component("Model", shape="Rider", color=[0.9, 0.2, 0.9, 1], opacity=0.55)]})
    objects.append({"name": "GhostWheels", "parent": "GhostBike", "position": [0, 0.35, 0],
                    "layer": "IgnoreRaycast",
                    "components": [component("Animator", clip="wheels_turn"),
                                   component("Model", shape="Bicycle", color=[0.9, 0.2, 0.9, 1], opacity=0.55)]})
    objects.append({"name": "BackButton", "components": [component("BackOVR")]})

    # The ground: a height field with the lake basin in its middle and the road laid along the route.
    # The road's collider; its surface is drawn by the scenery (markings, lamp light).
    objects.append({"name": "Road", "components": [component("MeshCollider")]})
    objects.append({
        "name": "Terrain",
        "position": [-1200.0, 0.0, -1200.0],
        "components": [component("TerrainCollider"),
                       component("Model", shape="Terrain"),
                       component("RideTerrain", circuit="Route", road="Road", seed=20200220, size=2400.0,
                                 resolution=257, roadWidth=6.0)],
    })

    # The world beside the road, worked out from the terrain and a seed while loading: the road's surface and
    # verge, lamp posts along lit stretches, trees and bushes, a pier, a farm, a tower and hills on the horizon.
    objects.append({"name": "Scenery", "components": [component(
        "RideScenery", terrain="Terrain", roadSurface="RoadSurface", verge="Verge", hills="Hills", plants="Plants",
        lamps="Lamps", water="Water", pier="Pier", farm="Farm", tower="Tower", seed=20200220, treeCount=6000,
        bushCount=2500)]})
    objects.append({"name": "RoadSurface", "components": [component("RenderMesh", style="Road")]})
    objects.append({"name": "Verge", "components": [component("RenderMesh", style="Verge")]})
    objects.append({"name": "Hills", "components": [component("RenderMesh", style="Far")]})
    objects.append({"name": "Plants", "components": [component("InstanceSet", nearDistance=70.0, farDistance=1600.0)]})
    objects.append({"name": "Lamps", "components": [component("InstanceSet", nearDistance=150.0, farDistance=1600.0)]})
    objects.append({"name": "Pier", "components": [component("Model", shape="Pier", size=[3.0, 1.0, 45.0])]})
    objects.append({"name": "Farm", "components": [component("Model", shape="Farm", color=[0.93, 0.89, 0.8, 1])]})
    objects.append({"name": "Tower", "components": [component("Model", shape="Tower", color=[0.62, 0.6, 0.55, 1])]})

    # The ride manager with the sky, the music, the radio and the internet check.
    objects.append({
        "name": "GameManager",
        "components": [
            component("GameManager", bicycleSim="Bike", djPlayer="DJ", radioPlayer="Radio",
                      internetCheck="Internet", track="Route", targetBike="FinishLine", timController="Sky",
                      waterMesh01="Water", cubeMaps=["water/cube_%02d" % k for k in range(15)],
                      # 5 sky minutes every 10 s: the sky (about 43881 in single precision) moves 5.625 minutes.
                      DeltaMinutes=5.0, DeltaSeconds=10.0, startTime=7.5, RandomStartTime=False,
                      backDirection=False, timeBetweenUpdates=1.0, noInternet=True,
                      radioIsPlaying=False, muteIsPlaying=False),
        ],
    })
    objects.append({"name": "Sky", "components": [component("ProceduralSky", time=0.3125)]})
    objects.append({"name": "DJ", "components": [component(
        "MusicPlayer", tracks=["audio/music/track1.ogg", "audio/music/track2.ogg", "audio/music/track3.ogg"],
        loop=True)]})
    # The stream address is a setting: --set Radio.RadioPlayer.streamUrl=https://... and
    # --set GameManager.GameManager.noInternet=false to use it.
    objects.append({"name": "Radio", "components": [component("RadioPlayer", stationName="Velmora Radio",
                                                              streamUrl="")]})
    objects.append({"name": "Internet", "components": [component("ConnectivityCheck")]})

    # The lake in the terrain's basin, with its reflection cubemaps set by the ride manager.
    objects.append({"name": "Water", "position": [0.0, 5.0, 0.0], "scale": [1100.0, 1.0, 1100.0],
                    "layer": "Water", "components": [component("Renderer", shader="Water"),
                                                     component("Model", shape="Plane")]})

    # The six panels near the rider, ahead of the bike so that they turn with it.
    for tag, position in [("Timer", [-0.6, 1.9, 2.0]), ("Clock", [0.6, 1.9, 2.0]), ("Speed", [-0.6, 1.6, 2.0]),
                          ("Lap", [0.6, 1.6, 2.0]), ("Info", [0.0, 1.3, 2.0]), ("Angle", [0.0, 2.2, 2.0])]:
        objects.append({"name": "Panel" + tag, "parent": "Bike", "tag": tag, "position": position,
                        "layer": "IgnoreRaycast",
                        "components": [component("TextMesh3D", characterSize=0.1)]})
    # Beside them, the speed level and its limit, in a colour of its own; it is not one of the six panels, so
    # the panel task leaves it alone.
    # Beside them on the other side, the gap to the best lap's ghost.
    objects.append({"name": "PanelGap", "parent": "Bike", "tag": "Gap", "position": [-1.45, 1.75, 2.0],
                    "layer": "IgnoreRaycast",
                    "components": [component("TextMesh3D", characterSize=0.1, color=[1.0, 0.35, 1.0, 1])]})
    objects.append({"name": "PanelLevel", "parent": "Bike", "tag": "Level", "position": [1.45, 1.75, 2.0],
                    "layer": "IgnoreRaycast",
                    "components": [component("TextMesh3D", characterSize=0.1, color=[1.0, 0.85, 0.2, 1])]})

    # Below the line of sight, over the bars: the rider's dashboard, tilted toward the eyes. It is on the bike,
    # not on the head, so it stays put when the rider looks around.
    objects.append({"name": "Dashboard", "parent": "Bike", "position": [0.0, 1.02, 0.95], "rotation": [36, 0, 0],
                    "layer": "IgnoreRaycast",
                    "components": [component("RideDashboard", bicycleSim="Bike", controller="Bike", tracker="Bike",
                                             circuit="Route", laps="FinishLine")]})

    # A boat circling on the lake on its own small circuit, slowing through the far turn, sounding its
    # horn as it passes the jetty.
    boat_points = []
    for k in range(8):
        a = 2.0 * math.pi * k / 8
        boat_points.append([round(150.0 * math.cos(a), 3), 5.0, round(110.0 * math.sin(a), 3)])
    boat_names = ["BoatWP%d" % k for k in range(8)]
    objects.append({"name": "Lake Boat Route", "components": [component(
        "BigWaypointCircuit", waypointList={"items": boat_names}, smoothRoute=True, direction=True)]})
    for k, name in enumerate(boat_names):
        objects.append({"name": name, "parent": "Lake Boat Route", "position": boat_points[k]})
    objects.append({
        "name": "Lake Boat",
        "position": boat_points[0],
        "components": [
            component("BetterWaypointFollower", circuit="Lake Boat Route", routeSpeed=6.0, lookAheadDistance=15.0,
                      varyingSpeed=True, initialSpeed=0.0, rateOfChange=0.5,
                      waypointSpeedFactors=[1, 1.1, 1.1, 1, 0.8, 0.8, 1, 1],
                      invokeMethods=True,
                      invokeWaypointEnabled=[k == 4 for k in range(8)],
                      invokeNames=["Play" if k == 4 else "" for k in range(8)],
                      invokeDelay=[0.5 if k == 4 else 0.0 for k in range(8)],
                      invokeObject=[{"object": "Lake Boat", "component": "AudioSource"} if k == 4 else None
                                    for k in range(8)]),
            component("AudioSource", clip="audio/startup.ogg", volume=0.6),
            component("Model", shape="Boat", color=[0.95, 0.95, 0.93, 1]),
        ],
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
