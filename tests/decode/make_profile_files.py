#!/usr/bin/env python3
"""Makes the colour-profile files of the decode tests. Usage: make_profile_files.py FOLDER LIBJPEG_TURBO_SOURCE.

Profiles (NAME.icc), written here as matrix/TRC profiles (version 4, D50 colorants Bradford-adapted from a D65
white) or taken from elsewhere:
  display_p3      Display P3: its primaries with sRGB's curve
  srgb_builtin    Little CMS's own sRGB, through Pillow's ImageCms
  srgb_table      sRGB written with 1024-entry curves, as many cameras' and Windows' sRGB profiles are
  srgb_near       sRGB with the red colorant's X 0.0009 off (still sRGB); srgb_off: 0.0011 off (not)
  srgb_gamma22    sRGB's primaries with a plain 2.2 gamma (not sRGB)
  grey_srgb       a grey profile with sRGB's curve
  p3_at_limit     display_p3 padded to 4 MiB (the largest profile read); p3_past_limit: one byte more
  cmyk            libjpeg-turbo's test profile (CMYK, lookup tables, 557,536 bytes: nine APP2 markers)
Pictures, all from one patterned picture of 48 x 32 pixels with saturated colours:
  plain.ppm (the pattern), plain.jpg (no profile), NAME.jpg (the pattern with profile NAME embedded, not
  converted), p3.png, p3.tif, p3.webp (lossless), broken.jpg (an embedded profile of damaged bytes),
  cmyk.jpg (Adobe CMYK with the cmyk profile), and the references: NAME.jpg.ppm, what ImageMagick makes of the
  picture's pixels (djpeg's for the JPEG files) converted from its profile to srgb_builtin, perceptual intent
  (for cmyk.jpg, Pillow's ImageCms: see below). HEIC files with colr boxes (ICC profiles, nclx code points) and
  the profiles of nclx code points with their references: see below."""
import hashlib
import math
import os
import shutil
import struct
import subprocess
import sys
import zlib

from PIL import Image, ImageCms

from heif_boxes import HeifFile, box

OUT = sys.argv[1]
JPEG_SOURCE = sys.argv[2]
os.makedirs(OUT, exist_ok=True)
CONVERT = "convert-im6.q16"
P3 = ((0.680, 0.320), (0.265, 0.690), (0.150, 0.060))
SRGB = ((0.640, 0.330), (0.300, 0.600), (0.150, 0.060))
D65 = (0.3127, 0.3290)
D50_XYZ = (0.9642, 1.0, 0.8249)


def xyz(xy):
    x, y = xy
    return [x / y, 1.0, (1 - x - y) / y]


def solve3(m, v):
    """m (3x3, rows) times u = v."""
    det = lambda a: (a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0])
                     + a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]))
    d = det(m)
    out = []
    for i in range(3):
        mi = [row[:] for row in m]
        for r in range(3):
            mi[r][i] = v[r]
        out.append(det(mi) / d)
    return out


def mul(m, v):
    return [sum(m[r][c] * v[c] for c in range(3)) for r in range(3)]


BRADFORD = [[0.8951, 0.2664, -0.1614], [-0.7502, 1.7135, 0.0367], [0.0389, -0.0685, 1.0296]]


def colorants(primaries, white_xy=D65):
    """The three colorants, D50-adapted (Bradford) from the white, as the columns of the RGB-to-XYZ matrix."""
    columns = [xyz(p) for p in primaries]
    white = xyz(white_xy)
    m = [[columns[c][r] for c in range(3)] for r in range(3)]
    scale = solve3(m, white)
    columns = [[v * scale[c] for v in columns[c]] for c in range(3)]
    src = mul(BRADFORD, white)
    dst = mul(BRADFORD, list(D50_XYZ))
    out = []
    for col in columns:
        cone = mul(BRADFORD, col)
        cone = [cone[i] * dst[i] / src[i] for i in range(3)]
        # back through the inverse of Bradford
        out.append(solve3(BRADFORD, cone))
    return out


def s15(v):
    return struct.pack(">i", int(round(v * 65536)))


def xyz_tag(v):
    return b"XYZ " + b"\0" * 4 + b"".join(s15(c) for c in v)


def para(g, a, b, c, d):
    """Y = (aX + b)^g from X = d up, Y = cX below."""
    return b"para" + b"\0" * 4 + struct.pack(">HH", 3, 0) + b"".join(s15(v) for v in (g, a, b, c, d))


def para_srgb():
    return para(2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045)


