"""skyboxlight end to end: the four files a sky becomes, read back by our
own small KTX2 reader and by ktx-parse; a constant sky's light at every
level, texel and in Y00, the cosine step of a half-bright sky, sRGB decoding
of 8-bit pictures, the turn options, and refusals that leave nothing behind."""

import json
import math
import os
import shutil
import stat
import struct
import subprocess
import unittest

from skyboximport_common import Picture
from xharness import SOURCE_DIR, WorkFolder, bin_path

NPM = os.path.join(SOURCE_DIR, "tests", "npm")

# Vulkan format numbers.
R16G16B16A16_SFLOAT, R16G16_SFLOAT = 97, 83
SH_NAMES = ["Y00", "Y1-1", "Y10", "Y11", "Y2-2", "Y2-1", "Y20", "Y21", "Y22"]
CROSS = {  # centre, right, down of each face as it lies in the horizontal cross
    0: ((1, 0, 0), (0, 0, -1), (0, -1, 0)),
    1: ((-1, 0, 0), (0, 0, 1), (0, -1, 0)),
    2: ((0, 1, 0), (1, 0, 0), (0, 0, 1)),
    3: ((0, -1, 0), (1, 0, 0), (0, 0, -1)),
    4: ((0, 0, 1), (1, 0, 0), (0, -1, 0)),
    5: ((0, 0, -1), (-1, 0, 0), (0, -1, 0)),
}


def texel_direction(face, size, column, row):
    a, b = 2 * (column + 0.5) / size - 1, 2 * (row + 0.5) / size - 1
    centre, right, down = CROSS[face]
    v = [c + a * r + b * d for c, r, d in zip(centre, right, down)]
    n = math.sqrt(sum(x * x for x in v))
    return [x / n for x in v]


def rgbe(value):
    """One grey RGBE pixel of a value that RGBE holds exactly."""
    if value <= 0:
        return bytes(4)
    m, e = math.frexp(value)
    mantissa = int(m * 256)
    return bytes([mantissa, mantissa, mantissa, e + 128])


def write_hdr(path, width, height, value_at):
    """A flat (not run-length) Radiance panorama, grey value_at(x, y)."""
    with open(path, "wb") as f:
        f.write(b"#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y %d +X %d\n" % (height, width))
        for y in range(height):
            f.write(b"".join(rgbe(value_at(x, y)) for x in range(width)))


