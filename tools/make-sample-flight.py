#!/usr/bin/env python3
"""Writes panel/sample-flight.csv: a short flight of a four-seat single with a
fuel-injected 180 hp engine, logged the way glass-cockpit avionics log it.

Engine start, taxi, run-up, take-off on runway 36, a climbing turn to the
north-east, cruise with a left turn through north, descent; one row a
second, CR LF line ends, cells padded with spaces, engine and GPS columns
empty for the first rows while those sensors come up, and one gap of ten
seconds without rows. The numbers come from a fixed seed, so the file is
the same every time.

    tools/make-sample-flight.py [OUT.csv]
"""

import math
import random
import sys

OUT = sys.argv[1] if len(sys.argv) > 1 else "panel/sample-flight.csv"

START_DAY = "2024-05-18"
START_SECOND = 9 * 3600 + 41 * 60 + 7  # 09:41:07 local
UTC_OFFSET = "-05:00"
FIELD_ELEVATION = 820.0  # ft
BARO_SETTING = 30.02  # inHg
FIELD_OAT = 16.0  # deg C
WIND_FROM, WIND_SPEED = 240.0, 8.0  # deg, kt
MAG_VAR = -2.0
TANK_START = (25.0, 24.6)  # gal of 28 usable
LAT0, LON0 = 41.51234, -90.34561

END = 600  # s
GAP = (480, 490)  # the last row before the gap, the first after it
ENGINE_SENSORS_UP = 4  # rows before the engine monitor reports
GPS_UP = 10  # rows before the GPS has a position

COLUMNS = [
    # name, unit, width, format
    ("Lcl Date", "yyy-mm-dd", 10, None),
    ("Lcl Time", "hh:mm:ss", 8, None),
    ("UTCOfst", "hh:mm", 7, None),
    ("AtvWpt", "ident", 6, None),
    ("Latitude", "degrees", 12, "%.7f"),
    ("Longitude", "degrees", 12, "%.7f"),
    ("AltB", "ft Baro", 7, "%.1f"),
    ("BaroA", "inch", 5, "%.2f"),
    ("AltMSL", "ft msl", 7, "%.1f"),
    ("OAT", "deg C", 5, "%.1f"),
    ("IAS", "kt", 6, "%.2f"),
    ("GndSpd", "kt", 6, "%.2f"),
    ("VSpd", "fpm", 7, "%.2f"),
    ("Pitch", "deg", 6, "%.2f"),
    ("Roll", "deg", 6, "%.2f"),
    ("LatAc", "G", 6, "%.2f"),
    ("NormAc", "G", 6, "%.2f"),
    ("HDG", "deg", 6, "%.1f"),
    ("TRK", "deg", 6, "%.1f"),
    ("volt1", "volts", 5, "%.1f"),
    ("volt2", "volts", 5, "%.1f"),
    ("amp1", "amps", 5, "%.1f"),
    ("FQtyL", "gals", 5, "%.1f"),
    ("FQtyR", "gals", 5, "%.1f"),
    ("E1 FFlow", "gph", 8, "%.2f"),
    ("E1 FPres", "psi", 8, "%.2f"),
    ("E1 OilT", "deg F", 7, "%.1f"),
    ("E1 OilP", "psi", 7, "%.1f"),
    ("E1 MAP", "Hg", 6, "%.2f"),
    ("E1 RPM", "rpm", 6, "%.1f"),
    ("E1 CHT1", "deg F", 7, "%.1f"),
    ("E1 CHT2", "deg F", 7, "%.1f"),
    ("E1 CHT3", "deg F", 7, "%.1f"),
    ("E1 CHT4", "deg F", 7, "%.1f"),
    ("E1 EGT1", "deg F", 7, "%.1f"),
    ("AltGPS", "ft wgs", 7, "%.1f"),
    ("COM1", "MHz", 7, "%.3f"),
    ("WndSpd", "kt", 6, "%.2f"),
    ("WndDr", "deg", 5, "%.1f"),
    ("MagVar", "deg", 6, "%.1f"),
    ("GPSfix", "enum", 6, None),
]
ENGINE = {"E1 FFlow", "E1 FPres", "E1 OilT", "E1 OilP", "E1 MAP", "E1 RPM", "E1 CHT1", "E1 CHT2", "E1 CHT3",
          "E1 CHT4", "E1 EGT1", "FQtyL", "FQtyR"}
GPS = {"Latitude", "Longitude", "AltMSL", "GndSpd", "TRK", "AltGPS", "WndSpd", "WndDr", "AtvWpt"}

rnd = random.Random(1804)


def noise(size):
    return (rnd.random() * 2.0 - 1.0) * size


def ramp(t, t0, t1, v0, v1):
    """v0 before t0, v1 after t1, a smooth step between."""
    if t <= t0:
        return v0
    if t >= t1:
        return v1
    x = (t - t0) / (t1 - t0)
    return v0 + (v1 - v0) * (3 * x * x - 2 * x * x * x)


