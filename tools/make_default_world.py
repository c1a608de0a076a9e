#!/usr/bin/env python3
"""Writes content/embedded/default_world.json, the world the game starts on.

The world is authored here as code because it is regular: a grid of islands around an
active start island with the market and the shovel shop, prices growing outward. Run it
after changing a value below; the JSON it writes is committed and embedded in the binaries.

    python3 tools/make_default_world.py

Options make other worlds from the same rules (the default output stays the default world):
a larger grid for the benches or a long game, and the price rule of the locked islands.

    python3 tools/make_default_world.py --grid 32 --price-rule linear --out /tmp/world32.json
"""
import argparse
import json
import math
import os
import re
import sys

# --- Layout -----------------------------------------------------------------------------
GRID = 5                 # islands per side (--grid)
START = (2, 2)           # the island active from the start: the middle one
SIZE = 16.0              # island side, world units; islands touch
HALF = SIZE / 2
PIECE = 1.6              # piece spacing
PIECE_BOX = 1.56         # piece collider side
DIG_COLS, DIG_ROWS = 6, 6
START_ROWS = 4           # the start island keeps its lower part for the market and the shop
MARGIN_BAND = 0.6        # ground collider band at the inner edge of the margin
LINE_PIECES = 6          # pieces along each side, shown when the side opens

# --- Balance ----------------------------------------------------------------------------
STONE_COST = 1.0
COIN_COUNT = 5
BASIC_UPGRADE_COST = 100
BASIC_SHOVEL_POWER = 1.0
DIG_DELAY = 0.5
DIG_RANGE = 1.05
NORMAL_SPEED = 5.0
DIG_SPEED = 3.0
RESTORE_DELAY = 12.0
SHIFT_COUNT = 4
MAX_SHIFT = 0.8
SPAWN_PERCENT = 14.0
SHIFT_SPEED = 1.6
FIRST_ISLAND_COST = 220
PRICE_RULE = "exp"       # exp: FIRST x GROWTH^(d-1); linear: FIRST + STEP x (d-1); d = grid distance
COST_GROWTH = 1.8        # per step of grid distance from the start island (exp)
COST_STEP = 220          # per step of grid distance from the start island (linear)
MAX_COST = 2_000_000_000  # island prices are 32-bit integers in the scene: no price above this
BUY_COINS = 90
BUY_COIN_SPEED = 20.0
STACK_SLOTS = 10

GROUND = [0.45, 0.78, 0.36, 1]
GROUND_DARK = [0.36, 0.66, 0.30, 1]
DIRT = [0.72, 0.52, 0.32, 1]
EARTH = [0.55, 0.38, 0.24, 1]
LOCKED = [0.62, 0.68, 0.72, 1]
FENCE = [0.55, 0.36, 0.2, 1]
# Pads: where to stand to buy an island, to sell, to upgrade; each its own colour and icon.
BUY_PAD = [1.0, 0.84, 0.22, 1]
MARKET_PAD = [0.94, 0.42, 0.33, 1]
SHOP_PAD = [0.45, 0.66, 1.0, 1]
WATER = [0.25, 0.62, 0.86, 1]


def obj(name, position=(0, 0, 0), components=None, children=None, **extra):
    o = {"name": name, "position": list(position)}
    if components:
        o["components"] = components
    if children:
        o["children"] = children
    o.update(extra)
    return o


def box_visual(name, position, size, color, material="lit", tag=None, collider=False, **extra):
    comps = [{"type": "MeshRenderer", "mesh": "box", "material": material, "color": color}]
    if collider:
        comps.append({"type": "BoxCollider", "size": [1, 1, 1]})
    o = obj(name, position, comps, scale=list(size), **extra)
    if tag:
        o["tag"] = tag
    return o


def island_name(ix, iz):
    return f"Island_{ix}_{iz}"


def island_cost(ix, iz):
    d = abs(ix - START[0]) + abs(iz - START[1])
    if PRICE_RULE == "linear":
        raw = FIRST_ISLAND_COST + COST_STEP * (d - 1)
    else:
        try:
            raw = FIRST_ISLAND_COST * COST_GROWTH ** (d - 1)
        except OverflowError:  # far past any cap
            raw = MAX_COST
    return min(int(round(min(raw, MAX_COST) / 10.0)) * 10, MAX_COST)


def piece(name, position):
    return {"name": name, "instance": "DirtPiece", "position": list(position)}


