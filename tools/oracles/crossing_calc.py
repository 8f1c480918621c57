#!/usr/bin/python3
"""An independent calculation of crossings: the wire mechanics and the crossing calculation of
the line-engineering core, written again from their description and the project's decisions
(the insulator-string sag with each state's own load term, the initial state chosen by the
method of critical states, the wire length from the governing initial state), with its own
root finder: Newton's method on the cubic s^3 - A s^2 - B = 0 to full double precision, where
the core bisects to 5e-5.

As a module: calculate(project, answers) -> results (see below).
As a program: crossing_calc.py PROJECT.json prints the results as JSON; crossing_calc.py --self-test
checks the oracle against the examples of the wire mechanics' description.

PROJECT.json:
  {"climate": {"ice", "wind_max", "wind_ice", "t_min", "t_max", "t_ice", "t_ice_wind", "t_average"},
   "coefficients": {"wind": [3], "ice": [4], "height1", "height2", "terrain"},
   "wires": {MARK: {"diameter", "area", "weight", "modulus", "expansion"}},
   "crossings": [{"name", "wire", "max_stress", "mean_stress", "max_tension", "mean_tension",
                  "use_tensions", "mode", "kind", "insulator_weight", "insulator_length", "span_number",
                  "ground_left", "ground_right", "attach_left", "attach_right", "span", "equivalent_span",
                  "material", "structures": [{"name", "elevation", "required", "ambient", "distance",
                                              "required_breakdown"}]}],
   "answers": ["Yes" | "No", ...]}     # the answers to the structures' messages, in order
Units: daN, daN/mm2, mm, mm2, kg/m, m, m/s, degrees C.
"""
import json
import math
import sys

NEAR_ZERO = 1e-4

WIND_HEIGHTS = [15, 20, 40, 60, 80, 100, 150, 200, 250, 300, 350]
WIND_TABLE = {
    1: [1.00, 1.25, 1.50, 1.70, 1.85, 2.00, 2.25, 2.45, 2.65, 2.75, 2.75],
    2: [0.65, 0.85, 1.10, 1.30, 1.45, 1.60, 1.90, 2.10, 2.30, 2.50, 2.75],
    3: [0.40, 0.55, 0.80, 1.00, 1.15, 1.25, 1.55, 1.80, 2.00, 2.20, 2.35],
}
COMPLIANCE = {0: 0.0004, 1: 1e-06, 2: 0.001, 3: 0.00225}


class CalcFault(Exception):
    """A floating-point fault that the result codes do not screen."""


def solve_state(a, b):
    """The positive root s of s - b / s^2 = a (b >= 0): Newton on f(s) = s^3 - a s^2 - b from a
    start above the root, where f is increasing and convex, so the iterates fall monotonically."""
    if b < 0:
        raise CalcFault('negative load term')
    if b == 0:
        return max(a, 0.0)
    s = max(a, 0.0) + b ** (1.0 / 3.0) + 1.0
    for _ in range(200):
        f = s * s * s - a * s * s - b
        d = 3 * s * s - 2 * a * s
        step = f / d
        s_next = s - step
        if s_next >= s or abs(step) <= 1e-15 * s:
            return s_next if s_next < s else s
        s = s_next
    return s


def interpolate(h, xs, ys):
    if h < xs[0]:
        return ys[0]
    for i in range(len(xs) - 1):
        if xs[i] <= h < xs[i + 1]:
            return ys[i] + (h - xs[i]) * (ys[i + 1] - ys[i]) / (xs[i + 1] - xs[i])
    return ys[-1]


def wind_height_coefficient(coef):
    table = WIND_TABLE.get(coef['terrain'])
    return 1.0 if table is None else interpolate(coef['height1'], WIND_HEIGHTS, table)


def ice_height_coefficient(coef):
    h = coef['height1']
    if h <= 25:
        return 1.0
    if h < 30:
        return 1 + (h - 25) * 0.08
    if h < 50:
        return 1.4 + (h - 30) * 0.01
    if h < 70:
        return 1.6 + (h - 50) * 0.01
    if h < 100:
        return 1.8 + (h - 70) * 0.007
    return 2.0