def curv_table(function, n=1024):
    values = [int(round(function(i / (n - 1)) * 65535)) for i in range(n)]
    return b"curv" + b"\0" * 4 + struct.pack(">I", n) + struct.pack(">%dH" % n, *values)


def curv_gamma(gamma):
    return b"curv" + b"\0" * 4 + struct.pack(">IH", 1, int(round(gamma * 256)))


def srgb_decode(v):
    return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4


def mluc(text):
    encoded = text.encode("utf-16-be")
    return b"mluc" + b"\0" * 4 + struct.pack(">II", 1, 12) + b"enUS" + struct.pack(">II", len(encoded), 28) + encoded


def profile(description, tags, space=b"RGB ", device=b"mntr", pcs=b"XYZ "):
    """A version 4 profile of the tags [(signature, bytes)]."""
    tags = [(b"desc", mluc(description)), (b"wtpt", xyz_tag(D50_XYZ)), (b"cprt", mluc("No copyright"))] + tags
    table_size = 4 + 12 * len(tags)
    offset = 128 + table_size
    table, data = struct.pack(">I", len(tags)), b""
    for signature, body in tags:
        while (offset + len(data)) % 4:
            data += b"\0"
        table += signature + struct.pack(">II", offset + len(data), len(body))
        data += body
    size = 128 + table_size + len(data)
    header = (struct.pack(">I", size) + b"lcms" + bytes([4, 0x30, 0, 0]) + device + space + pcs + b"\0" * 12 +
              b"acsp" + b"\0" * 4 + b"\0" * 4 + b"\0" * 8 + b"\0" * 8 + struct.pack(">I", 0) +
              b"".join(s15(v) for v in D50_XYZ) + b"\0" * 4)
    header += b"\0" * 16 + b"\0" * 28  # profile ID left zero
    assert len(header) == 128, len(header)
    return header + table + data


def rgb_profile(description, primaries, curve, nudge_red_x=0.0, white=D65):
    r, g, b = colorants(primaries, white)
    r = [r[0] + nudge_red_x, r[1], r[2]]
    return profile(description, [(b"rXYZ", xyz_tag(r)), (b"gXYZ", xyz_tag(g)), (b"bXYZ", xyz_tag(b)),
                                 (b"rTRC", curve), (b"gTRC", curve), (b"bTRC", curve)])


# The corners of the RGB cube in CIELAB (D50), sRGB's, for lookup-table profiles.
SRGB_CORNERS_LAB = {(0, 0, 0): (0, 0, 0), (1, 0, 0): (54.29, 80.80, 69.89), (0, 1, 0): (87.82, -79.29, 80.99),
                    (0, 0, 1): (29.57, 68.30, -112.03), (1, 1, 0): (97.61, -15.75, 93.39),
                    (1, 0, 1): (60.17, 93.55, -60.50), (0, 1, 1): (90.67, -50.66, -14.96), (1, 1, 1): (100, 0, 0)}


def mft2_rgb_to_lab(chroma):
    """A lut16 (mft2) tag from RGB to CIELAB: a 2 x 2 x 2 table of sRGB's corners with their a* and b* scaled
    by chroma, identity curves around it, in the tag's 16-bit CIELAB (L* 100 = 0xFF00, a* b* 0 = 0x8000)."""
    body = b"mft2" + b"\0" * 4 + bytes([3, 3, 2, 0])
    body += b"".join(s15(1.0 if r == c else 0.0) for r in range(3) for c in range(3))
    body += struct.pack(">HH", 2, 2)
    body += struct.pack(">6H", *([0, 65535] * 3))
    for r in (0, 1):
        for g in (0, 1):
            for b in (0, 1):
                L, a, bb = SRGB_CORNERS_LAB[(r, g, b)]
                body += struct.pack(">3H", int(round(L * 652.8)), int(round((a * chroma + 128) * 256)),
                                    int(round((bb * chroma + 128) * 256)))
    body += struct.pack(">6H", *([0, 65535] * 3))
    return body


def padded(data, size):
    """The profile with zero bytes after its tags up to size, its header's size to match."""
    return struct.pack(">I", size) + data[4:] + b"\0" * (size - len(data))


def write(name, data):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


def run(*args):
    subprocess.run(list(args), check=True)