def piece_template():
    return obj("DirtPiece", (0, 0, 0), [
        {"type": "Piece", "_shiftCount": SHIFT_COUNT, "_maxShiftDistance": MAX_SHIFT,
         "_shiftSpeed": SHIFT_SPEED, "_collectableSpawnShiftPercent": SPAWN_PERCENT,
         "_collectablePrefab": "StonePickup", "_digParticlesPrefab": "DigEffect",
         "_collectableVerticalForce": 160.0, "_collectableHorizontalForce": 70.0},
        {"type": "BoxCollider", "size": [PIECE_BOX, 1.0, PIECE_BOX]},
        {"type": "MeshRenderer", "mesh": "box", "material": "ground", "color": DIRT},
    ], tag="Piece", scale=[1, 1, 1])


# Sides as the island sees them: name, outward unit direction (x, z).
SIDES = [("Left", (-1, 0)), ("Right", (1, 0)), ("Top", (0, 1)), ("Bottom", (0, -1))]


def side_objects(side, d):
    """Border fence, its extra corner posts and the line of pieces along one side."""
    dx, dz = d
    along_x = dz != 0  # the side runs along x
    fence_len = SIZE
    center = (dx * (HALF - 0.15), 0.4, dz * (HALF - 0.15))
    fence_size = [fence_len, 0.8, 0.3] if along_x else [0.3, 0.8, fence_len]
    border = obj(f"Border{side}", center, [
        {"type": "MeshRenderer", "mesh": "box", "material": "lit", "color": FENCE},
        {"type": "NavObstacle", "center": [0, 0, 0], "size": [1, 1, 1]},
    ], scale=fence_size)
    extra = obj(f"Extra{side}", (0, 0, 0), children=[
        obj(f"Post{k}", (dx * (HALF - 0.15) + (k * 2 - 1) * (HALF - 0.2) * (1 if along_x else 0),
                         0.55,
                         dz * (HALF - 0.15) + (k * 2 - 1) * (HALF - 0.2) * (0 if along_x else 1)),
            [{"type": "MeshRenderer", "mesh": "cylinder", "material": "lit", "color": FENCE}],
            scale=[0.35, 1.1, 0.35]) for k in (0, 1)])
    line_children = []
    inner = HALF - 1.6 / 2 - 0.02
    for k in range(LINE_PIECES):
        t = (k - (LINE_PIECES - 1) / 2) * PIECE
        px, pz = (t, dz * inner) if along_x else (dx * inner, t)
        line_children.append(piece(f"LinePiece{k}", (px, -0.5, pz)))
    line = obj(f"Line{side}", (0, 0, 0), children=line_children, active=False)
    return border, extra, line


def buy_pad_place(ix, iz, dx, dz):
    """Where island (ix, iz) takes payment on its side (dx, dz): just inside the neighbour's
    margin, clear of its dig field. None where no island lies on that side (water: nobody
    can stand there). On the start island the pad below keeps to the south-east corner, off
    the way between the dig field and the market."""
    nx, nz = ix + dx, iz + dz
    if not (0 <= nx < GRID and 0 <= nz < GRID):
        return None
    along_x = dz != 0
    cx, cz = dx * (HALF + 0.7), dz * (HALF + 0.7)
    zsize = [3.0, 2.0, 1.4] if along_x else [1.4, 2.0, 3.0]
    if (nx, nz) == START and dz == 1:
        cx, zsize = HALF - 1.5, [2.2, 2.0, 1.4]
    return (cx, cz), zsize


def pad_visuals(size, color, icon):
    """A flat pad in its colour with a small icon lying on it."""
    icons = {
        "coin": {"mesh": "coin", "material": "coin", "color": [1, 0.8, 0.2, 1]},
        "stone": {"mesh": "stone", "material": "lit", "color": [0.62, 0.62, 0.66, 1]},
        "shovel": {"mesh": "shovel", "material": "lit", "color": [0.85, 0.85, 0.9, 1]},
    }
    scales = {"coin": [0.8, 0.8, 0.8], "stone": [1.0, 0.7, 1.0], "shovel": [1.5, 1.5, 1.5]}
    rotations = {"coin": [90, 0, 0], "stone": [0, 0, 0], "shovel": [90, 0, 35]}
    return [
        obj("Pad", (0, 0.03, 0), [{"type": "MeshRenderer", "mesh": "box", "material": "unlit", "color": color}],
            scale=[size[0], 0.06, size[2]]),
        obj("Icon", (0, 0.12, 0), [dict({"type": "MeshRenderer"}, **icons[icon])],
            scale=scales[icon], rotation=rotations[icon]),
    ]