def toward(value, target, seconds):
    """One second of a first-order lag with that time constant."""
    return value + (target - value) / seconds


# Phases: (until t, rpm, MAP or None for ambient, IAS kt, vertical speed fpm, pitch deg)
PHASES = [
    (40, 0, None, 0, 0, 0.0),  # battery on, avionics up, fuel pump primes
    (44, 150, None, 0, 0, 0.0),  # cranking
    (120, 1050, 13.5, 0, 0, 0.0),  # warm-up and taxi
    (150, 1800, 17.8, 0, 0, 0.0),  # run-up
    (172, 1000, 13.2, 0, 0, 0.0),  # taxi onto the runway
    (200, 2700, None, 70, 0, 2.0),  # take-off roll
    (232, 2700, None, 80, 800, 8.0),  # initial climb
    (420, 2500, None, 85, 720, 7.0),  # climb
    (540, 2400, 23.0, 112, 0, 1.8),  # cruise
    (END + 1, 2200, 19.0, 120, -520, -2.2),  # descent
]


def phase(t):
    for p in PHASES:
        if t < p[0]:
            return p
    return PHASES[-1]


def heading_at(t):
    """Magnetic heading: parked facing south, taxi west then north, runway 36,
    a climbing right turn to 060, a left turn through north to 300 in cruise."""
    legs = [(0, 180.0), (58, 180.0), (70, 270.0), (100, 270.0), (112, 330.0), (152, 330.0), (165, 360.0),
            (300, 360.0), (320, 420.0), (430, 420.0), (470, 300.0), (END + 1, 300.0)]
    for (t0, h0), (t1, h1) in zip(legs, legs[1:]):
        if t0 <= t < t1:
            return ramp(t, t0, t1, h0, h1)
    return legs[-1][1]


def bank_for(turn_rate, tas):
    """The bank of a coordinated turn, degrees; turn rate in degrees a second."""
    return math.degrees(math.atan(math.radians(turn_rate) * tas * 0.5144 / 9.81))


def fmt(column, value):
    name, unit, width, form = column
    text = "" if value is None else (value if form is None else form % value)
    return text.rjust(width)