p3 = rgb_profile("Display P3 (Tessary tests)", P3, para_srgb())
profiles = {
    "display_p3": p3,
    "srgb_builtin": ImageCms.ImageCmsProfile(ImageCms.createProfile("sRGB")).tobytes(),
    "srgb_table": rgb_profile("sRGB table", SRGB, curv_table(srgb_decode)),
    "srgb_near": rgb_profile("sRGB near", SRGB, para_srgb(), 0.0009),
    "srgb_off": rgb_profile("sRGB off", SRGB, para_srgb(), 0.0011),
    "srgb_gamma22": rgb_profile("sRGB gamma 2.2", SRGB, curv_gamma(2.2)),
    "grey_srgb": profile("Grey sRGB curve", [(b"kTRC", para_srgb())], space=b"GRAY"),
    "p3_at_limit": padded(p3, 4 * 1024 * 1024),
    "p3_past_limit": padded(p3, 4 * 1024 * 1024 + 1),
    # RGB through lookup tables: sRGB's colours for perceptual rendering (A2B0), the same at half their chroma for
    # relative colorimetric (A2B1), so that the intent shows in every saturated pixel.
    "lut_rgb": profile("RGB lookup tables", [(b"A2B0", mft2_rgb_to_lab(1.0)), (b"A2B1", mft2_rgb_to_lab(0.5))],
                       pcs=b"Lab "),
}
for name, data in profiles.items():
    write(name + ".icc", data)
shutil.copyfile(os.path.join(JPEG_SOURCE, "testimages", "test1.icc"), os.path.join(OUT, "cmyk.icc"))
# Damaged: the P3 profile with its red colorant's tag pointing past its end.
broken = bytearray(p3)
struct.pack_into(">I", broken, 128 + 4 + 3 * 12 + 4, len(p3) + 1000)
write("broken.icc", bytes(broken))