def island(ix, iz):
    is_start = (ix, iz) == START
    name = island_name(ix, iz)
    x = (ix - START[0]) * SIZE
    z = (iz - START[1]) * SIZE
    rows = START_ROWS if is_start else DIG_ROWS
    # The start island digs in its near (south) half; the market and the shop stand in the far
    # half, where the camera looking north sees them over the field.
    dig_z0 = -(HALF - 2.2 - PIECE / 2) if is_start else -(rows - 1) * PIECE / 2
    pieces = []
    for r in range(rows):
        for c in range(DIG_COLS):
            px = (c - (DIG_COLS - 1) / 2) * PIECE
            pz = dig_z0 + r * PIECE
            pieces.append(piece(f"Piece_{r}_{c}", (px, -0.5, pz)))
    dig_w = DIG_COLS * PIECE
    dig_d = rows * PIECE
    dig_cz = dig_z0 + (rows - 1) * PIECE / 2

    wrapper_children = [
        box_visual("Body", (0, -1.75, 0), (SIZE, 1.8, SIZE), EARTH),
        # Open ground around the dig field: the probe stands the digger on it.
        box_visual("GroundWest", (-(dig_w / 2 + MARGIN_BAND / 2), -0.5, dig_cz), (MARGIN_BAND, 1, dig_d), GROUND,
                   tag="Ground", collider=True),
        box_visual("GroundEast", ((dig_w / 2 + MARGIN_BAND / 2), -0.5, dig_cz), (MARGIN_BAND, 1, dig_d), GROUND,
                   tag="Ground", collider=True),
        box_visual("Bottom", (0, -1.35, dig_cz), (dig_w, 1.0, dig_d), EARTH, tag="Bottom", collider=True),
        obj("Walk", (0, 0, 0), [{"type": "NavWalkableArea", "size": [SIZE, SIZE]}]),
        obj("DigZone", (0, 0, 0), [{"type": "DigZone", "_restoreDelay": RESTORE_DELAY,
                                     "_piecesList": [f"{name}/IslandWrapper/DigZone/{p['name']}" for p in pieces]}],
            children=pieces),
    ]
    # The grass top of the margin, drawn as four plates around the field (no collider:
    # the margin ground bands above carry the probe).
    top_z = dig_cz + dig_d / 2
    bottom_z = dig_cz - dig_d / 2
    wrapper_children += [
        box_visual("GrassNorth", (0, -0.5, (top_z + HALF) / 2), (SIZE, 1, HALF - top_z), GROUND, tag="Ground",
                   collider=True),
        box_visual("GrassSouth", (0, -0.5, (bottom_z - HALF) / 2), (SIZE, 1, HALF + bottom_z), GROUND, tag="Ground",
                   collider=True),
        box_visual("GrassWest", (-(HALF + dig_w / 2 + MARGIN_BAND) / 2 - 0.0, -0.5, dig_cz),
                   (HALF - dig_w / 2 - MARGIN_BAND, 1, dig_d), GROUND_DARK),
        box_visual("GrassEast", ((HALF + dig_w / 2 + MARGIN_BAND) / 2, -0.5, dig_cz),
                   (HALF - dig_w / 2 - MARGIN_BAND, 1, dig_d), GROUND_DARK),
    ]
    for k, (tx, tz) in enumerate([(-HALF + 1.2, HALF - 1.2), (HALF - 1.2, HALF - 1.2)]):
        wrapper_children.append(obj(f"Tree{k}", (tx, 0, tz),
                                    [{"type": "MeshRenderer", "mesh": "tree", "material": "lit",
                                      "color": [0.3, 0.62, 0.28, 1]}], scale=[1.2, 1.4, 1.2]))
    if is_start:
        wrapper_children += [
            obj("GrassPatch", (0, 0.0, 4.6), [
                {"type": "MeshRenderer", "mesh": "grass_patch", "material": "grass", "color": [0.4, 0.8, 0.3, 1]}],
                scale=[0.7, 1, 0.45]),
        ]

    side_records = {}
    sides = []
    for side, d in SIDES:
        border, extra, line = side_objects(side, d)
        sides += [border, extra, line]
        side_records[side] = {
            "NeighborIsland": None,
            "BorderObject": f"{name}/IslandWrapper/{border['name']}",
            "LineWrapper": f"{name}/IslandWrapper/{line['name']}",
            "ExtraSideBorder": f"{name}/IslandWrapper/{extra['name']}",
        }
    wrapper_children += sides

    zones = []
    for side, (dx, dz) in SIDES:
        placed = buy_pad_place(ix, iz, dx, dz)
        if placed is None:
            continue
        (cx, cz), zsize = placed
        zones.append(obj(f"BuyZone{side}", (cx, 0, cz), [
            {"type": "BoxCollider", "size": zsize, "center": [0, 1, 0], "isTrigger": True},
        ], tag="BuyIsland", children=pad_visuals(zsize, BUY_PAD, "coin")))
    buy_children = [
        box_visual("LockedGround", (0, -1.0, 0), (SIZE, 2.0, SIZE), LOCKED),
        obj("PriceLabel", (0, 2.2, 0), [{"type": "WorldText", "text": str(island_cost(ix, iz)), "size": 1.6,
                                          "color": [1, 0.9, 0.3, 1]}]),
        obj("PriceCoin", (0, 1.0, 0), [{"type": "MeshRenderer", "mesh": "coin", "material": "coin",
                                         "color": [1, 0.8, 0.2, 1], "spin": 90.0}], scale=[1.3, 1.3, 1.3]),
    ] + zones

    components = [
        {"type": "Island", "_cost": 0 if is_start else island_cost(ix, iz),
         "_costText": f"{name}/BuyWrapper/PriceLabel", "_buyWrapper": f"{name}/BuyWrapper",
         "_islandWrapper": f"{name}/IslandWrapper", "_digZone": f"{name}/IslandWrapper/DigZone",
         "_leftNeighbor": side_records["Left"], "_rightNeighbor": side_records["Right"],
         "_topNeighbor": side_records["Top"], "_bottomNeighbor": side_records["Bottom"]},
        # Found by the neighbours' searches: it reaches within 5 units of each neighbour's centre.
        {"type": "BoxCollider", "size": [SIZE + 7, 2, SIZE + 7], "center": [0, -1, 0], "isTrigger": True},
    ]
    children = [
        obj("IslandWrapper", (0, 0, 0), children=wrapper_children, active=is_start),
        obj("BuyWrapper", (0, 0, 0), children=buy_children, active=not is_start),
    ]
    if is_start:
        children += start_island_extras()
    return obj(name, (x, 0, z), components, children, layer=2)