def ice_diameter_coefficient(coef, d):
    if coef['height1'] < 25 or d < 10:
        return 1.0
    if d < 20:
        return 1 - (d - 10) * 0.01
    if d < 30:
        return 0.9 - (d - 20) * 0.01
    if d < 50:
        return 0.8 - (d - 30) * 0.005
    if d < 70:
        return 0.7 - (d - 50) * 0.005
    return 0.6


def wind_speed_coefficient(v):
    if v <= 20.8:
        return 1.0
    if v <= 25.3:
        return (7.62 - 0.15 * v) / 4.5
    if v <= 29.6:
        return (6.19 - 0.1 * v) / 4.3
    if v <= 34.8:
        return (5.31 - 0.05 * v) / 5.2
    return 0.7


def wire_length(span, weight, tension):
    return span + div(weight ** 2 * span ** 3, 24 * tension ** 2)


def product(values):
    out = 1.0
    for v in values:
        out *= v
    return out


def div(a, b):
    if b == 0:
        raise CalcFault('division by zero')
    return a / b


def specific_loads(coef, p1, b, d, area, aw, cx, vmax, vice):
    kw = wind_height_coefficient(coef)
    ice_f, wind_f = product(coef['ice']), product(coef['wind'])
    p2 = 0.9 * math.pi * b * (d + b) / 1000 * ice_f
    p3 = p1 + p2
    p4 = aw * cx * vmax ** 2 * d * 0.001 / 16 * kw * wind_f
    p5 = wind_speed_coefficient(vice) * 1.2 * vice ** 2 * (d + 2 * b) * 0.001 / 16 * kw * wind_f
    p6, p7 = math.hypot(p1, p4), math.hypot(p3, p5)
    g = {i: div(p, area) for i, p in enumerate([p1, p2, p3, p4, p5, p6, p7], start=1)}
    return max(g[6], g[7]), p3, g


def max_combined_load(coef, b, p3, p1, vice, vmax, area, d, aw):
    kw = wind_height_coefficient(coef)
    w1 = aw * 6.875 * vmax ** 2 * d / 100000 * kw
    w2 = 6.875 * vice ** 2 * (2 * b + d) / 100000
    return max(div(math.hypot(p1, w1), area), div(math.hypot(p3, w2), area))


class InsulatorSpan:
    """A span with insulator strings at its ends (length lam, weight g_ins), in the state-change
    equation sigma - X(gamma) / (24 beta sigma^2) = sigma0 - X0 / (24 beta sigma0^2) - alpha (t - t0) / beta."""

    def __init__(self, span, lam, g_ins, area, beta, alpha, dh, sigma0, gamma1, gmax, t_min, t_ice_wind):
        self.L, self.lam, self.G, self.A, self.beta, self.alpha = span, lam, g_ins, area, beta, alpha
        self.c = math.cos(math.atan(div(dh, span)))
        self.Lp = span - 2 * lam
        self.sigma0 = sigma0
        x1, xmax = self.x(gamma1), self.x(gmax)
        # The method of critical states: from the minimum-temperature state, the stress at the
        # ice-with-wind temperature under the largest load; above sigma0 that state governs.
        s = solve_state(self.start(t_min, x1, t_ice_wind), div(xmax, 24 * beta))
        self.t0, self.x0 = (t_ice_wind, xmax) if s > sigma0 else (t_min, x1)

    def x(self, gamma):
        lam, c, lp, g, a = self.lam, self.c, self.Lp, self.G, self.A
        return (lp * (lp + 6 * lam * c) * gamma ** 2 + 12 * lam * gamma * div(g, a) * c ** 2
                + div(8 * lam * g ** 2 * c ** 3, lp * a ** 2))

    def start(self, t0, x0, t):
        return self.sigma0 - div(x0, 24 * self.beta * self.sigma0 ** 2) - div(self.alpha * (t - t0), self.beta)

    def stress(self, gamma, t):
        return solve_state(self.start(self.t0, self.x0, t), div(self.x(gamma), 24 * self.beta))

    def sag(self, gamma, t, u):
        sigma = self.stress(gamma, t)
        e = u - self.lam * self.c
        lp, c = self.Lp, self.c
        f = gamma * (e * (lp - e) + self.lam * lp * c) / (2 * sigma * c ** 2) + self.lam * self.G / (2 * sigma * self.A)
        return sigma, f


