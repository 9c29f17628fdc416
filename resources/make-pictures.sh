#!/bin/bash
# Regenerates every picture of Lintrel from scratch, in the directory of this script.
#
# The 16 x 16 button pictures are drawn pixel by pixel from the character maps below; the
# program icon (32 to 256 px) and the About picture are drawn as shapes by ImageMagick 6.
# Needs bash, awk and ImageMagick's `convert`. Run it again after editing and commit the PNGs.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")"
command -v convert >/dev/null || { echo "make-pictures.sh: ImageMagick 'convert' is missing" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Written PNGs carry no time stamps or comments, so that a second run gives the same bytes.
save() { convert "$1" -strip -define png:exclude-chunks=date,time,tIME PNG32:"$2"; }

# ---------------------------------------------------------------------------------------------
# Pixel maps. One character is one pixel; '.' is transparent. Colours shared by every button:
palette='
k #4f5a67
w #ffffff
f #d6dee6
g #8c99a7
Y #a36c08
o #e6a423
y #f7c648
h #fde18a
G #1d7631
n #43b454
R #a31d22
r #e4474c
b #2a6fd6
x #d9302f
'

# pixmap OUT.png: reads a character map on stdin and writes it as a picture.
pixmap() {
    awk -v palette="$palette" '
        BEGIN {
            n = split(palette, rows, "\n")
            for (i = 1; i <= n; i++) {
                if (split(rows[i], f, " ") < 2) continue
                hex = substr(f[2], 2)
                col[f[1]] = sprintf("%d,%d,%d,%d", hx(substr(hex, 1, 2)), hx(substr(hex, 3, 2)),
                                    hx(substr(hex, 5, 2)), length(hex) > 6 ? hx(substr(hex, 7, 2)) : 255)
            }
            col["."] = "0,0,0,0"
        }
        function hx(s,   v, i, c) {
            v = 0
            for (i = 1; i <= length(s); i++) {
                c = index("0123456789abcdef", tolower(substr(s, i, 1))) - 1
                v = v * 16 + c
            }
            return v
        }
        NF == 0 { next }
        {
            if (width == 0) width = length($0)
            if (length($0) != width) { print "ragged map line " NR > "/dev/stderr"; exit 1 }
            for (x = 1; x <= width; x++) {
                c = substr($0, x, 1)
                if (!(c in col)) { print "unknown colour " c > "/dev/stderr"; exit 1 }
                px[x - 1, height] = col[c]
            }
            height++
        }
        END {
            printf "# ImageMagick pixel enumeration: %d,%d,255,srgba\n", width, height
            for (y = 0; y < height; y++)
                for (x = 0; x < width; x++)
                    printf "%d,%d: (%s)\n", x, y, px[x, y]
        }' > "$work/map.txt"
    convert "txt:$work/map.txt" "$1"
}

# badge BASE.png MARK.png OUT.png: lays MARK over BASE, clearing a 1 px gap around the mark.
badge() {
    convert "$1" \( "$2" -alpha extract -morphology Dilate Square:1 \) \
        -alpha on -compose DstOut -composite "$2" -compose Over -composite "$3"
}

# ---------------------------------------------------------------------------------------------
# Close Text: a text page with a red cross.
pixmap "$work/page.png" <<'MAP'
..kkkkkkkk......
..kwwwwwwkk.....
..kwggggwkfk....
..kwwwwwwkffk...
..kwggggwkkkkk..
..kwwwwwwwwwwk..
..kwggggggggwk..
..kwwwwwwwwwwk..
..kwgggggggwwk..
..kwwwwwwwwwwk..
..kwggggggggwk..
..kwwwwwwwwwwk..
..kwgggggwwwwk..
..kwwwwwwwwwwk..
..kwwwwwwwwwwk..
..kkkkkkkkkkkk..
MAP
pixmap "$work/cross.png" <<'MAP'
................
................
................
................
................
................
................
................
................
.........xx...xx
.........xxx.xxx
..........xxxxx.
...........xxx..
..........xxxxx.
.........xxx.xxx
.........xx...xx
MAP
badge "$work/page.png" "$work/cross.png" "$work/close-text.png"
save "$work/close-text.png" close-text.png

# Open Text: the same page, with a blue arrow going into it.
pixmap "$work/page-right.png" <<'MAP'
....kkkkkkkk....
....kwwwwwwkk...
....kwggggwkfk..
....kwwwwwwkffk.
....kwggggwkkkkk
....kwwwwwwwwwwk
....kwggggggggwk
....kwwwwwwwwwwk
....kwgggggggwwk
....kwwwwwwwwwwk
....kwggggggggwk
....kwwwwwwwwwwk
....kwgggggwwwwk
....kwwwwwwwwwwk
....kwwwwwwwwwwk
....kkkkkkkkkkkk
MAP
pixmap "$work/arrow.png" <<'MAP'
................
................
................
................
................
................
.....b..........
.....bb.........
.....bbb........
bbbbbbbbb.......
bbbbbbbbbb......
bbbbbbbbb.......
.....bbb........
.....bb.........
.....b..........
................
MAP
badge "$work/page-right.png" "$work/arrow.png" "$work/open-text.png"
save "$work/open-text.png" open-text.png

# Open (the output folder): a yellow folder.
pixmap "$work/open-folder.png" <<'MAP'
................
................
.YYYYYY.........
YooooooYYYYYYYY.
YooooooooooooooY
YooooooooooooooY
YYYYYYYYYYYYYYYY
YhhhhhhhhhhhhhhY
YyyyyyyyyyyyyyyY
YyyyyyyyyyyyyyyY
YyyyyyyyyyyyyyyY
YyyyyyyyyyyyyyyY
YyyyyyyyyyyyyyyY
YyyyyyyyyyyyyyyY
YYYYYYYYYYYYYYYY
................
MAP
save "$work/open-folder.png" open-folder.png

# START: a green play triangle.
pixmap "$work/start.png" <<'MAP'
................
................
...GG...........
...GnGG.........
...GnnnGG.......
...GnnnnnGG.....
...GnnnnnnnGG...
...GnnnnnnnnnGG.
...GnnnnnnnnnGG.
...GnnnnnnnGG...
...GnnnnnGG.....
...GnnnGG.......
...GnGG.........
...GG...........
................
................
MAP
save "$work/start.png" start.png

# STOP: a red square.
pixmap "$work/stop.png" <<'MAP'
................
................
...RRRRRRRRRR...
..RrrrrrrrrrrR..
..RrrrrrrrrrrR..
..RrrrrrrrrrrR..
..RrrrrrrrrrrR..
..RrrrrrrrrrrR..
..RrrrrrrrrrrR..
..RrrrrrrrrrrR..
..RrrrrrrrrrrR..
..RrrrrrrrrrrR..
..RrrrrrrrrrrR..
...RRRRRRRRRR...
................
................
MAP
save "$work/stop.png" stop.png

# Ok: a green check mark.
pixmap "$work/ok.png" <<'MAP'
................
................
.............G..
............GnG.
...........GnnG.
..GG......GnnnG.
.GnnG....GnnnG..
.GnnnG..GnnnG...
..GnnnGGnnnG....
...GnnnnnnG.....
....GnnnnG......
.....GnnG.......
......GG........
................
................
................
MAP
save "$work/ok.png" ok.png

# ---------------------------------------------------------------------------------------------
# The program icon: a text page cut into three parts along red dashed lines (the middle part
# slid a little aside). It is laid out on a 32 x 32 grid of units, and every edge is rounded to
# whole pixels at each size, so the outlines stay sharp.
#
# icon_args N PART [OX OY]: prints, one a line, the convert arguments that draw the icon N x N
# pixels large, moved by OX, OY pixels. PART is "all", "page" (the page alone), "marks" (the cut
# lines alone) or "about-marks" (the cut lines, with a pair of scissors opening the first one).
icon_args() {
    awk -v N="$1" -v part="$2" -v OX="${3:-0}" -v OY="${4:-0}" '
    function P(u) { return int(u * N / 32 + 0.5) }
    function emit(fill, prim) { print "-fill"; print fill; print "-draw"; print prim }
    # The convex polygon held in vx, vy (1..nv), in pixel edge coordinates, moved inward by d
    # pixels; given as an ImageMagick polygon, whose fill reaches half a pixel past its points.
    function poly(d,    i, j, k, cx, cy, dx, dy, L, nx, ny, det, s) {
        cx = 0; cy = 0
        for (i = 1; i <= nv; i++) { cx += vx[i] / nv; cy += vy[i] / nv }
        for (i = 1; i <= nv; i++) {
            j = i % nv + 1
            dx = vx[j] - vx[i]; dy = vy[j] - vy[i]; L = sqrt(dx * dx + dy * dy)
            nx = dy / L; ny = -dx / L
            if (nx * (cx - vx[i]) + ny * (cy - vy[i]) < 0) { nx = -nx; ny = -ny }
            la[i] = nx; lb[i] = ny; lc[i] = nx * vx[i] + ny * vy[i] + d + 0.5
        }
        s = "polygon"
        for (i = 1; i <= nv; i++) {
            k = (i + nv - 2) % nv + 1
            det = la[k] * lb[i] - lb[k] * la[i]
            s = s sprintf(" %.3f,%.3f", OX + (lc[k] * lb[i] - lb[k] * lc[i]) / det - 0.5,
                                        OY + (la[k] * lc[i] - lc[k] * la[i]) / det - 0.5)
        }
        return s
    }
    function rect(x0, y0, x1, y1, d) {
        nv = 4; vx[1] = x0; vy[1] = y0; vx[2] = x1; vy[2] = y0; vx[3] = x1; vy[3] = y1; vx[4] = x0; vy[4] = y1
        return poly(d)
    }
    # A part of the page, units x0..x1, y0..y1; its cut edges (top, bottom) have no outline.
    function slice(x0, y0, x1, y1, opentop, openbottom,    X0, Y0, X1, Y1) {
        X0 = P(x0); Y0 = P(y0); X1 = P(x1); Y1 = P(y1)
        emit(K, rect(X0, Y0, X1, Y1, 0))
        emit(W, rect(X0, Y0 - (opentop ? t : 0), X1, Y1 + (openbottom ? t : 0), t))
    }
    # A line of text, units x0..x1 on row y; with round ends once it is thick enough.
    function line(x0, x1, y, c,    h) {
        h = P(y + 1) - P(y)
        if (h < 4) emit(c, rect(P(x0), P(y), P(x1), P(y + 1), 0))
        else emit(c, sprintf("roundrectangle %d,%d %d,%d %.1f,%.1f", OX + P(x0), OY + P(y),
                             OX + P(x1) - 1, OY + P(y + 1) - 1, h / 2, h / 2))
    }
    function page(    X0, Y0, X1, Y1, XF, YF, f, r) {
        # first part, with the folded corner
        X0 = P(7); Y0 = P(1); X1 = P(25); Y1 = P(11); XF = P(19); YF = P(7)
        if (t == 1) {
            # small sizes: set out pixel by pixel, for a crisp 1 px diagonal
            f = X1 - 1 - XF
            emit(K, rect(X0, Y0, XF + 1, Y0 + 1, 0))
            for (r = 1; r <= f; r++) {
                emit(K, rect(X0, Y0 + r, X0 + 1, Y0 + r + 1, 0))
                emit(W, rect(X0 + 1, Y0 + r, XF, Y0 + r + 1, 0))
                if (r < f) {
                    emit(K, rect(XF, Y0 + r, XF + 1, Y0 + r + 1, 0))
                    if (r >= 2) emit(F, rect(XF + 1, Y0 + r, XF + r, Y0 + r + 1, 0))
                    emit(K, rect(XF + r, Y0 + r, XF + r + 1, Y0 + r + 1, 0))
                } else emit(K, rect(XF, Y0 + r, X1, Y0 + r + 1, 0))
            }
            emit(K, rect(X0, Y0 + f + 1, X1, Y1, 0))
            emit(W, rect(X0 + 1, Y0 + f + 1, X1 - 1, Y1, 0))
        } else {
            nv = 5; vx[1] = X0; vy[1] = Y0; vx[2] = XF; vy[2] = Y0; vx[3] = X1; vy[3] = YF
            vx[4] = X1; vy[4] = Y1; vx[5] = X0; vy[5] = Y1
            emit(K, poly(0))
            vy[4] = Y1 + t; vy[5] = Y1 + t
            emit(W, poly(t))
            nv = 3; vx[1] = XF; vy[1] = Y0; vx[2] = X1; vy[2] = YF; vx[3] = XF; vy[3] = YF
            emit(K, poly(0))
            emit(F, poly(t))
        }
        slice(9, 13, 27, 21, 1, 1)
        slice(7, 23, 25, 31, 1, 0)
        line(10, 16, 4, C1); line(10, 17, 6, C1); line(10, 22, 8, C1)
        line(12, 24, 15, C2); line(12, 22, 17, C2)
        line(10, 22, 25, C3); line(10, 18, 27, C3)
    }
    function marks(from1,    x) {
        for (x = 1; x < 31; x += 4) {
            if (x >= from1) emit(R, rect(P(x), P(11), P(x + 2), P(13), 0))
            emit(R, rect(P(x), P(21), P(x + 2), P(23), 0))
        }
    }
    # Open scissors lying along the first cut, pointing right, pivot at PX, PY (pixels). Each
    # half is a blade and, past the pivot, an arm ending in a ring; the halves cross at the pivot.
    function scissors(PX, PY,    side, tx, ty, L, dx, dy, nx, ny, rx, ry) {
        PX += OX; PY += OY
        for (side = -1; side <= 1; side += 2) {
            tx = PX + 17; ty = PY + side * 5.5            # blade tip
            rx = PX - 8.5; ry = PY - side * 5.2           # ring centre, on the other side
            print "-stroke"; print K; print "-strokewidth"; print 2.4
            print "-draw"; print sprintf("line %.2f,%.2f %.2f,%.2f", PX, PY, rx + 2.6, ry + side * 1.6)
            print "-stroke"; print H; print "-strokewidth"; print 2.4; print "-fill"; print W
            print "-draw"; print sprintf("circle %.2f,%.2f %.2f,%.2f", rx, ry, rx + 3.4, ry)
            dx = tx - PX; dy = ty - PY; L = sqrt(dx * dx + dy * dy); dx /= L; dy /= L
            nx = -dy; ny = dx
            print "-stroke"; print K; print "-strokewidth"; print 0.9; print "-fill"; print S
            print "-draw"; print sprintf("polygon %.2f,%.2f %.2f,%.2f %.2f,%.2f %.2f,%.2f",
                PX - 2.5 * dx + 2.3 * nx, PY - 2.5 * dy + 2.3 * ny, tx, ty,
                PX + 8 * dx - 2 * nx, PY + 8 * dy - 2 * ny, PX - 2.5 * dx - 2.3 * nx, PY - 2.5 * dy - 2.3 * ny)
            print "-stroke"; print "none"
        }
        print "-fill"; print K; print "-draw"
        print sprintf("circle %.2f,%.2f %.2f,%.2f", PX, PY, PX + 1.3, PY)
    }
    BEGIN {
        K = "#4f5a67"; W = "#ffffff"; F = "#d6dee6"; R = "#e0393c"; S = "#b9c4cf"; H = "#2a6fd6"
        C1 = "#3b7dd8"; C2 = "#36a852"; C3 = "#ee8c25"
        t = int(N / 40 + 0.5); if (t < 1) t = 1
        if (part == "all" || part == "page") page()
        if (part == "all" || part == "marks") marks(0)
        if (part == "about-marks") { marks(17); scissors(12, P(12)) }
    }'
}

draw_icon() { # N OUT
    local args
    mapfile -t args < <(icon_args "$1" all)
    convert -size "$1x$1" xc:none "${args[@]}" "$2"
}
draw_icon 32 "$work/lintrel.png"
save "$work/lintrel.png" lintrel.png
for n in 48 64 128 256; do
    draw_icon "$n" "$work/lintrel-$n.png"
    save "$work/lintrel-$n.png" "lintrel-$n.png"
done

# ---------------------------------------------------------------------------------------------
# About: the icon's page at 64 px, lifted by a soft shadow, with scissors at work on its first
# cut.
mapfile -t pageargs < <(icon_args 64 page 4 3)
mapfile -t markargs < <(icon_args 64 about-marks 4 3)
convert -size 72x70 xc:none "${pageargs[@]}" "$work/about-page.png"
convert -size 72x70 xc:none "${markargs[@]}" "$work/about-marks.png"
convert -size 72x70 xc:none \
    \( "$work/about-page.png" -alpha extract -blur 0x1.6 -evaluate multiply 0.35 \
       -background '#1c2530' -alpha shape \) -geometry +1+2 -composite \
    "$work/about-page.png" -geometry +0+0 -composite \
    "$work/about-marks.png" -composite "$work/about.png"
save "$work/about.png" about.png