# The pattern: every hue at full saturation and several lightnesses, so that P3's wider gamut shows.
W, H = 48, 32
picture = Image.new("RGB", (W, H))
pixels = []
for y in range(H):
    for x in range(W):
        hue = x / W * 6
        i, f = int(hue), hue - int(hue)
        level = 255 - (y % 8) * 20
        low = (y // 8) * 40
        parts = [(1, f, 0), (1 - f, 1, 0), (0, 1, f), (0, 1 - f, 1), (f, 0, 1), (1, 0, 1 - f)][i % 6]
        pixels.append(tuple(int(round(low + (level - low) * p)) for p in parts))
picture.putdata(pixels)
plain_ppm = os.path.join(OUT, "plain.ppm")
picture.save(plain_ppm)


def path(name):
    return os.path.join(OUT, name)


def reference(source_ppm, profile_name, out):
    run(CONVERT, source_ppm, "-profile", path(profile_name + ".icc"), "-intent", "Perceptual",
        "-profile", path("srgb_builtin.icc"), out)


# JPEG files: the same compressed pixels, with and without a profile (wrjpgcom-like: ImageMagick only assigns).
run(CONVERT, plain_ppm, "-quality", "95", "-sampling-factor", "1x1", path("plain.jpg"))
for name in list(profiles) + ["broken"]:
    jpg = path(name + ".jpg")
    run(CONVERT, plain_ppm, "-quality", "95", "-sampling-factor", "1x1", "-profile", path(name + ".icc"), jpg)
    if name in ("display_p3", "srgb_off", "srgb_gamma22", "p3_at_limit"):
        decoded = jpg + ".djpeg.ppm"
        with open(decoded, "wb") as f:
            subprocess.run(["djpeg", "-ppm", jpg], stdout=f, check=True)
        reference(decoded, name, jpg + ".ppm")

# PNG, TIFF and lossless WebP with the P3 profile: their pixels are the pattern's exactly.
run(CONVERT, plain_ppm, "-profile", path("display_p3.icc"), path("p3.png"))
run(CONVERT, plain_ppm, "-profile", path("display_p3.icc"), "-compress", "none", path("p3.tif"))
run("cwebp", "-quiet", "-lossless", "-metadata", "icc", path("p3.png"), "-o", path("p3.webp"))
reference(plain_ppm, "display_p3", path("p3.ppm"))

# CMYK: ImageMagick writes Adobe's inverted CMYK. The reference is Pillow's conversion of the file through
# ImageCms: Little CMS with 8-bit pixels, as the program converts them. (ImageMagick converts through 16 bits, and
# for this profile's lookup tables that lands up to 17 steps away from either.)
run(CONVERT, plain_ppm, "-colorspace", "CMYK", "-quality", "95", "-profile", path("cmyk.icc"), path("cmyk.jpg"))
ImageCms.profileToProfile(Image.open(path("cmyk.jpg")), path("cmyk.icc"), path("srgb_builtin.icc"),
                          renderingIntent=ImageCms.Intent.PERCEPTUAL, outputMode="RGB").save(path("cmyk.jpg.ppm"))
# RGB through lookup tables: as cmyk.jpg, the reference is Pillow's ImageCms conversion, perceptual; the relative
# colorimetric one beside it shows how far the other intent lands.
for intent, suffix in ((ImageCms.Intent.PERCEPTUAL, ".ppm"), (ImageCms.Intent.RELATIVE_COLORIMETRIC, ".relative.ppm")):
    ImageCms.profileToProfile(Image.open(path("lut_rgb.jpg")), path("lut_rgb.icc"), path("srgb_builtin.icc"),
                              renderingIntent=intent, outputMode="RGB").save(path("lut_rgb.jpg" + suffix))
# The profiles a HEIF file's nclx box makes (H.273 code points: colour primaries, transfer characteristics),
# written here from their published values, and ImageMagick's conversion of the pattern with each:
# nclx_P_T.icc and nclx_P_T.ppm, against which the program's own profile for P and T is checked (12 with 13,
# Display P3, against display_p3's p3.ppm).
NCLX_PRIMARIES = {
    1: (SRGB, D65),
    5: (((0.640, 0.330), (0.290, 0.600), (0.150, 0.060)), D65),
    6: (((0.630, 0.340), (0.310, 0.595), (0.155, 0.070)), D65),
    9: (((0.708, 0.292), (0.170, 0.797), (0.131, 0.046)), D65),
    11: (P3, (0.314, 0.351)),
    12: (P3, D65),
}
ALPHA, BETA = 1.09929682680944, 0.018053968510807  # BT.709's curve: V = alpha L^0.45 - (alpha - 1) from beta
NCLX_CURVES = {
    13: para_srgb(),
    1: para(1 / 0.45, 1 / ALPHA, (ALPHA - 1) / ALPHA, 1 / 4.5, 4.5 * BETA),
    4: curv_gamma(2.2),
    5: curv_gamma(2.8),
    8: curv_gamma(1.0),
}
for primaries, transfer in ((9, 1), (9, 13), (11, 13), (5, 4), (6, 1), (12, 8), (1, 5), (1, 1)):
    name = "nclx_%d_%d" % (primaries, transfer)
    chromaticities, white = NCLX_PRIMARIES[primaries]
    write(name + ".icc", rgb_profile(name, chromaticities, NCLX_CURVES[transfer], white=white))
    reference(plain_ppm, name, path(name + ".ppm"))


# HEIC: the pattern through heif-enc, which puts a PNG's iCCP profile in a colr prof box (p3.heic). The other
# files carry the same coded picture as plain.heic (heif-enc's, without colr: libheif 1.15 leaves its nclx box
# out by default) with colr boxes put in by heif_boxes.py: an nclx box (primaries, transfer, matrix 6 as heif-enc
# coded the picture, full range) or an ICC profile, as prof or rICC. The references: heif-convert's PNG of p3.heic
# and plain.heic read by Pillow (no colour management), NAME.heic.unmanaged.ppm, and each converted by ImageMagick
# from Display P3: p3.heic.ppm and plain.heic.as_p3.ppm (for the files whose colr box says Display P3; those that
# say sRGB must give plain.heic's own pixels, byte for byte). heif-convert writes no PNG for a broken profile.
def nclx(primaries, transfer):
    return box(b"colr", b"nclx" + struct.pack(">HHHB", primaries, transfer, 6, 0x80))


def icc(kind, name):
    with open(path(name + ".icc"), "rb") as f:
        return box(b"colr", kind + f.read())


subprocess.run(["heif-enc", "-q", "90", path("p3.png"), "-o", path("p3.heic")], check=True, stdout=subprocess.DEVNULL)
picture.save(path("plain.png"))
subprocess.run(["heif-enc", "-q", "90", path("plain.png"), "-o", path("plain.heic")], check=True,
               stdout=subprocess.DEVNULL)
HEIC = {
    "p3_nclx": [nclx(12, 13)],
    "p3_ricc": [icc(b"rICC", "display_p3")],
    "p3_icc_srgb_nclx": [icc(b"prof", "display_p3"), nclx(1, 13)],  # the profile decides
    "p3_at_limit": [icc(b"prof", "p3_at_limit")],
    "srgb_nclx": [nclx(1, 13)],
    "srgb_nclx_unspecified": [nclx(2, 2)],
    "srgb_nclx_709_unspecified": [nclx(1, 2)],
    "srgb_nclx_pq": [nclx(1, 16)],
    "srgb_nclx_hlg": [nclx(2, 18)],
    "srgb_nclx_ebu": [nclx(22, 13)],  # EBU Tech 3213 primaries: not read, sRGB's
    "srgb_nclx_unknown": [nclx(99, 99)],  # code points libheif does not know
    "srgb_icc": [icc(b"prof", "srgb_builtin")],
    "srgb_icc_p3_nclx": [icc(b"prof", "srgb_builtin"), nclx(12, 13)],
    "broken_icc": [icc(b"prof", "broken")],
    "oversized_icc": [icc(b"prof", "p3_past_limit")],
}
for name, colr in HEIC.items():
    heif = HeifFile(path("plain.heic"))
    heif.items[heif.primary]["props"] += colr
    heif.write(path(name + ".heic"))
# Three bands of rows (64, 64, 8) with nclx 12/13: the pattern stretched to 136 rows.
picture.resize((W, 136), Image.NEAREST).save(path("tall.png"))
subprocess.run(["heif-enc", "-q", "90", path("tall.png"), "-o", path("tall.heic")], check=True, stdout=subprocess.DEVNULL)
heif = HeifFile(path("tall.heic"))
heif.items[heif.primary]["props"] += [nclx(12, 13)]
heif.write(path("p3_tall.heic"))
for name in ("p3", "plain", "p3_tall"):
    converted = path(name + ".heic-convert.png")
    subprocess.run(["heif-convert", path(name + ".heic"), converted], check=True, stdout=subprocess.DEVNULL)
    Image.open(converted).convert("RGB").save(path(name + ".heic.unmanaged.ppm"))
reference(path("p3.heic.unmanaged.ppm"), "display_p3", path("p3.heic.ppm"))
reference(path("plain.heic.unmanaged.ppm"), "display_p3", path("plain.heic.as_p3.ppm"))
reference(path("p3_tall.heic.unmanaged.ppm"), "display_p3", path("p3_tall.heic.ppm"))

# PNG with a cICP chunk (H.273 code points: primaries, transfer, matrix, full range) put in after the header of
# the pattern's own PNG (plain.png, no profile), its CRC made here: cicp_P_T.png, checked against the same
# references as the nclx boxes; cicp_P_T_video.png holds the pattern at video levels (16 to 235), full range 0.
# cicp_12_13_icc_srgb.png has the sRGB profile too (the code points decide), cicp_1_13_icc_p3.png the P3 profile
# (they decide again: nothing converts). Damaged chunks: cicp_length_5.png (five bytes), cicp_matrix_6.png (a
# YCbCr matrix).
def png_chunks(data):
    at, out = 8, []
    while at < len(data):
        size = struct.unpack(">I", data[at:at + 4])[0]
        out.append(data[at:at + 12 + size])
        at += 12 + size
    return out


def png_chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def with_cicp(source, out, body):
    with open(source, "rb") as f:
        data = f.read()
    chunks = png_chunks(data)
    with open(out, "wb") as f:
        f.write(data[:8] + chunks[0] + png_chunk(b"cICP", body) + b"".join(chunks[1:]))


run(CONVERT, plain_ppm, path("plain.png"))
for primaries, transfer in ((12, 13), (9, 1), (9, 13), (1, 1), (1, 13), (9, 16), (12, 18), (2, 2)):
    with_cicp(path("plain.png"), path("cicp_%d_%d.png" % (primaries, transfer)), bytes([primaries, transfer, 0, 1]))
video = picture.point(lambda v: (16 * 255 + v * 219 + 127) // 255)
video.save(path("plain_video.png"))
with_cicp(path("plain_video.png"), path("cicp_12_13_video.png"), bytes([12, 13, 0, 0]))
# Its reference: the video levels brought back to the full range as the reader does, rounded to nearest, then
# converted from Display P3.
video.point(lambda v: min(255, max(0, ((v - 16) * 510 + 219) // 438))).save(path("plain_video_full.ppm"))
reference(path("plain_video_full.ppm"), "display_p3", path("cicp_12_13_video.ppm"))
with_cicp(path("plain_video.png"), path("cicp_1_13_video.png"), bytes([1, 13, 0, 0]))
with_cicp(path("p3.png"), path("cicp_1_13_icc_p3.png"), bytes([1, 13, 0, 1]))
run(CONVERT, plain_ppm, "-profile", path("srgb_builtin.icc"), path("plain_icc_srgb.png"))
with_cicp(path("plain_icc_srgb.png"), path("cicp_12_13_icc_srgb.png"), bytes([12, 13, 0, 1]))
with_cicp(path("plain.png"), path("cicp_length_5.png"), bytes([12, 13, 0, 1, 0]))
with_cicp(path("plain.png"), path("cicp_matrix_6.png"), bytes([12, 13, 6, 1]))

with open(path("stamp"), "w") as f:
    f.write("made\n")