def main():
    rows = []
    rpm = 0.0
    oil_t = 61.0
    oil_p = 0.0
    cht = [63.0, 64.0, 62.0, 63.5]
    egt = [60.0, 60.0, 60.0, 60.0]
    fuel = list(TANK_START)
    alt = FIELD_ELEVATION
    ias = 0.0
    lat, lon = LAT0, LON0
    amp = -4.0
    for t in range(END + 1):
        until, rpm_target, map_target, ias_target, vs_target, pitch = phase(t)
        ambient_map = 29.92 - (alt / 1000.0) * 1.02 + (BARO_SETTING - 29.92)
        running = t >= 44
        # Engine speed: cranking, catching, then following the throttle.
        if t < 40:
            rpm = 0.0
        elif t < 44:
            rpm = rpm_target + noise(25)
        else:
            rpm = toward(rpm, rpm_target, 2.5) + noise(6)
        if running and rpm_target >= 2700:
            rpm = min(rpm, 2700 + noise(4))
        manifold = ambient_map - 0.35 if map_target is None or map_target > ambient_map else map_target
        if not running:
            manifold = ambient_map + noise(0.02)
        manifold += noise(0.05)
        # Fuel flow and fuel pressure: the boost pump primes before the start.
        if running:
            flow = 0.0021 * rpm * (manifold / 29.0) ** 1.6 * 3.1 + noise(0.08)
            fuel_pressure = 23.0 + rpm / 600.0 + noise(0.3)
        else:
            flow = 0.0
            fuel_pressure = 22.0 + noise(0.3) if 30 <= t < 40 else 0.0
        for k in range(2):
            fuel[k] -= flow / 3600.0 / 2.0
        # Temperatures and oil pressure lag behind the power.
        power = rpm / 2700.0 * manifold / 29.0
        oil_t = toward(oil_t, 61.0 + 140.0 * min(1.0, 0.45 + power) if running else oil_t, 120.0)
        oil_p_target = (80.0 - (oil_t - 61.0) * 0.08) * min(1.0, rpm / 800.0) if running else 0.0
        oil_p = toward(oil_p, oil_p_target, 1.8) + (noise(0.4) if running else 0.0)
        for k in range(4):
            target = (62.0 + 390.0 * power - 0.2 * ias + 4.0 * k) if running else cht[k]
            cht[k] = toward(cht[k], target, 60.0) + noise(0.3)
            egt_target = (900.0 + 520.0 * power + 25.0 * k) if running else egt[k]
            egt[k] = toward(egt[k], egt_target, 8.0) + noise(2.0)
        # Electrical: the battery alone, the starter's draw, then the alternator charging.
        if not running:
            volts = (11.2 if 40 <= t < 44 else 12.4) + noise(0.1)
            amp = (-62.0 if 40 <= t < 44 else -4.2 - (2.0 if 30 <= t < 40 else 0.0)) + noise(0.3)
        else:
            volts = 14.1 + noise(0.1) if rpm > 900 else 12.9
            amp = toward(amp if amp > 0 else 22.0, 2.5, 40.0) + noise(0.3)
        # Flight path.
        ias = toward(ias, ias_target, 6.0 if ias_target > ias else 15.0)
        taxi_speed = 7.0 if (50 <= t < 120 or 152 <= t < 166) else 0.0
        vs = vs_target + (noise(60) if vs_target else noise(8)) if ias > 55 else 0.0
        alt += vs / 60.0
        tas = ias * (1.0 + 0.02 * alt / 1000.0)
        hdg = (heading_at(t) + noise(0.3)) % 360.0
        turn = (heading_at(t + 0.5) - heading_at(t - 0.5))
        roll = bank_for(turn, tas) + noise(0.6) if ias > 55 else noise(0.2)
        true_heading = math.radians(hdg + MAG_VAR)
        air = max(tas, taxi_speed)
        wind_to = math.radians(WIND_FROM + 180.0)
        airborne = ias > 55
        wind = WIND_SPEED if airborne else 2.0
        ve = air * math.sin(true_heading) + wind * math.sin(wind_to)
        vn = air * math.cos(true_heading) + wind * math.cos(wind_to)
        if air < 1.0:
            ve = vn = 0.0
        ground_speed = math.hypot(ve, vn)
        track = (math.degrees(math.atan2(ve, vn)) - MAG_VAR) % 360.0 if ground_speed > 1.0 else hdg
        lat += vn / 3600.0 / 60.0
        lon += ve / 3600.0 / 60.0 / math.cos(math.radians(lat))
        oat = FIELD_OAT - 2.0 * (alt - FIELD_ELEVATION) / 1000.0 + noise(0.1)
        ias_logged = ias if ias > 20.0 else 0.0
        if t <= GAP[0] or t >= GAP[1]:
            values = {
                "Lcl Date": START_DAY,
                "Lcl Time": "%02d:%02d:%02d" % divmod_hms(START_SECOND + t),
                "UTCOfst": UTC_OFFSET,
                "AtvWpt": "VLKB" if t >= 172 else "",
                "Latitude": lat,
                "Longitude": lon,
                "AltB": alt + noise(3),
                "BaroA": BARO_SETTING,
                "AltMSL": alt + 58.0 + noise(6),
                "OAT": oat,
                "IAS": ias_logged + (noise(0.4) if ias_logged else 0.0),
                "GndSpd": ground_speed,
                "VSpd": vs,
                "Pitch": pitch * min(1.0, ias / 60.0) + noise(0.3),
                "Roll": roll,
                "LatAc": noise(0.02),
                "NormAc": 1.0 / math.cos(math.radians(roll)) + noise(0.02) if airborne else 1.0 + noise(0.01),
                "HDG": hdg,
                "TRK": track,
                "volt1": volts,
                "volt2": volts - 0.1,
                "amp1": amp,
                "FQtyL": round(fuel[0] + noise(0.15), 1),
                "FQtyR": round(fuel[1] + noise(0.15), 1),
                "E1 FFlow": max(0.0, flow),
                "E1 FPres": max(0.0, fuel_pressure),
                "E1 OilT": oil_t,
                "E1 OilP": max(0.0, oil_p),
                "E1 MAP": manifold,
                "E1 RPM": max(0.0, rpm),
                "E1 CHT1": cht[0],
                "E1 CHT2": cht[1],
                "E1 CHT3": cht[2],
                "E1 CHT4": cht[3],
                "E1 EGT1": egt[0],
                "AltGPS": alt + 41.0 + noise(8),
                "COM1": 121.9 if t < 165 else 118.3,
                "WndSpd": WIND_SPEED + noise(0.5) if airborne else None,
                "WndDr": WIND_FROM + noise(3) if airborne else None,
                "MagVar": MAG_VAR,
                "GPSfix": "3D" if t >= GPS_UP else "NoSoln",
            }
            if len(rows) < ENGINE_SENSORS_UP:
                for name in ENGINE:
                    values[name] = None
            if len(rows) < GPS_UP:
                for name in GPS:
                    values[name] = None
            rows.append(", ".join(fmt(c, values[c[0]]) for c in COLUMNS))
    info = ('#airframe_info, log_version="1.00", airframe_name="Velko 180", unit_software_part_number="VK-0100-01",'
            ' unit_software_version="2.10", system_software_part_number="VK-0200-07", system_id="V180-0418",'
            ' mode=NORMAL,')
    units = "#" + ", ".join(c[1].rjust(c[2]) for c in COLUMNS).lstrip()
    header = ", ".join(c[0].rjust(c[2]) for c in COLUMNS)
    with open(OUT, "w", newline="") as out:
        for line in [info, units, header] + rows:
            out.write(line + "\r\n")


def divmod_hms(seconds):
    h, rest = divmod(seconds, 3600)
    m, s = divmod(rest, 60)
    return h, m, s


if __name__ == "__main__":
    main()
