"""cvztool's release-signing commands against openssl, an independent ed25519
implementation, and the build's refusal of unusable release keys."""
import base64
import hashlib
import json
import os
import re
import stat
import subprocess
import tempfile
import unittest
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[2]
TOOL = os.environ.get("VL2_CVZTOOL", str(SOURCE / "build/native/cvztool"))
TEST_KEY = SOURCE / "tests/keys/release-key.TEST-ONLY.pem"
ALL_ZERO_KEY = base64.b64encode(bytes(32)).decode()


def run(*args, timeout=120):
    return subprocess.run([str(a) for a in args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                          timeout=timeout)


def tool(*args):
    return run(TOOL, *args)


def openssl_public_key(key_file):
    der = subprocess.run(["openssl", "pkey", "-in", str(key_file), "-pubout", "-outform", "DER"],
                         stdout=subprocess.PIPE, check=True).stdout
    return base64.b64encode(der[-32:]).decode()


def message(version, sha256):
    return b"velmora2-release\n" + version.encode() + b"\n" + sha256.encode() + b"\n"


class ReleaseKeys(unittest.TestCase):
    def setUp(self):
        self.dir = Path(tempfile.mkdtemp(prefix="release-tool-"))
        self.package = self.dir / "2.01.cvz"
        self.package.write_bytes(os.urandom(70000))

    def tearDown(self):
        subprocess.run(["rm", "-rf", str(self.dir)])

    def openssl_key(self, name="openssl.pem"):
        path = self.dir / name
        subprocess.run(["openssl", "genpkey", "-algorithm", "ed25519", "-out", str(path)], check=True)
        return path

    def manifest(self, lines, version="2.01", name="update.inf"):
        path = self.dir / name
        path.write_text("version=%s\ndate=20061231\ndownload=http://127.0.0.1/%s.cvz\n%s" % (version, version, lines))
        return path

    def signed_manifest(self, key_file, version="2.01"):
        result = tool("sign", key_file, self.package, version)
        self.assertEqual(result.returncode, 0, result.stderr)
        return self.manifest(result.stdout, version)

    def test_keygen_writes_a_key_openssl_reads_and_prints_its_public_key(self):
        key_file = self.dir / "release.pem"
        result = tool("keygen", key_file)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.strip(), openssl_public_key(key_file))
        text = key_file.read_text()
        self.assertRegex(text, r"^-----BEGIN PRIVATE KEY-----\n[A-Za-z0-9+/]{64}\n-----END PRIVATE KEY-----\n$")
        # openssl writes the same key back byte for byte: the same PKCS#8 form.
        rewritten = subprocess.run(["openssl", "pkey", "-in", str(key_file)], stdout=subprocess.PIPE, check=True)
        self.assertEqual(rewritten.stdout.decode(), text)
        self.assertEqual(stat.S_IMODE(key_file.stat().st_mode) & 0o077, 0)
        other = self.dir / "other.pem"
        self.assertEqual(tool("keygen", other).returncode, 0)
        self.assertNotEqual(other.read_text(), text)

    def test_keygen_never_overwrites_an_existing_file(self):
        key_file = self.dir / "release.pem"
        key_file.write_text("the only copy of something\n")
        result = tool("keygen", key_file)
        self.assertEqual(result.returncode, 3)
        self.assertIn("never overwritten", result.stderr)
        self.assertEqual(result.stdout, "")
        self.assertEqual(key_file.read_text(), "the only copy of something\n")

    def test_pubkey_of_an_openssl_key_is_openssls_public_key(self):
        key_file = self.openssl_key()
        result = tool("pubkey", key_file)
        self.assertEqual((result.returncode, result.stdout.strip()), (0, openssl_public_key(key_file)))

    def test_sign_prints_the_digest_and_a_signature_openssl_verifies_and_would_make(self):
        key_file = self.openssl_key()
        result = tool("sign", key_file, self.package, "2.01")
        self.assertEqual(result.returncode, 0, result.stderr)
        match = re.fullmatch(r"sha256=([0-9a-f]{64})\nsignature=([A-Za-z0-9+/]{86}==)\n", result.stdout)
        self.assertIsNotNone(match, result.stdout)
        sha256, signature = match.group(1), base64.b64decode(match.group(2))
        self.assertEqual(sha256, hashlib.sha256(self.package.read_bytes()).hexdigest())
        (self.dir / "message").write_bytes(message("2.01", sha256))
        (self.dir / "signature").write_bytes(signature)
        public = self.dir / "public.pem"
        subprocess.run(["openssl", "pkey", "-in", str(key_file), "-pubout", "-out", str(public)], check=True)
        verified = run("openssl", "pkeyutl", "-verify", "-pubin", "-inkey", public, "-rawin",
                       "-in", self.dir / "message", "-sigfile", self.dir / "signature")
        self.assertEqual(verified.returncode, 0, verified.stdout + verified.stderr)
        # ed25519 signatures are deterministic: openssl's must be the same bytes.
        theirs = subprocess.run(["openssl", "pkeyutl", "-sign", "-inkey", str(key_file), "-rawin",
                                 "-in", str(self.dir / "message")], stdout=subprocess.PIPE, check=True).stdout
        self.assertEqual(theirs, signature)

    def test_sign_refuses_versions_the_installer_refuses_and_unreadable_files(self):
        key_file = self.openssl_key()
        for version in ["COM1", "nul.txt", "..", " 2.01", "a\\b"]:
            result = tool("sign", key_file, self.package, version)
            self.assertEqual(result.returncode, 4, version)
            self.assertIn("refuses the version", result.stderr)
            self.assertEqual(result.stdout, "")
        self.assertEqual(tool("sign", key_file, self.dir / "absent.cvz", "2.01").returncode, 3)
        self.assertEqual(tool("sign", self.dir / "absent.pem", self.package, "2.01").returncode, 4)

    def test_key_files_openssl_can_make_but_this_tool_does_not_read_are_refused_clearly(self):
        encrypted = self.dir / "encrypted.pem"
        subprocess.run(["openssl", "genpkey", "-algorithm", "ed25519", "-aes-128-cbc", "-pass", "pass:x",
                        "-out", str(encrypted)], check=True)
        result = tool("pubkey", encrypted)
        self.assertEqual(result.returncode, 4)
        self.assertIn("encrypted", result.stderr)
        x25519 = self.dir / "x25519.pem"
        subprocess.run(["openssl", "genpkey", "-algorithm", "x25519", "-out", str(x25519)], check=True)
        result = tool("pubkey", x25519)
        self.assertEqual(result.returncode, 4)
        self.assertIn("not an ed25519 key", result.stderr)
        public = self.dir / "public.pem"
        subprocess.run(["openssl", "pkey", "-in", str(self.openssl_key()), "-pubout", "-out", str(public)], check=True)
        result = tool("pubkey", public)
        self.assertEqual(result.returncode, 4)
        self.assertIn("PUBLIC KEY", result.stderr)

    def test_verify_accepts_a_release_signed_by_an_openssl_key(self):
        key_file = self.openssl_key()
        result = tool("verify", openssl_public_key(key_file), self.package, self.signed_manifest(key_file))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, "verified: version 2.01, sha256 %s\n"
                         % hashlib.sha256(self.package.read_bytes()).hexdigest())

    def test_verify_refuses_each_forged_or_damaged_release_with_its_reason(self):
        key_file = self.openssl_key()
        public = openssl_public_key(key_file)
        good = self.signed_manifest(key_file).read_text()
        sha_line = re.search(r"^sha256=.*\n", good, re.M).group(0)
        signature_line = re.search(r"^signature=.*\n", good, re.M).group(0)
        other_key = self.openssl_key("other.pem")
        other = self.signed_manifest(other_key).read_text()
        altered = self.dir / "altered.cvz"
        altered.write_bytes(self.package.read_bytes() + b"\0")
        replayed = self.manifest(sha_line + signature_line, version="2.02", name="replayed.inf")
        cases = [
            ("unsigned", good.replace(sha_line, "").replace(signature_line, ""), self.package,
             "no sha256= line"),
            ("no signature", good.replace(signature_line, ""), self.package, "no signature= line"),
            ("short digest", good.replace(sha_line, sha_line[:-2] + "\n"), self.package, "not 64 hexadecimal"),
            ("unpadded signature", good.replace(signature_line, signature_line.replace("==", "")), self.package,
             "not the base64 text of 64 bytes"),
            ("another key", other, self.package, "not made with this key"),
            ("altered package", good, altered, "package's SHA-256 is"),
        ]
        for name, text, package, reason in cases:
            path = self.dir / (name.replace(" ", "-") + ".inf")
            path.write_text(text)
            result = tool("verify", public, package, path)
            self.assertEqual(result.returncode, 1, name)
            self.assertIn(reason, result.stderr, name)
            self.assertEqual(result.stdout, "", name)
        result = tool("verify", public, self.package, replayed)
        self.assertEqual(result.returncode, 1)
        self.assertIn("not made with this key for this version", result.stderr)

    def test_verify_refuses_unusable_public_keys_without_crashing(self):
        manifest = self.signed_manifest(self.openssl_key())
        for key, reason in [(ALL_ZERO_KEY, "degenerate"), ("abc", "base64 text of 32 bytes"),
                            (base64.b64encode(b"\xff" * 32).decode(), "canonical"),
                            (base64.b64encode(bytes.fromhex(
                                "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a")).decode(),
                             "small order")]:
            result = tool("verify", key, self.package, manifest)
            self.assertEqual(result.returncode, 4, key)
            self.assertIn(reason, result.stderr, key)

    def test_verify_refuses_what_the_installer_would_not_install(self):
        key_file = self.openssl_key()
        public = openssl_public_key(key_file)
        lines = tool("sign", key_file, self.package, "2.01").stdout
        not_manifest = self.dir / "error.html"
        not_manifest.write_text("<html>404</html>\n" + lines)
        result = tool("verify", public, self.package, not_manifest)
        self.assertEqual(result.returncode, 1)
        self.assertIn("not a manifest", result.stderr)
        no_url = self.dir / "no-url.inf"
        no_url.write_text("version=2.01\n" + lines)
        result = tool("verify", public, self.package, no_url)
        self.assertEqual(result.returncode, 1)
        self.assertIn("download=", result.stderr)
        device = self.manifest(lines, version="COM1", name="device.inf")
        self.assertEqual(tool("verify", public, self.package, device).returncode, 1)
        self.assertEqual(tool("verify", public, self.package, self.dir / "absent.inf").returncode, 3)
        self.assertEqual(tool("verify", public, self.dir / "absent.cvz", self.signed_manifest(key_file)).returncode, 3)

    def test_usage_errors_exit_64(self):
        self.assertEqual(tool("keygen").returncode, 64)
        self.assertEqual(tool("sign", TEST_KEY, self.package).returncode, 64)
        self.assertEqual(tool("verify", "x", "y").returncode, 64)


