#!/usr/bin/env python3
"""Checks the generated art folder.

Every image the game loads must be there at the size it is drawn at; the parts the game relies
on being see-through (its alpha test cuts below 40) must be; each song cover must carry its
catalogue title.

Usage: check_art.py ASSETS_DIR SOURCE_DIR
"""
import os
import re
import struct
import sys
import unittest
import xml.etree.ElementTree as ET
import zlib

ASSETS = ''
SOURCE = ''
ALPHA_CUT = 40

SIZES = {
    'textures/slot0.png': (32, 1024),
    'textures/slot3.png': (256, 204),
    'textures/slot15.png': (256, 204),
    'textures/slot6.png': (256, 204),
    'textures/slot4.png': (512, 512),
    'textures/slot8.png': (512, 32),
    'textures/slot9.png': (1024, 2048),
    'textures/slot10.png': (512, 148),
    'textures/slot11.png': (880, 100),
    'textures/slot16.png': (640, 1035),
    'textures/slot17.png': (480, 800),
    'textures/slot18.png': (480, 800),
    'textures/slot19.png': (150, 150),
    'images/title.png': (480, 800),
    'images/menu_bg.png': (480, 800),
    'images/results_bg.png': (480, 800),
    'images/btn_play_0.png': (220, 90),
    'images/btn_play_1.png': (220, 90),
    'images/flecha.png': (96, 64),
    'images/recargar.png': (120, 120),
    'images/menu.png': (120, 120),
    'images/cerrar.png': (120, 120),
    'images/banner.png': (320, 50),
    'images/calibrar.png': (64, 64),
    'images/estrella.png': (48, 48),
    'images/ajustes.png': (64, 64),
    'images/boton_pausa.png': (72, 72),
    'images/ver.png': (64, 64),
    'images/guardar.png': (64, 64),
}
COVERS = ['images/miniatura%02d.png' % n for n in range(1, 13)]
SIZES.update({name: (200, 200) for name in COVERS})
# The twins of drawings with words: in Spanish, the strips of the Spanish words drawn over the
# English drawings, and the tutorial's prompt without its words.
SIZES.update({'images/btn_play_0_es.png': (220, 90), 'images/btn_play_1_es.png': (220, 90),
              'images/title_line_es.png': (480, 30), 'images/results_heading_es.png': (480, 100),
              'textures/slot117.png': (480, 800), 'textures/slot118.png': (480, 800)})


class Png:
    """An 8-bit, non-interlaced RGB or RGBA PNG (what rsvg-convert writes), decoded one channel
    at a time: every PNG row filter reads only the same channel of neighbouring pixels, so a
    channel can be unfiltered on its own, which keeps this fast enough in pure Python."""

    def __init__(self, path):
        with open(path, 'rb') as f:
            data = f.read()
        if data[:8] != b'\x89PNG\r\n\x1a\n':
            raise ValueError('%s: not a PNG' % path)
        pos, idat, self.has_trns = 8, [], False
        while pos < len(data):
            (length,) = struct.unpack('>I', data[pos:pos + 4])
            kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
            pos += 12 + length
            if kind == b'IHDR':
                self.w, self.h, depth, self.colour, _, _, interlace = struct.unpack('>IIBBBBB', body)
            elif kind == b'IDAT':
                idat.append(body)
            elif kind == b'tRNS':
                self.has_trns = True
        if depth != 8 or interlace or self.colour not in (2, 6):
            raise ValueError('%s: unsupported PNG layout' % path)
        self.bpp = 3 if self.colour == 2 else 4
        self._raw = zlib.decompress(b''.join(idat)) if idat else b''
        self._planes = {}

    @property
    def has_alpha(self):
        return self.colour == 6 or self.has_trns

    def plane(self, c):
        """Rows of channel c (0..3) as bytes objects."""
        if c == 3 and self.colour == 2:
            return [bytes([255]) * self.w] * self.h
        if c in self._planes:
            return self._planes[c]
        w, bpp, stride = self.w, self.bpp, self.w * self.bpp + 1
        prev, rows = bytes(w), []
        for y in range(self.h):
            start = y * stride
            kind, cur = self._raw[start], self._raw[start + 1 + c:start + stride:bpp]
            if kind == 0:
                row = cur
            elif kind == 2:
                row = bytes([(a + b) & 255 for a, b in zip(cur, prev)])
            else:
                row = bytearray(cur)
                left, upleft = 0, 0
                for i in range(w):
                    up = prev[i]
                    if kind == 1:
                        pred = left
                    elif kind == 3:
                        pred = (left + up) >> 1
                    else:
                        p = left + up - upleft
                        pa, pb, pc = abs(p - left), abs(p - up), abs(p - upleft)
                        pred = left if pa <= pb and pa <= pc else (up if pb <= pc else upleft)
                    left = row[i] = (row[i] + pred) & 255
                    upleft = up
                row = bytes(row)
            rows.append(row)
            prev = row
        self._planes[c] = rows
        return rows

    def fraction(self, x0, y0, x1, y1, pred, c=3):
        """Fraction of the pixels in [x0, x1) x [y0, y1) whose channel c satisfies pred."""
        rows = self.plane(c)
        hits = sum(sum(1 for v in rows[y][x0:x1] if pred(v)) for y in range(y0, y1))
        return hits / ((x1 - x0) * (y1 - y0))