def start_island_extras():
    market = obj("Market", (-4.2, 0, 4.4), [
        {"type": "BoxCollider", "size": [2.6, 2.0, 2.6], "center": [0, 1, 0], "isTrigger": True}],
        tag="Market", children=[
            # The counter and the back posts block the digger; it walks under the awning up to
            # the counter (the front posts are thin), so the pad stays free to stand on.
            obj("Stall", (0, 0, 1.9), [{"type": "MeshRenderer", "mesh": "market", "material": "lit",
                                          "color": [0.95, 0.55, 0.3, 1]},
                                         {"type": "NavObstacle", "center": [0, 0.5, 0.43], "size": [2.7, 1, 1.06]}],
                scale=[1.6, 1.6, 1.6]),
            *pad_visuals([2.6, 0.06, 2.6], MARKET_PAD, "stone"),
            obj("Sign", (0, 3.4, 1.9), [{"type": "WorldText", "text": "MARKET", "size": 0.8,
                                          "color": [1, 1, 1, 1]}]),
        ])
    shop = obj("ShovelShop", (4.2, 0, 4.4), [
        {"type": "BoxCollider", "size": [2.6, 2.0, 2.6], "center": [0, 1, 0], "isTrigger": True}],
        tag="ShovelShop", children=[
            # The hut's walls block the digger; the pad's front part stays free to stand on.
            obj("Hut", (0, 0, 1.9), [{"type": "MeshRenderer", "mesh": "shop", "material": "lit",
                                        "color": [0.45, 0.6, 0.95, 1]},
                                       {"type": "NavObstacle", "center": [0, 0.9, 0], "size": [2.6, 1.8, 2.2]}],
                scale=[1.6, 1.6, 1.6]),
            *pad_visuals([2.6, 0.06, 2.6], SHOP_PAD, "shovel"),
            obj("Sign", (0, 3.4, 1.9), [{"type": "WorldText", "text": "SHOVELS", "size": 0.8,
                                          "color": [1, 1, 1, 1]}]),
            obj("Spinner", (0, 2.6, 1.9), [
                {"type": "MeshRenderer", "mesh": "shovel", "material": "lit", "color": [0.85, 0.85, 0.9, 1]},
                {"type": "TurnAroundScript", "turnSpeed": 60.0}]),
        ])
    return [market, shop]


def anim_clip(name, length, tracks, events=None):
    c = {"name": name, "length": length, "tracks": tracks}
    if events:
        c["events"] = events
    return c


def track(path, prop, keys):
    return {"path": path, "property": prop, "keys": [{"time": t, "value": list(v)} for t, v in keys]}