class TestKey(unittest.TestCase):
    def test_the_test_key_is_the_one_the_win32_preset_and_the_native_default_build_in(self):
        public = tool("pubkey", TEST_KEY)
        self.assertEqual(public.returncode, 0, public.stderr)
        self.assertEqual(public.stdout.strip(), openssl_public_key(TEST_KEY))
        presets = json.loads((SOURCE / "CMakePresets.json").read_text())
        win32 = next(p for p in presets["configurePresets"] if p["name"] == "win32")
        self.assertEqual(win32["cacheVariables"]["VL2_RELEASE_PUBLIC_KEY"], public.stdout.strip())
        default = re.search(r'set\(VL2_TEST_RELEASE_PUBLIC_KEY "([^"]*)"\)',
                            (SOURCE / "cmake/ReleaseKey.cmake").read_text()).group(1)
        self.assertEqual(default, public.stdout.strip())


class ConfigureCheck(unittest.TestCase):
    """Configuring the Windows programs (cross-compiled) with a bad key fails early."""

    def configure(self, *defines):
        build = Path(tempfile.mkdtemp(prefix="release-key-configure-"))
        try:
            return run("cmake", "-S", SOURCE, "-B", build, "-DCMAKE_TOOLCHAIN_FILE=%s" % (SOURCE / "cmake/mingw-i686.cmake"),
                       *defines, timeout=300)
        finally:
            subprocess.run(["rm", "-rf", str(build)])

    def test_the_windows_programs_need_a_key(self):
        result = self.configure()
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("VL2_RELEASE_PUBLIC_KEY is not set", result.stderr)

    def test_keys_that_are_not_usable_ed25519_keys_fail_with_the_reason(self):
        for key, reason in [(ALL_ZERO_KEY, "degenerate point"),
                            (ALL_ZERO_KEY.rstrip("="), "padding missing"),
                            (base64.b64encode(bytes(31)).decode(), "decodes to 31 bytes"),
                            (base64.b64encode(bytes.fromhex(
                                "0200000000000000000000000000000000000000000000000000000000000000")).decode(),
                             "not a point on the ed25519 curve")]:
            result = self.configure("-DVL2_RELEASE_PUBLIC_KEY=" + key)
            self.assertNotEqual(result.returncode, 0, key)
            flat = " ".join(result.stderr.split())
            self.assertIn("is not a usable ed25519 public key", flat, key)
            self.assertIn(reason, flat, key)

    def test_the_test_key_configures_only_for_this_machines_servers_or_on_purpose(self):
        key = "-DVL2_RELEASE_PUBLIC_KEY=" + tool("pubkey", TEST_KEY).stdout.strip()
        loopback = ["-DVL2_%s=127.0.0.1:18480" % s for s in ("FILE_SERVER", "REPORT_SERVER", "SITE_HOST")]
        for defines, configures in [
                (loopback, True),
                (loopback[:2] + ["-DVL2_SITE_HOST=www.corvalen.co.kr"], False),
                (loopback[1:] + ["-DVL2_FILE_SERVER=https://127.0.0.1.example.com"], False),
                (loopback[1:] + ["-DVL2_FILE_SERVER=https://localhost:18443"], True),
                ([], False),  # the vendor's hosts are the defaults
                (["-DVL2_ALLOW_TEST_KEY=ON"], True)]:
            result = self.configure(key, *defines)
            self.assertEqual(result.returncode == 0, configures, (defines, result.stderr))
            if not configures:
                flat = " ".join(result.stderr.split())
                self.assertIn("is the test key", flat, defines)
                self.assertIn("-DVL2_ALLOW_TEST_KEY=ON", flat, defines)

    def test_a_server_setting_in_another_form_than_scheme_host_and_port_is_refused(self):
        key = "-DVL2_RELEASE_PUBLIC_KEY=" + tool("pubkey", TEST_KEY).stdout.strip()
        for setting in ("ftp://127.0.0.1", "htps://localhost:18443", "127.0.0.1:18480/velmora2"):
            result = self.configure(key, "-DVL2_REPORT_SERVER=" + setting)
            self.assertNotEqual(result.returncode, 0, setting)
            flat = " ".join(result.stderr.split())
            self.assertIn('VL2_REPORT_SERVER ("%s") is not a server setting' % setting, flat)


if __name__ == "__main__":
    unittest.main()