def span_number_factor(n):
    return {2: 0.6, 3: 0.5, 4: 0.46}.get(n, 1.0 if n <= 1 else 0.43)


def calculate_structure(project, crossing, tower, first):
    """Result of one structure: a dict with 'code' and, when calculated, the structure's results
    (and, for the first structure, the crossing's under 'crossing')."""
    kl, coef = project['climate'], project['coefficients']
    wire = project['wires'][crossing['wire']]
    d, area, p1, em, alpha = wire['diameter'], wire['area'], wire['weight'], wire['modulus'], wire['expansion']
    if area * em == 0:
        return {'code': 1}
    beta = 1 / em
    L, leq = crossing['span'], crossing['equivalent_span']
    if crossing['use_tensions']:
        smax, smean = crossing['max_tension'] / area, crossing['mean_tension'] / area
    else:
        smax, smean = crossing['max_stress'], crossing['mean_stress']
    b = kl['ice'] * ice_height_coefficient(coef) * ice_diameter_coefficient(coef, d)
    g1 = p1 / area
    cx = 1.1 if (0.5 * kl['wind_max'] >= kl['wind_ice'] and kl['wind_ice'] > 15 and b >= 15 and d >= 20) else 1.2
    aw = wind_speed_coefficient(kl['wind_max'])
    gmax, p3, g = specific_loads(coef, p1, b, d, area, aw, cx, kl['wind_max'], kl['wind_ice'])
    g3 = g[3]

    h_left = crossing['ground_left'] + crossing['attach_left']
    h_right = crossing['ground_right'] + crossing['attach_right']
    if h_right < h_left:
        dh, htop, u = h_left - h_right, h_left, tower['distance']
    else:
        dh, htop, u = h_right - h_left, h_right, L - tower['distance']
    out = {'abscissa': u}

    ambient = tower['ambient']
    temps = [ambient, kl['t_ice_wind'], kl['t_max'], kl['t_average']]
    loads = [g3 if ambient == kl['t_ice_wind'] else g1, g3, g1, g1]
    l2 = 0.0
    chord = div(dh * u, L)
    if crossing['mode'] == 2:
        span = InsulatorSpan(L, crossing['insulator_length'], crossing['insulator_weight'], area, beta, alpha, dh,
                             smax, g1, max_combined_load(coef, b, p3, p1, kl['wind_ice'], kl['wind_max'], area, d, aw),
                             kl['t_min'], kl['t_ice_wind'])
        sigma, sag = [], []
        for gk, tk in zip(loads, temps):
            s, f = span.sag(gk, tk, u)
            sigma.append(s)
            sag.append(chord + f)
        sigma20 = span.stress(g1, 20)
    else:
        if smax < NEAR_ZERO:
            out['code'] = 2
            return out
        if abs(smax - smean) < NEAR_ZERO:
            out['code'] = 3
            return out
        l1 = l3 = 0.0
        l1_imag = l3_imag = False
        r = div(6 * (beta * (smean - smax) + alpha * (kl['t_average'] - kl['t_min'])), 1 - (smean / smax) ** 2)
        if r < 0:
            l1_imag = True
        else:
            l1 = div(2 * smean * math.sqrt(r), g1)
        r = 6 * alpha * (kl['t_ice_wind'] - kl['t_min'])
        if r <= 0:
            out['code'] = 4
            return out
        r = div(r, (gmax / g1) ** 2 - 1)
        if r < 0:
            raise CalcFault('square root of a negative number')
        l2 = div(2 * smax * math.sqrt(r), g1)
        r = 6 * (beta * (smax - smean) + alpha * (kl['t_ice_wind'] - kl['t_average']))
        if smean < NEAR_ZERO:
            out['code'] = 5
            return out
        r = div(r, (gmax / g1) ** 2 - (smax / smean) ** 2)
        if r < 0:
            l3_imag = True
        else:
            l3 = div(2 * smax * math.sqrt(r), g1)
        asc = l1 < l2 < l3
        desc = l1 > l2 > l3
        if l1 < leq < l2 or l2 < leq < l3:
            if not (asc or (l1 < l2 and l3_imag) or (l2 < l3 and l1_imag)):
                out['code'] = 6
                return out
            s0, t0, gam0 = smean, kl['t_average'], g1
        elif leq < l2:
            if not (asc or desc or (l1 > l2 and l3_imag) or (l1 < l2 and l3_imag)):
                out['code'] = 6
                return out
            s0, t0, gam0 = smax, kl['t_min'], g1
        elif leq > l2:
            if not (asc or desc or (l1 > l2 and l3_imag) or (l2 < l3 and l1_imag)):
                out['code'] = 6
                return out
            s0, t0, gam0 = smax, kl['t_ice_wind'], gmax
        else:
            out['code'] = 7
            return out
        x0 = gam0 ** 2 * leq ** 2 * em
        sigma, sag = [], []
        for gk, tk in zip(loads, temps):
            s = solve_state(s0 - x0 / (24 * s0 ** 2) - alpha * em * (tk - t0), gk ** 2 * leq ** 2 * em / 24)
            sigma.append(s)
            sag.append(chord + div(gk * u * (L - u), 2 * s))
        # The wire at +20 degrees under its weight, from the governing initial state.
        sigma20 = solve_state(s0 - x0 / (24 * s0 ** 2) - alpha * em * (20 - t0), g1 ** 2 * leq ** 2 * em / 24)

    s = 1 if ambient == kl['t_ice_wind'] else 2 if ambient == kl['t_max'] else 0
    out['governing_stress'] = sigma[s]
    sag_s = sag[s]
    big, tbig = (sag[2], kl['t_max']) if sag[1] < sag[2] else (sag[1], kl['t_ice_wind'])

    if first:
        tension = sigma20 * area
        cr = {'wire_length': wire_length(L, p1, tension) + div(dh ** 2, L), 'stresses_set': False}
        gc = max_combined_load(coef, b, p3, p1, kl['wind_ice'], kl['wind_max'], area, d, aw)
        if leq >= l2:
            shift = div(sigma[s] * dh, loads[s] * L)
            a = L / 2 + shift if h_right < h_left else L / 2 - shift
            c = L - a
            k = div(gc, 2 * smax)
            cr.update(stresses_set=True, stress_left=gc * k * a * a + smax, stress_right=gc * k * c * c + smax)
        out['crossing'] = cr

    if crossing['kind'] == 0:
        if s != 0:
            sag_s, ref = big, tbig
        else:
            ref = ambient
        clearance = htop - sag_s - tower['elevation']
    else:
        ref = ambient
        clearance = tower['elevation'] + sag_s - htop
    out.update(sag=sag_s, reference_temp=ref, clearance=clearance, breakdown_sag=0.0, breakdown_clearance=0.0)
    out['code'] = 0
    if crossing['mode'] == 0 or tower['required_breakdown'] == 0:
        return out
    s3 = sigma[3]
    m = div(L ** 3 * g1 ** 2, 24 * s3 ** 2)
    compliance = area * COMPLIANCE[crossing['material']]
    a = div(crossing['insulator_length'] * span_number_factor(crossing['span_number']) + m, compliance)
    c = div(s3 ** 2 * m, compliance)
    reduced = solve_state(-a, c)
    if reduced < NEAR_ZERO:
        out.update(code=8, breakdown_sag=None, breakdown_clearance=None)
        return out
    out['reduced_stress'] = reduced
    out['breakdown_sag'] = chord + g1 * u * (L - u) / (2 * reduced)
    out['breakdown_clearance'] = htop - out['breakdown_sag'] - tower['elevation']
    return out