def read_ktx2(path):
    """Header, levels (bytes, largest first) and key-value data of a KTX2
    file without supercompression."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:12] == b"\xabKTX 20\xbb\r\n\x1a\n", path
    fmt, type_size, width, height, depth, layers, faces, levels, scheme = struct.unpack_from("<9I", data, 12)
    kvd_offset, kvd_length = struct.unpack_from("<II", data, 56)
    out = {"format": fmt, "width": width, "height": height, "faces": faces, "levels": levels,
           "scheme": scheme, "data": [], "kv": {}}
    for level in range(max(1, levels)):
        offset, length, _ = struct.unpack_from("<QQQ", data, 80 + 24 * level)
        out["data"].append(data[offset:offset + length])
    kv = data[kvd_offset:kvd_offset + kvd_length]
    while kv:
        (length,) = struct.unpack_from("<I", kv)
        key, _, value = kv[4:4 + length].partition(b"\0")
        out["kv"][key.decode()] = value
        kv = kv[4 + length + (-(length) % 4):]
    return out


def halves(blob):
    return struct.unpack("<%de" % (len(blob) // 2), blob)


def cube_texels(ktx, level):
    """[face][row][column] -> (r, g, b, a) of a level of an RGBA half cube."""
    size = max(1, ktx["width"] >> level)
    values = halves(ktx["data"][level])
    assert len(values) == 6 * size * size * 4, (len(values), size)
    return [[[values[((f * size + r) * size + c) * 4:((f * size + r) * size + c) * 4 + 4] for c in range(size)]
             for r in range(size)] for f in range(6)]


def read_sh(path):
    rows = {}
    with open(path) as f:
        for line in f:
            name, *values = line.split()
            rows[name] = [float(v) for v in values]
    return rows


def light(*args):
    return subprocess.run([bin_path("skyboxlight"), *map(str, args)], capture_output=True, text=True, timeout=300)


OUTPUTS = ["brdf.ktx2", "irradiance.ktx2", "sh.txt", "specular.ktx2"]
SMALL = ["--size", "16", "--irradiance-size", "4", "--brdf-size", "8"]


class Outputs(unittest.TestCase):
    def setUp(self):
        self.folder = WorkFolder()
        self.addCleanup(self.folder.cleanup)

    def make(self, *arguments):
        out = self.folder.file("light")
        res = light(*arguments, out)
        self.assertEqual(res.returncode, 0, res.stderr)
        self.assertEqual(sorted(os.listdir(out)), OUTPUTS)
        return out

    def test_a_constant_sky_gives_its_light_everywhere_and_in_y00(self):
        sky = self.folder.file("grey.hdr")
        write_hdr(sky, 64, 32, lambda x, y: 0.75)
        out = self.make(sky, *SMALL)
        specular = read_ktx2(os.path.join(out, "specular.ktx2"))
        self.assertEqual((specular["format"], specular["width"], specular["height"], specular["faces"],
                          specular["levels"], specular["scheme"]), (R16G16B16A16_SFLOAT, 16, 16, 6, 5, 0))
        irradiance = read_ktx2(os.path.join(out, "irradiance.ktx2"))
        self.assertEqual((irradiance["format"], irradiance["width"], irradiance["faces"]),
                         (R16G16B16A16_SFLOAT, 4, 6))
        for ktx, levels in ((specular, 5), (irradiance, 1)):
            for level in range(levels):
                values = set(halves(ktx["data"][level]))
                self.assertEqual(values, {0.75, 1.0}, level)  # RGB exactly the sky, alpha 1
        sh = read_sh(os.path.join(out, "sh.txt"))
        self.assertEqual(list(sh), SH_NAMES)
        for c in range(3):
            self.assertAlmostEqual(sh["Y00"][c], 0.75 * math.sqrt(4 * math.pi), delta=1e-6)
            self.assertAlmostEqual(sh["Y00"][c] * 0.5 / math.sqrt(math.pi), 0.75, delta=1e-6)
            for name in SH_NAMES[1:]:
                self.assertAlmostEqual(sh[name][c], 0, delta=1e-6, msg=name)
        with open(os.path.join(out, "sh.txt"), "rb") as f:
            text = f.read()
        for ktx in (specular, irradiance):
            self.assertEqual(ktx["kv"]["skyboxlight.sh"].rstrip(b"\0"), text)
        brdf = read_ktx2(os.path.join(out, "brdf.ktx2"))
        self.assertEqual((brdf["format"], brdf["width"], brdf["height"], brdf["faces"], max(1, brdf["levels"])),
                         (R16G16_SFLOAT, 8, 8, 1, 1))
        table = halves(brdf["data"][0])
        self.assertEqual(len(table), 8 * 8 * 2)
        # A nearly smooth surface (row 0) seen from well above the horizon
        # reflects all: scale + bias near 1, the bias Schlick's.
        for column in range(3, 8):
            scale, bias = table[column * 2], table[column * 2 + 1]
            self.assertAlmostEqual(scale + bias, 1, delta=0.02)
            self.assertAlmostEqual(bias, (1 - (column + 0.5) / 8) ** 5, delta=0.02)

    def test_a_sky_bright_above_gives_the_cosine_step_and_turns_with_pitch(self):
        sky = self.folder.file("half.hdr")
        write_hdr(sky, 128, 64, lambda x, y: 1.0 if y < 32 else 0.0)
        for pitch, up in ((None, (0, 1, 0)), ("90", (0, 0, 1))):
            with self.subTest(pitch=pitch):
                out = self.make(sky, "--size", "32", "--irradiance-size", "8",
                                *(["--pitch", pitch] if pitch else []))
                irradiance = cube_texels(read_ktx2(os.path.join(out, "irradiance.ktx2")), 0)
                for f in range(6):
                    for r in range(8):
                        for c in range(8):
                            n = texel_direction(f, 8, c, r)
                            want = (1 + sum(a * b for a, b in zip(n, up))) / 2
                            self.assertAlmostEqual(irradiance[f][r][c][0], want, delta=max(0.004, 0.01 * want),
                                                   msg=(f, r, c))
                sh = read_sh(os.path.join(out, "sh.txt"))
                # Over the lit half: c00 = 2 pi Y00 = sqrt(pi), the linear ones pi sqrt(3) / (2 sqrt(pi)).
                self.assertAlmostEqual(sh["Y00"][0], math.sqrt(math.pi), delta=2e-3)
                linear = [sh["Y11"][0], sh["Y1-1"][0], sh["Y10"][0]]  # x, y, z
                for got, axis in zip(linear, up):
                    self.assertAlmostEqual(got, axis * math.pi * math.sqrt(3) / (2 * math.sqrt(math.pi)),
                                           delta=2e-3)
                shutil.rmtree(out)

    def test_eight_bit_pictures_are_decoded_from_srgb(self):
        sky = self.folder.file("grey.bmp")
        Picture(64, 32, (188, 188, 188)).write(sky)
        out = self.make(sky, *SMALL)
        linear = ((188 / 255 + 0.055) / 1.055) ** 2.4
        for name in ("specular.ktx2", "irradiance.ktx2"):
            for v in set(halves(read_ktx2(os.path.join(out, name))["data"][0])) - {1.0}:
                self.assertAlmostEqual(v, linear, delta=1e-3, msg=name)

    def test_ktx_parse_reads_every_file_as_written(self):
        if not os.path.isdir(os.path.join(NPM, "node_modules", "ktx-parse")):
            subprocess.run(["npm", "ci", "--prefix", NPM, "--no-audit", "--no-fund", "--quiet"], check=True,
                           capture_output=True, timeout=300)
        sky = self.folder.file("grey.hdr")
        write_hdr(sky, 64, 32, lambda x, y: 0.5)
        out = self.make(sky, *SMALL)
        with open(os.path.join(out, "sh.txt")) as f:
            sh = f.read()
        for name, fmt, width, height, faces, levels in (("specular.ktx2", R16G16B16A16_SFLOAT, 16, 16, 6, 5),
                                                        ("irradiance.ktx2", R16G16B16A16_SFLOAT, 4, 4, 6, 1),
                                                        ("brdf.ktx2", R16G16_SFLOAT, 8, 8, 1, 1)):
            with self.subTest(name=name):
                levels_out = self.folder.file(name + ".levels")
                os.mkdir(levels_out)
                res = subprocess.run(["node", os.path.join(NPM, "read_ktx2.mjs"), os.path.join(out, name),
                                      levels_out], capture_output=True, text=True, timeout=120)
                self.assertEqual(res.returncode, 0, res.stderr)
                info = json.loads(res.stdout)
                self.assertEqual((info["vkFormat"], info["pixelWidth"], info["pixelHeight"], info["faceCount"],
                                  info["levelCount"], info["supercompressionScheme"]),
                                 (fmt, width, height, faces, levels, 0))
                texel_bytes = 8 if fmt == R16G16B16A16_SFLOAT else 4
                self.assertEqual([level["byteLength"] for level in info["levels"]],
                                 [faces * max(1, width >> m) * max(1, height >> m) * texel_bytes
                                  for m in range(levels)])
                if name == "brdf.ktx2":
                    self.assertNotIn("skyboxlight.sh", info["keyValue"])
                else:
                    self.assertEqual(info["keyValue"]["skyboxlight.sh"], sh)
                    # The level bytes as ktx-parse found them: the sky's 0.5, alpha 1.
                    with open(os.path.join(levels_out, f"level{levels - 1}.bin"), "rb") as f:
                        self.assertEqual(set(halves(f.read())), {0.5, 1.0})

    def test_every_input_the_converter_reads_gives_the_same_light(self):
        sky = self.folder.file("grey.hdr")
        write_hdr(sky, 64, 32, lambda x, y: 0.5)
        cube = self.folder.file("grey.ktx2")
        subprocess.run([bin_path("skyboxconvert"), "--size", "16", sky, cube], check=True, capture_output=True,
                       timeout=120)
        catalogue = self.folder.file("Skyboxes")
        subprocess.run([bin_path("skyboximport"), "--output", catalogue, "--name", "Grey", "--format", "png",
                        "--size", "16", sky], check=True,
                       capture_output=True, timeout=120)
        for inputs in ([cube], ["--skybox", "Grey", "--from", catalogue]):
            with self.subTest(inputs=inputs):
                out = self.make(*inputs, *SMALL)
                values = set(halves(read_ktx2(os.path.join(out, "irradiance.ktx2"))["data"][0])) - {1.0}
                self.assertTrue(values, inputs)
                # The cube map keeps the light; the catalogue's 8-bit faces
                # hold it tone mapped, decoded back to linear light here.
                for v in values:
                    self.assertGreater(v, 0.05, inputs)
                    if inputs == [cube]:
                        self.assertEqual(v, 0.5)
                shutil.rmtree(out)


class Refusals(unittest.TestCase):
    def setUp(self):
        self.folder = WorkFolder()
        self.addCleanup(self.folder.cleanup)
        self.sky = self.folder.file("grey.hdr")
        write_hdr(self.sky, 64, 32, lambda x, y: 0.5)
        # An older set in the folder, which a refusal must leave as it was.
        self.out = self.folder.file("light")
        os.mkdir(self.out)
        for name in OUTPUTS:
            with open(os.path.join(self.out, name), "w") as f:
                f.write("old " + name)

    def assert_untouched(self):
        self.assertEqual(sorted(os.listdir(self.out)), OUTPUTS)
        for name in OUTPUTS:
            with open(os.path.join(self.out, name)) as f:
                self.assertEqual(f.read(), "old " + name)

    def test_wrong_arguments_end_with_the_usage_and_status_2(self):
        for args in ([self.out], ["--size", "100", self.sky, self.out], ["--size", "4096", self.sky, self.out],
                     ["--irradiance-size", "0", self.sky, self.out], ["--brdf-size", "x", self.sky, self.out],
                     ["--yaw", "400", self.sky, self.out], ["--input-layout", "faces", self.sky, self.out],
                     ["--from", self.folder.path, self.sky, self.out], ["--skybox", "Grey", self.sky, self.out],
                     ["--skybox", "a/b", self.out]):
            with self.subTest(args=args):
                res = light(*args)
                self.assertEqual((res.returncode, res.stdout), (2, ""), res.stderr)
                self.assertIn("usage: skyboxlight", res.stderr)
                self.assert_untouched()

    def test_bad_inputs_are_named_with_status_1_and_nothing_written(self):
        with open(self.sky, "rb") as f:
            truncated = self.folder.write("cut.hdr", f.read()[:200])
        text = self.folder.write("notes.hdr", b"not a picture at all\n")
        for inputs, named in (([self.folder.file("missing.hdr")], "missing.hdr"), ([truncated], "cut.hdr"),
                              ([text], "notes.hdr"), ([self.folder.path], ""),
                              (["--skybox", "Grey", "--from", self.folder.path], "no skybox Grey")):
            with self.subTest(inputs=inputs):
                res = light(*inputs, self.out)
                self.assertEqual((res.returncode, res.stdout), (1, ""), res.stderr)
                self.assertRegex(res.stderr, r"^skyboxlight: .*nothing written\n$")
                self.assertIn(named, res.stderr)
                self.assert_untouched()
                # A folder that was not there is not made.
                res = light(*inputs, self.folder.file("new"))
                self.assertEqual(res.returncode, 1, res.stderr)
                self.assertFalse(os.path.exists(self.folder.file("new")))

    def test_a_folder_that_cannot_be_written_leaves_the_old_set(self):
        res = light(self.sky, os.path.join(self.out, "sh.txt"))
        self.assertEqual(res.returncode, 1, res.stderr)
        self.assertIn("not a folder", res.stderr)
        if os.geteuid() != 0:
            os.chmod(self.out, stat.S_IRUSR | stat.S_IXUSR)
            self.addCleanup(os.chmod, self.out, stat.S_IRWXU)
            res = light(self.sky, self.out)
            self.assertEqual(res.returncode, 1, res.stderr)
            self.assertIn("nothing written", res.stderr)
        self.assert_untouched()

    def test_a_folder_in_the_way_of_a_file_leaves_the_old_set_and_no_work_behind(self):
        os.remove(os.path.join(self.out, "sh.txt"))
        os.mkdir(os.path.join(self.out, "sh.txt"))
        res = light(*SMALL, self.sky, self.out)
        self.assertEqual(res.returncode, 1, res.stderr)
        self.assertRegex(res.stderr, r"sh\.txt: a folder is in the way; nothing written\n$")
        self.assertEqual(sorted(os.listdir(self.out)), OUTPUTS)
        self.assertTrue(os.path.isdir(os.path.join(self.out, "sh.txt")))
        for name in ("brdf.ktx2", "irradiance.ktx2", "specular.ktx2"):
            with open(os.path.join(self.out, name)) as f:
                self.assertEqual(f.read(), "old " + name)

    def test_a_new_set_replaces_the_old_whole_and_leaves_no_work_behind(self):
        res = light(*SMALL, self.sky, self.out)
        self.assertEqual(res.returncode, 0, res.stderr)
        self.assertEqual(sorted(os.listdir(self.out)), OUTPUTS)
        for name in OUTPUTS:
            with open(os.path.join(self.out, name), "rb") as f:
                self.assertFalse(f.read().startswith(b"old "), name)


if __name__ == "__main__":
    unittest.main()
