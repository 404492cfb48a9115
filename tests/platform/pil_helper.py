#!/usr/bin/env python3
"""Independent PNG decoding and encoding for the platform tests (PIL).

decode PATH             prints "W H MODE" then the RGB bytes as hex
make KIND W H PATH      writes a test picture: grey, grey16, greyalpha,
                        palette, rgb or rgba, with the patterns of
                        png_test.cpp
"""
import sys
from PIL import Image


def rgb(x, y):
    return ((x * 7 + y * 3) & 255, (x * 2 + y * 5) & 255, (x + y * 11) & 255)


def grey(x, y):
    return (x * 3 + y * 2) & 255


def make(kind, w, h, path):
    if kind in ('grey', 'grey16', 'greyalpha'):
        img = Image.new('L', (w, h))
        img.putdata([grey(x, y) for y in range(h) for x in range(w)])
        if kind == 'grey16':
            img = img.point(lambda v: v * 257, 'I')
            img = img.convert('I;16')
        elif kind == 'greyalpha':
            img = Image.merge('LA', (img, Image.new('L', (w, h), 77)))
    elif kind == 'palette':
        img = Image.new('P', (w, h))
        img.putpalette([c for i in range(256) for c in (i, 255 - i, (i * 7) & 255)])
        img.putdata([(x + y) & 255 for y in range(h) for x in range(w)])
    else:
        img = Image.new('RGB', (w, h))
        img.putdata([rgb(x, y) for y in range(h) for x in range(w)])
        if kind == 'rgba':
            img.putalpha(128)
    img.save(path, 'PNG')


def main():
    if sys.argv[1] == 'decode':
        img = Image.open(sys.argv[2])
        mode = img.mode
        data = img.convert('RGB').tobytes()
        print(img.width, img.height, mode)
        print(data.hex())
    else:
        make(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5])


main()