def has_message(crossing, tower, result):
    if result['code'] != 0:
        return True
    if tower['required'] > result['clearance']:
        return True
    return (crossing['mode'] != 0 and tower['required_breakdown'] != 0
            and tower['required_breakdown'] > result['breakdown_clearance'])


def calculate(project, answers=None):
    """Runs the reports' loop: every structure of every crossing in order; a structure with a
    message takes the next answer, and "No" stops its crossing (the structure gets no row).
    Returns [{'structures': [result or None (not reached)], 'crossing': first structure's
    crossing results or None, 'stopped_at': index of the structure answered "No", or None}].
    The structure answered "No" was calculated: its result is in the list."""
    answers = list(project.get('answers', []) if answers is None else answers)
    out = []
    for crossing in project['crossings']:
        entry = {'structures': [None] * len(crossing['structures']), 'crossing': None, 'stopped_at': None}
        for j, tower in enumerate(crossing['structures']):
            result = calculate_structure(project, crossing, tower, j == 0)
            entry['structures'][j] = result
            if j == 0 and 'crossing' in result:
                entry['crossing'] = result['crossing']
            if has_message(crossing, tower, result):
                answer = answers.pop(0) if answers else 'Yes'
                if answer != 'Yes':
                    entry['stopped_at'] = j
                    break
        out.append(entry)
    return out


