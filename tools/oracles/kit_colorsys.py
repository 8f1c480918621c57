#!/usr/bin/python3
"""HSL conversions by Python's colorsys, for the kit's colour arithmetic.

  kit_colorsys.py rgb STEP   -> "r g b H S L" per line: colorsys.rgb_to_hls scaled by 240
                                (unrounded, repr), for r, g, b in 0..255 by STEP (255 included)
  kit_colorsys.py hls STEP   -> "h s l R G B" per line: colorsys.hls_to_rgb(h/239, l/240, s/240)
                                times 255 with each channel clamped at 1 (unrounded), for h in
                                0..240 and s, l in 0..240 by STEP, and l = 255
"""
import colorsys
import sys


def axis(step, top):
    values = list(range(0, top + 1, step))
    if values[-1] != top:
        values.append(top)
    return values


def main():
    mode, step = sys.argv[1], int(sys.argv[2])
    out = []
    if mode == "rgb":
        for r in axis(step, 255):
            for g in axis(step, 255):
                for b in axis(step, 255):
                    h, l, s = colorsys.rgb_to_hls(r / 255, g / 255, b / 255)
                    out.append("%d %d %d %r %r %r" % (r, g, b, h * 240, s * 240, l * 240))
    else:
        for h in axis(step, 240):
            for s in axis(step, 240):
                for l in axis(step, 240) + [255]:
                    rgb = colorsys.hls_to_rgb(h / 239, l / 240, s / 240)
                    out.append("%d %d %d %r %r %r" % ((h, s, l) + tuple(min(c, 1.0) * 255 for c in rgb)))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