def digger():
    start = (0.0, 0.0, 2.2)
    stones = [obj(f"Stone{k}", (0.0, 0.55 + 0.2 * (k // 2), -0.42 - 0.0), [
        {"type": "MeshRenderer", "mesh": "stone", "material": "lit", "color": [0.62, 0.62, 0.66, 1]}],
        scale=[0.32, 0.24, 0.32], active=False) for k in range(STACK_SLOTS)]
    for k, s in enumerate(stones):
        s["position"][0] = -0.14 if k % 2 == 0 else 0.14
    shovel_colors = [[0.7, 0.5, 0.3, 1], [0.75, 0.78, 0.82, 1], [1.0, 0.82, 0.25, 1], [0.5, 0.9, 1.0, 1]]
    shovels = [obj(f"Shovel{b}", (0, 0, 0), [
        {"type": "MeshRenderer", "mesh": "shovel", "material": "lit", "color": shovel_colors[b]}],
        active=(b == 0)) for b in range(4)]
    animator = {
        "type": "Animator",
        "parameters": [
            {"name": "Dig", "kind": "Bool", "defaultBool": False},
            {"name": "Ground", "kind": "Bool", "defaultBool": True},
            {"name": "Speed", "kind": "Float", "defaultFloat": 0},
        ],
        "clips": [
            anim_clip("IdleClip", 1.6, [
                track("Body", "Position", [(0, (0, 0, 0)), (0.8, (0, 0.04, 0)), (1.6, (0, 0, 0))]),
                track("ShovelPivot", "Rotation", [(0, (10, 0, 0)), (1.6, (10, 0, 0))]),
            ]),
            anim_clip("WalkClip", 0.5, [
                track("Body", "Position", [(0, (0, 0, 0)), (0.125, (0, 0.09, 0)), (0.25, (0, 0, 0)),
                                           (0.375, (0, 0.09, 0)), (0.5, (0, 0, 0))]),
                track("Body", "Rotation", [(0, (0, 0, -4)), (0.25, (0, 0, 4)), (0.5, (0, 0, -4))]),
                track("ShovelPivot", "Rotation", [(0, (20, 0, 0)), (0.25, (-5, 0, 0)), (0.5, (20, 0, 0))]),
            ]),
            anim_clip("DigClip", 0.6, [
                track("ShovelPivot", "Rotation", [(0, (-40, 0, 0)), (0.3, (75, 0, 0)), (0.6, (-40, 0, 0))]),
                track("Body", "Rotation", [(0, (-6, 0, 0)), (0.3, (14, 0, 0)), (0.6, (-6, 0, 0))]),
            ], events=[{"time": 0.3, "method": "SingleDig", "component": "CallDig"}]),
        ],
        "states": [
            {"name": "Idle", "clip": "IdleClip", "loop": True},
            {"name": "Walk", "clip": "WalkClip", "loop": True},
            {"name": "Dig", "clip": "DigClip", "loop": True},
        ],
        "transitions": [
            {"from": "any", "to": "Dig", "conditions": [{"parameter": "Dig", "mode": "True"}]},
            {"from": "Dig", "to": "Idle", "conditions": [{"parameter": "Ground", "mode": "True"}]},
            {"from": "Idle", "to": "Walk", "conditions": [{"parameter": "Speed", "mode": "Greater", "threshold": 0.05}]},
            {"from": "Walk", "to": "Idle", "conditions": [{"parameter": "Speed", "mode": "Less", "threshold": 0.05}]},
        ],
        "defaultState": "Idle",
    }
    model = obj("Model", (0, 0, 0), [animator, {"type": "CallDig", "_dig": "Digger"}], children=[
        obj("Body", (0, 0, 0), [
            {"type": "MeshRenderer", "mesh": "digger", "material": "lit", "color": [1, 1, 1, 1],
             "shadow": True}], children=[
            obj("Stack", (0, 0, 0), children=stones),
        ]),
        obj("ShovelPivot", (0.38, 0.75, 0.2), children=shovels),
    ])
    popup_anim = {
        "type": "Animator",
        "clips": [anim_clip("PopClip", 0.8, [
            track("", "Scale", [(0, (1.3, 1.3, 1.3)), (0.15, (1, 1, 1)), (0.8, (1, 1, 1))]),
            track("", "Position", [(0, (0, 2.4, 0)), (0.8, (0, 2.9, 0))])])],
        "states": [{"name": "Pop", "clip": "PopClip", "loop": False}],
        "defaultState": "Pop",
    }
    dig = {
        "type": "Dig",
        "_modelTransform": "Digger/Model", "_agent": "Digger", "_animator": "Digger/Model",
        "_defaultCamera": "CameraRig/DefaultCamera", "_digCamera": "CameraRig/DigCamera",
        "_digDelay": DIG_DELAY, "_digRange": DIG_RANGE, "_digPoint": "Digger/DigPoint",
        "_normalSpeed": NORMAL_SPEED, "_digSpeed": DIG_SPEED,
        "_stonesList": [f"Digger/Model/Body/Stack/Stone{k}" for k in range(STACK_SLOTS)],
        "_coinPrefab": "CoinPickup", "_coinCount": COIN_COUNT,
        "_coinVerticalForce": 220.0, "_coinHorizontalForce": 90.0,
        "_buyCoinSpawnDelay": 0.05, "_buyCoinSpawnCount": 1.0,
        "_buyCoinsList": [f"CoinPool/BuyCoin{k}" for k in range(BUY_COINS)],
    }
    return obj("Digger", start, [
        dig,
        {"type": "NavAgent", "speed": 0.0, "radius": 0.35},
        {"type": "RigidBody", "mass": 1.0, "isKinematic": True, "useGravity": False},
        {"type": "CapsuleCollider", "radius": 0.35, "height": 1.6, "center": [0, 0.8, 0]},
    ], children=[
        model,
        obj("DigPoint", (0, 0, 0.95)),
        obj("CollectedPopup", (0, 2.4, 0), [{"type": "WorldText", "text": "", "size": 0.55,
                                              "color": [1, 1, 1, 1]}, popup_anim]),
    ], layer=2)


def templates():
    stone = obj("StonePickup", (0, 0, 0), [
        {"type": "Collectable", "_isCoin": False, "_suckDelay": 0.6, "_suckSpeed": 14.0, "_value": 1},
        {"type": "RigidBody", "mass": 1.0, "useGravity": True, "drag": 0.5},
        {"type": "SphereCollider", "radius": 0.16},
        {"type": "MeshRenderer", "mesh": "stone", "material": "lit", "color": [0.62, 0.62, 0.66, 1]},
    ], tag="Collectable", scale=[0.32, 0.26, 0.32])
    coin = obj("CoinPickup", (0, 0, 0), [
        {"type": "Collectable", "_isCoin": True, "_suckDelay": 0.8, "_suckSpeed": 16.0, "_value": 1,
         "_animator": "CoinPickup"},
        {"type": "RigidBody", "mass": 1.0, "useGravity": True, "drag": 0.5},
        {"type": "SphereCollider", "radius": 0.2},
        {"type": "MeshRenderer", "mesh": "coin", "material": "coin", "color": [1, 0.8, 0.2, 1]},
        {"type": "Animator",
         "clips": [anim_clip("Coin360Clip", 1.0, [track("", "Rotation", [(0, (0, 0, 0)), (0.5, (0, 180, 0)),
                                                                           (1.0, (0, 360, 0))])])],
         "states": [{"name": "Coin360", "clip": "Coin360Clip", "loop": True}],
         "defaultState": "Coin360"},
    ], tag="Collectable", scale=[0.5, 0.5, 0.5])
    effect = obj("DigEffect", (0, 0, 0), [
        {"type": "ParticleBurst", "count": 14, "duration": 0.7, "speed": 3.0, "size": 0.16, "gravity": 9.0,
         "color": DIRT}])
    return [piece_template(), stone, coin, effect]


def coin_pool():
    return obj("CoinPool", (0, 0, 0), children=[
        obj(f"BuyCoin{k}", (0, -20, 0), [
            {"type": "BuyCoin", "_speed": BUY_COIN_SPEED},
            {"type": "MeshRenderer", "mesh": "coin", "material": "coin", "color": [1, 0.8, 0.2, 1], "spin": 540.0},
        ], scale=[0.45, 0.45, 0.45], active=False) for k in range(BUY_COINS)])


def camera_rig():
    return obj("CameraRig", (0, 0, 0), [{"type": "CameraRig", "target": "Digger"}], children=[
        obj("DefaultCamera", (0, 15.0, -11.0), [{"type": "Camera", "fieldOfView": 50.0, "main": True}],
            rotation=[52, 0, 0]),
        obj("DigCamera", (0, 11.0, -8.0), [{"type": "Camera", "fieldOfView": 50.0, "main": True}],
            rotation=[48, 0, 0], active=False),
        obj("GrassEffectCamera", (0, 12, 0), [
            {"type": "Camera", "orthographic": True, "orthographicSize": 12.0, "main": False,
             "targetTexture": "grass_effect"},
            {"type": "SetInteractiveShaderEffects", "rt": "grass_effect", "target": "Digger"}],
            rotation=[90, 0, 0]),
    ])


def ui():
    hud = obj("HUD", (0, 0, 0), children=[
        obj("MoneyIcon", (0, 0, 0), [{"type": "ScreenImage", "sprite": "coin_icon", "anchor": [0, 1],
                                       "position": [50, -50], "size": [56, 56], "sortOrder": 1}]),
        obj("MoneyText", (0, 0, 0), [{"type": "ScreenText", "text": "0", "anchor": [0, 1], "position": [92, -50],
                                       "fontSize": 48, "alignment": "Left", "sortOrder": 2}]),
        obj("StonesIcon", (0, 0, 0), [{"type": "ScreenImage", "sprite": "stone_icon", "anchor": [0, 1],
                                        "position": [50, -115], "size": [52, 52], "sortOrder": 1}]),
        obj("StonesText", (0, 0, 0), [{"type": "ScreenText", "text": "0", "anchor": [0, 1], "position": [92, -115],
                                        "fontSize": 42, "alignment": "Left", "sortOrder": 2}]),
        obj("FpsText", (0, 0, 0), [{"type": "ScreenText", "text": "", "anchor": [1, 1], "position": [-62, -138],
                                     "fontSize": 24, "alignment": "Right", "color": [1, 1, 1, 0.8]}]),
    ])
    joystick = [
        obj("JoystickBase", (0, 0, 0), [{"type": "ScreenImage", "sprite": "ring", "size": [220, 220],
                                          "pixelPlaced": True, "screenPixel": [4000, 4000, 0],
                                          "color": [1, 1, 1, 0.55], "sortOrder": 5}]),
        obj("JoystickKnob", (0, 0, 0), [{"type": "ScreenImage", "sprite": "knob", "size": [96, 96],
                                          "pixelPlaced": True, "screenPixel": [4000, 4000, 0],
                                          "color": [1, 1, 1, 0.9], "sortOrder": 6}]),
    ]
    shop = obj("ShopPanel", (0, 0, 0), children=[
        obj("Panel", (0, 0, 0), [{"type": "ScreenImage", "sprite": "panel", "anchor": [0.5, 0], "position": [0, 190],
                                   "size": [460, 330], "color": [0.16, 0.2, 0.3, 0.92], "sortOrder": 10}]),
        obj("ShovelBack", (0, 0, 0), [{"type": "ScreenImage", "sprite": "shovel_back_0", "anchor": [0.5, 0],
                                        "position": [-120, 215], "size": [170, 170], "sortOrder": 11}]),
        obj("ShovelImage", (0, 0, 0), [{"type": "ScreenImage", "sprite": "shovel_0", "anchor": [0.5, 0],
                                         "position": [-120, 215], "size": [150, 150], "sortOrder": 12}]),
        obj("Title", (0, 0, 0), [{"type": "ScreenText", "text": "SHOVEL", "anchor": [0.5, 0], "position": [70, 320],
                                   "fontSize": 34, "sortOrder": 12, "color": [1, 0.85, 0.35, 1]}]),
        obj("LevelText", (0, 0, 0), [{"type": "ScreenText", "text": "LEVEL 1", "anchor": [0.5, 0],
                                       "position": [70, 265], "fontSize": 40, "sortOrder": 12}]),
        obj("CostIcon", (0, 0, 0), [{"type": "ScreenImage", "sprite": "coin_icon", "anchor": [0.5, 0],
                                      "position": [20, 205], "size": [40, 40], "sortOrder": 12}]),
        obj("CostText", (0, 0, 0), [{"type": "ScreenText", "text": "0", "anchor": [0.5, 0], "position": [90, 205],
                                      "fontSize": 38, "sortOrder": 12}]),
        obj("UpgradeButton", (0, 0, 0), [
            {"type": "ScreenImage", "sprite": "button", "anchor": [0.5, 0], "position": [0, 90], "size": [300, 80],
             "color": [0.3, 0.8, 0.35, 1], "sortOrder": 12},
            {"type": "Button", "anchor": [0.5, 0], "position": [0, 90], "size": [300, 80],
             "target": "Managers#UpgradeManager", "method": "UpgradeShovel"}], children=[
            obj("Label", (0, 0, 0), [{"type": "ScreenText", "text": "UPGRADE", "anchor": [0.5, 0],
                                       "position": [0, 90], "fontSize": 38, "sortOrder": 13}])]),
    ], active=False)
    countdown = obj("Countdown", (0, 0, 0), [{"type": "ScreenText", "text": "GET READY", "anchor": [0.5, 0.6],
                                              "fontSize": 72}], active=False)
    return obj("UI", (0, 0, 0), children=[hud] + joystick + [shop, countdown])


def managers():
    bands = range(4)
    return obj("Managers", (0, 0, 0), [
        {"type": "CurrencyManager", "_moneyText": "UI/HUD/MoneyText", "_stonesText": "UI/HUD/StonesText",
         "_stoneCost": STONE_COST, "_collectedText": "Digger/CollectedPopup",
         "_collectedTextAnimator": "Digger/CollectedPopup"},
        {"type": "UpgradeManager", "_basicUpgradeCost": BASIC_UPGRADE_COST, "_basicShovelPower": BASIC_SHOVEL_POWER,
         "_shovelShopUIObject": "UI/ShopPanel", "_levelText": "UI/ShopPanel/LevelText",
         "_costText": "UI/ShopPanel/CostText",
         "_shovelList": [f"Digger/Model/ShovelPivot/Shovel{b}" for b in bands],
         "_shovelSpritesList": [f"shovel_{b}" for b in bands],
         "_shovelBackSpritesList": [f"shovel_back_{b}" for b in bands],
         "_shovelImage": "UI/ShopPanel/ShovelImage", "_shovelBackImage": "UI/ShopPanel/ShovelBack"},
        {"type": "PlayerController", "_playerDig": "Digger", "_startTouchTransform": "UI/JoystickBase",
         "_currentTouchTransform": "UI/JoystickKnob", "_joystickBorder": 100.0, "_fpsText": "UI/HUD/FpsText",
         "_farIslandsInvisible": True},
        {"type": "GameStateManager", "_countdownDelay": 3.0, "_activationDataStatePairList": [
            {"GameStateForDataPack": "InGame", "ActivationData": {"ObjectsForActivationList": ["UI/HUD"]}},
            {"GameStateForDataPack": "Countdown", "ActivationData": {"ObjectsForActivationList": ["UI/Countdown"]}},
        ]},
        {"type": "ShaderInteractor", "objects": ["Digger"]},
    ])


def world():
    islands = [island(ix, iz) for iz in range(GRID) for ix in range(GRID)]
    sea = obj("Sea", (0, -1.6, 0), [{"type": "MeshRenderer", "mesh": "plane", "material": "water", "color": WATER}],
              scale=[SIZE * (GRID + 6), 1, SIZE * (GRID + 6)])
    return {
        "objects": [managers(), obj("World", (0, 0, 0), children=[sea] + islands), digger(), camera_rig(),
                    coin_pool(), ui()],
        "templates": templates(),
    }


def fix_paths(scene):
    """Island paths are written relative to the island; put the World/ prefix in front."""
    text = json.dumps(scene, separators=(",", ":"))
    # One pass over the text: a replace per island would be quadratic on a large grid.
    return re.sub(r'"(Island_[0-9]+_[0-9]+)/', r'"World/\1/', text)


def parse_options(argv):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    p = argparse.ArgumentParser(description="Writes the default world, or a world made from its rules.")
    p.add_argument("--grid", type=int, default=GRID, help=f"islands per side, 1 to 64 (default {GRID})")
    p.add_argument("--price-rule", choices=["exp", "linear"], default=PRICE_RULE,
                   help="how island prices grow with the grid distance d from the start island: "
                        "exp = first x growth^(d-1), linear = first + step x (d-1) (default exp)")
    p.add_argument("--first-cost", type=int, default=FIRST_ISLAND_COST,
                   help=f"price of the start island's neighbours (default {FIRST_ISLAND_COST})")
    p.add_argument("--cost-growth", type=float, default=COST_GROWTH,
                   help=f"factor per step of distance, exp rule (default {COST_GROWTH})")
    p.add_argument("--cost-step", type=int, default=COST_STEP,
                   help=f"added per step of distance, linear rule (default {COST_STEP})")
    p.add_argument("--max-cost", type=int, default=MAX_COST,
                   help=f"no island costs more than this, at most 2147483647 (default {MAX_COST})")
    p.add_argument("--out", default=os.path.join(root, "content", "embedded", "default_world.json"),
                   help="where to write the scene (default: the embedded default world)")
    a = p.parse_args(argv)
    if not 1 <= a.grid <= 64:
        p.error("--grid must be between 1 and 64")
    if not 1 <= a.max_cost <= 2**31 - 1:
        p.error("--max-cost must be between 1 and 2147483647")
    if not 1 <= a.first_cost <= a.max_cost:
        p.error("--first-cost must be between 1 and --max-cost")
    if a.cost_step < 0 or not (a.cost_growth >= 1.0 and math.isfinite(a.cost_growth)):
        p.error("--cost-step must be 0 or more and --cost-growth a finite number of at least 1")
    return a


def apply_options(a):
    global GRID, START, PRICE_RULE, FIRST_ISLAND_COST, COST_GROWTH, COST_STEP, MAX_COST
    GRID = a.grid
    START = (GRID // 2, GRID // 2)
    PRICE_RULE, FIRST_ISLAND_COST, COST_GROWTH = a.price_rule, a.first_cost, a.cost_growth
    COST_STEP, MAX_COST = a.cost_step, a.max_cost


if __name__ == "__main__":
    options = parse_options(sys.argv[1:])
    apply_options(options)
    with open(options.out, "w") as f:
        f.write(fix_paths(world()))
        f.write("\n")
    print(f"wrote {options.out}")