def self_test():
    """The examples the description of the wire mechanics gives; returns the failures."""
    bad = []

    def expect(name, got, want, tol=1e-9):
        if abs(got - want) > tol:
            bad.append(f'{name}: {got} != {want}')

    for terrain, want in ((1, 1.0), (2, 0.65), (3, 0.4), (0, 1.0)):
        expect(f'wind height 15 terrain {terrain}', wind_height_coefficient({'terrain': terrain, 'height1': 15}), want)
    expect('wind height 30 A', wind_height_coefficient({'terrain': 1, 'height1': 30}), 1.375)
    expect('wind height 400 A', wind_height_coefficient({'terrain': 1, 'height1': 400}), 2.75)
    expect('wind height 400 C', wind_height_coefficient({'terrain': 3, 'height1': 400}), 2.35)
    for h, want in ((25, 1.0), (27, 1.16), (99, 2.003), (100, 2.0)):
        expect(f'ice height {h}', ice_height_coefficient({'height1': h}), want)
    expect('ice diameter 15 m', ice_diameter_coefficient({'height1': 15}, 40), 1.0)
    expect('ice diameter d 15', ice_diameter_coefficient({'height1': 30}, 15), 0.95)
    expect('ice diameter d 80', ice_diameter_coefficient({'height1': 30}, 80), 0.6)
    for v, want in ((20.8, 1.0), (25.3, 0.85), (40, 0.7)):
        expect(f'wind speed {v}', wind_speed_coefficient(v), want)
    expect('state equation A 10 B 0', solve_state(10, 0), 10)
    s = solve_state(-5, 8)
    expect('state equation A -5 B 8', s ** 3 + 5 * s ** 2 - 8, 0, 1e-12)
    expect('state equation A -5 B 8 value', s, 1.1413, 1e-4)
    for a, b in ((3, 1e6), (-200, 0.5), (12.5, 3.2e3)):
        s = solve_state(a, b)
        expect(f'state equation A {a} B {b}', s - b / s ** 2, a, 1e-12 * max(1, abs(a), b ** (1 / 3)))
    # The description's example gives 100.0041666...; its own formula L + p^2 L^3 / (24 T^2) gives
    # 100 + 1e6 / 24e6 = 100.041666...: the example lost a digit, the formula holds.
    expect('wire length', wire_length(100, 1, 1000), 100 + 1 / 24, 1e-12)
    return bad


def main(argv):
    if len(argv) == 2 and argv[1] == '--self-test':
        bad = self_test()
        for b in bad:
            print('FAIL', b)
        return 1 if bad else 0
    with open(argv[1], encoding='utf-8') as f:
        project = json.load(f)
    json.dump(calculate(project), sys.stdout, indent=1)
    print()
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