def clear(a):
    return a == 0


def cut(a):
    return a < ALPHA_CUT


def solid(a):
    return a == 255


_cache = {}


def load(name):
    if name not in _cache:
        _cache[name] = Png(os.path.join(ASSETS, name))
    return _cache[name]


class Files(unittest.TestCase):
    def test_every_image_exists_at_its_drawn_size(self):
        for name, size in sorted(SIZES.items()):
            with self.subTest(name):
                self.assertTrue(os.path.isfile(os.path.join(ASSETS, name)), 'missing')
                png = load(name)
                self.assertEqual((png.w, png.h), size)

    def test_font_is_true_type_with_its_licence_beside(self):
        with open(os.path.join(ASSETS, 'fonts/font0.ttf'), 'rb') as f:
            font = f.read()
        self.assertEqual(font[:4], b'\x00\x01\x00\x00', 'not a TrueType font')
        self.assertIn(b'DejaVu Sans', font)
        self.assertIn(b'Bold', font)
        with open(os.path.join(ASSETS, 'fonts/font0-LICENSE.txt'), encoding='utf-8') as f:
            licence = f.read()
        self.assertIn('DejaVu', licence)
        self.assertIn('Permission is hereby granted', licence)


class Alpha(unittest.TestCase):
    def test_progress_frame_window_is_clear_and_its_border_drawn(self):
        # The coloured bars are drawn behind the frame and show through its whole window.
        png = load('textures/slot11.png')
        self.assertEqual(png.fraction(8, 4, 872, 96, clear), 1.0, 'window')
        for what, box in [('left', (0, 40, 6, 60)), ('right', (874, 40, 880, 60)),
                          ('top', (20, 0, 860, 4)), ('bottom', (20, 96, 860, 100))]:
            with self.subTest(what):
                self.assertEqual(png.fraction(*box, solid), 1.0)

    def test_backdrop_sky_is_cut_away_and_the_stage_solid(self):
        # The changing background colour shows through the sky; the stage and crowd cover it.
        png = load('textures/slot16.png')
        self.assertEqual(png.fraction(0, 0, png.w, 30, clear), 1.0)
        self.assertEqual(png.fraction(0, 0, png.w, 100, cut), 1.0)
        self.assertGreater(png.fraction(0, 100, png.w, 290, clear), 0.6)
        self.assertEqual(png.fraction(0, 320, png.w, png.h, solid), 1.0)

    def test_pause_masks_leave_the_view_and_the_red_button_visible(self):
        # Hung over the whole view during the tutorial's halt (and, without its words, in Spanish
        # and for lefty, mirrored then).
        for name in ('textures/slot17.png', 'textures/slot18.png', 'textures/slot117.png',
                     'textures/slot118.png'):
            with self.subTest(name):
                png = load(name)
                self.assertGreater(png.fraction(0, 0, png.w, png.h, cut), 0.85)
                self.assertGreater(png.fraction(0, 0, png.w, png.h, lambda a: a >= 200), 0.01)
                self.assertEqual(png.fraction(45, 694, 86, 735, cut), 1.0, 'lane-1 button hidden')
        # Without words: nothing but the arrow and the ring where the words were.
        for name in ('textures/slot117.png', 'textures/slot118.png'):
            with self.subTest(name + ' words'):
                self.assertEqual(load(name).fraction(60, 360, 420, 480, cut), 1.0)
        bright, dim = load('textures/slot17.png'), load('textures/slot18.png')
        self.assertNotEqual([bright.plane(c) for c in range(4)], [dim.plane(c) for c in range(4)],
                            'the two flicker states are the same image')

    def test_pause_symbol_is_mirror_symmetric(self):
        # The game draws it mirrored left-right. Compared premultiplied, since colours under
        # near-zero alpha mean nothing; the rasteriser's anti-aliasing is itself a little uneven.
        png = load('textures/slot19.png')
        alpha = png.plane(3)
        worst = max(abs(a - b) for row in alpha for a, b in zip(row, reversed(row)))
        for c in range(3):
            for colour, cover in zip(png.plane(c), alpha):
                mixed = [v * a // 255 for v, a in zip(colour, cover)]
                worst = max(worst, max(abs(a - b) for a, b in zip(mixed, reversed(mixed))))
        self.assertLessEqual(worst, 24)

    def test_screen_backgrounds_banner_and_covers_are_opaque(self):
        for name in ['images/title.png', 'images/menu_bg.png', 'images/results_bg.png',
                     'images/banner.png', 'images/title_line_es.png',
                     'images/results_heading_es.png'] + COVERS:
            with self.subTest(name):
                png = load(name)
                if png.has_alpha:
                    self.assertEqual(png.fraction(0, 0, png.w, png.h, solid), 1.0)

    def test_round_buttons_and_arrow_have_clear_corners(self):
        # They are drawn over the menu backgrounds.
        for name in ['images/btn_play_0.png', 'images/btn_play_1.png', 'images/flecha.png',
                     'images/btn_play_0_es.png', 'images/btn_play_1_es.png',
                     'images/recargar.png', 'images/menu.png', 'images/cerrar.png',
                     'images/calibrar.png', 'images/ajustes.png', 'images/ver.png',
                     'images/guardar.png']:
            with self.subTest(name):
                png = load(name)
                alpha = png.plane(3)
                corners = [alpha[y][x] for x in (0, png.w - 1) for y in (0, png.h - 1)]
                self.assertEqual(corners, [0, 0, 0, 0])
                self.assertEqual(alpha[png.h // 2][png.w // 2], 255, 'centre')


def catalogue_titles():
    """{song number: title} for songs 1..12 from songs/catalogue.hpp."""
    with open(os.path.join(SOURCE, 'songs/catalogue.hpp'), encoding='utf-8') as f:
        text = f.read()
    rows = re.findall(r'\{(\d+),[^{}"]*"[^"]*",\s*"([^"]*)"\}', text)
    return {int(n): title for n, title in rows if 1 <= int(n) <= 12}


def svg_title(path):
    """The text of the element with id="title": the text of each <text> in it, joined by spaces."""
    root = ET.parse(path).getroot()
    node = next((e for e in root.iter() if e.get('id') == 'title'), None)
    if node is None:
        return None
    texts = [node] if node.tag.endswith('}text') else [
        e for e in node.iter() if e.tag.endswith('}text')]
    return ' '.join(' '.join(''.join(t.itertext()).split()) for t in texts)


class Covers(unittest.TestCase):
    def test_each_cover_carries_its_catalogue_title(self):
        titles = catalogue_titles()
        self.assertEqual(sorted(titles), list(range(1, 13)), 'catalogue not understood')
        for n, title in titles.items():
            with self.subTest(song=n):
                path = os.path.join(SOURCE, 'assets/art/images/miniatura%02d.svg' % n)
                self.assertEqual(svg_title(path), title)

    def test_no_two_covers_look_alike(self):
        pixels = []
        for name in COVERS:
            png = load(name)
            pixels.append([b''.join(png.plane(c)) for c in range(3)])
        for i in range(len(pixels)):
            for j in range(i + 1, len(pixels)):
                with self.subTest(covers=(i + 1, j + 1)):
                    diff = sum(sum(abs(a - b) for a, b in zip(pi, pj))
                               for pi, pj in zip(pixels[i], pixels[j]))
                    self.assertGreater(diff / (3 * len(pixels[i][0])), 20)


if __name__ == '__main__':
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    ASSETS, SOURCE = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
