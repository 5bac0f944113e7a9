"""nginx as the vendor's server (vendor_server): files of a site, the manifest
that no cache may keep, reports answered empty and logged apart, and a clean stop."""
import http.client
import os
import pwd
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "harness"))
import nginx_server  # noqa: E402
import tls_certificates  # noqa: E402
from winenv import wait_until  # noqa: E402

MANIFEST = b"version=2.01\r\ndate=20061231\r\ncomment=x\r\ndownload=http://127.0.0.1/velmora2/files/2.01.cvz\r\n"


def get(port, path, headers=None, tls=None):
    """A GET on the site; `tls`: an ssl context to ask https://localhost with."""
    if tls:
        connection = http.client.HTTPSConnection(tls_certificates.HOST, port, timeout=10, context=tls)
    else:
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    try:
        connection.request("GET", path, headers=headers or {})
        response = connection.getresponse()
        return response.status, dict(response.getheaders()), response.read()
    finally:
        connection.close()


class VendorSite(unittest.TestCase):
    def setUp(self):
        self.dir = nginx_server.site_folder("vendor-site-")
        self.site = self.dir / "site"
        (self.site / "velmora2" / "update").mkdir(parents=True)
        (self.site / "velmora2" / "files").mkdir(parents=True)
        self.manifest = self.site / "velmora2" / "update" / "update.inf"
        self.manifest.write_bytes(MANIFEST)
        self.package = os.urandom(300000)
        (self.site / "velmora2" / "files" / "2.01.cvz").write_bytes(self.package)
        self.server = nginx_server.NginxServer(self.site, self.dir / "run", nginx_server.free_port())
        self.server.start()

    def tearDown(self):
        self.server.stop()
        shutil.rmtree(self.dir, ignore_errors=True)

    def test_a_package_is_served_whole_with_its_length(self):
        status, headers, body = get(self.server.port, "/velmora2/files/2.01.cvz")
        self.assertEqual(status, 200)
        self.assertEqual(headers["Content-Length"], str(len(self.package)))
        self.assertEqual(body, self.package)
        self.assertEqual(len(self.server.requests_for("/velmora2/files/2.01.cvz")), 1)

    def test_only_manifest_packages_file_lists_and_reports_are_served(self):
        files = self.site / "velmora2" / "files"
        (files / "2.01.list").write_bytes(b"signed file list")
        (files / ".2.02.cvz.4242.0badf00d").write_bytes(b"half a package")  # cvztool release at work
        (files / "release.pem").write_bytes(b"-----BEGIN PRIVATE KEY-----")
        (self.site / ".cvztool.lock").write_bytes(b"")
        (self.site / ".git").mkdir()
        (self.site / ".git" / "config").write_bytes(b"[remote]")
        (self.site / "notes.txt").write_bytes(b"what to release next")
        (self.site / "index.html").write_bytes(b"<html>")
        (self.dir / "secret").write_bytes(b"outside the site")
        (files / "2.03.cvz").symlink_to(self.dir / "secret")
        (files / "2.04.cvz").symlink_to("2.01.cvz")
        cases = [  # path, extra headers, status, body (None: not looked at)
            ("/velmora2/files/.2.02.cvz.4242.0badf00d", {}, 404, None),
            ("/velmora2/files/release.pem", {}, 404, None),
            ("/.cvztool.lock", {}, 404, None),
            ("/.git/config", {}, 404, None),
            ("/notes.txt", {}, 404, None),
            ("/", {}, 404, None),
            ("/velmora2/", {}, 404, None),
            ("/velmora2/files/", {}, 404, None),
            (nginx_server.MANIFEST_PATH, {}, 200, MANIFEST),
            ("/velmora2/files/2.01.cvz", {}, 200, self.package),
            ("/velmora2/files/2.01.list", {}, 200, b"signed file list"),
            ("/velmora2/files/2.01.cvz", {"Range": "bytes=1000-1999"}, 206, self.package[1000:2000]),
            # One range per request: more are answered with the whole file.
            ("/velmora2/files/2.01.cvz", {"Range": "bytes=0-9,1000-1999"}, 200, self.package),
            # No link is followed, whether it leads out of the site or not.
            ("/velmora2/files/2.03.cvz", {}, 403, None),
            ("/velmora2/files/2.04.cvz", {}, 403, None),
            (nginx_server.REPORT_PATH + "?jaehuid=VL2B2.01", {}, 200, b""),
        ]
        for path, headers, status, body in cases:
            with self.subTest(path=path, headers=headers):
                got_status, got_headers, got_body = get(self.server.port, path, headers)
                self.assertEqual(got_status, status)
                if body is not None:
                    self.assertEqual((got_headers["Content-Length"], got_body), (str(len(body)), body))

    def test_the_manifest_says_no_cache_and_the_package_does_not(self):
        status, headers, body = get(self.server.port, nginx_server.MANIFEST_PATH)
        self.assertEqual((status, body), (200, MANIFEST))
        self.assertEqual(headers.get("Cache-Control"), "no-cache")
        self.assertEqual(headers["Content-Length"], str(len(MANIFEST)))
        self.assertNotIn("Transfer-Encoding", headers)
        _, headers, _ = get(self.server.port, "/velmora2/files/2.01.cvz")
        self.assertNotIn("Cache-Control", headers)

    def test_a_manifest_replaced_in_the_same_second_at_the_same_length_is_not_answered_unchanged(self):
        _, first, _ = get(self.server.port, nginx_server.MANIFEST_PATH)
        stat = self.manifest.stat()
        newer = MANIFEST.replace(b"2.01", b"2.02")
        self.assertEqual(len(newer), len(MANIFEST))
        self.manifest.write_bytes(newer)
        os.utime(self.manifest, ns=(stat.st_atime_ns, stat.st_mtime_ns))
        validators = {"If-Modified-Since": first["Last-Modified"]}
        if "ETag" in first:
            validators["If-None-Match"] = first["ETag"]
        status, _, body = get(self.server.port, nginx_server.MANIFEST_PATH, validators)
        self.assertEqual((status, body), (200, newer))

    def test_reports_are_answered_empty_and_logged_apart(self):
        install = "/installax.asp?ma=00-0C-29-3A-5B-7C&inip=10.0.0.5&jaehuid=VL2B2.01P1"
        removal = "/installax.asp?ma=00-0C-29-3A-5B-7C&inip=10.0.0.5&jaehuid=VL2BDEL2.01"
        for request in (install, removal):
            status, headers, body = get(self.server.port, request)
            self.assertEqual((status, headers["Content-Length"], body), (200, "0", b""))
        get(self.server.port, nginx_server.MANIFEST_PATH)
        # nginx writes a request's log line after sending its answer.
        lines = wait_until(lambda: self.server.report_lines() if len(self.server.report_lines()) >= 2 else None, 5)
        self.assertEqual(len(lines or []), 2, lines)
        self.assertTrue(lines[0].endswith("\t127.0.0.1\tma=00-0C-29-3A-5B-7C\tinip=10.0.0.5\tjaehuid=VL2B2.01P1"),
                        lines[0])
        self.assertTrue(lines[1].endswith("\tjaehuid=VL2BDEL2.01"), lines[1])
        # The access log counts them as well, but only the report log keeps their query.
        self.assertEqual(len(self.server.requests_for(nginx_server.REPORT_PATH)), 2)
        self.assertFalse([line for line in self.server.access_lines() if "00-0C-29" in line or "10.0.0.5" in line])
        self.assertEqual(len(wait_until(lambda: self.server.requests_for(nginx_server.MANIFEST_PATH), 5)), 1)

    def test_a_missing_manifest_is_a_404_that_is_no_manifest(self):
        self.manifest.unlink()
        status, _, body = get(self.server.port, nginx_server.MANIFEST_PATH)
        self.assertEqual(status, 404)
        self.assertFalse(body.strip().startswith(b"version"))

    def test_stopping_ends_nginx_and_frees_the_port(self):
        master = int((self.dir / "run" / "nginx.pid").read_text())
        self.assertEqual(master, self.server.process.pid)  # serve.sh became nginx: one process to stop
        workers = wait_until(lambda: subprocess.run(["pgrep", "-P", str(master)], stdout=subprocess.PIPE).stdout.split(), 5)
        self.assertTrue(workers)
        self.server.stop()
        self.assertEqual(self.server.process.returncode, 0)
        for pid in [master] + [int(w) for w in workers]:
            with self.assertRaises(ProcessLookupError):
                os.kill(pid, 0)
        with self.assertRaises(OSError):
            socket.create_connection(("127.0.0.1", self.server.port), timeout=1).close()

    def test_everything_nginx_writes_stays_in_the_run_folder(self):
        get(self.server.port, "/velmora2/files/absent.cvz")
        self.assertIn("absent.cvz", self.server.error_log())  # errors reach our log, not the system's
        self.assertTrue((self.dir / "run" / "client_body").is_dir())
        self.assertEqual(sorted(p.name for p in self.dir.iterdir()), ["run", "site"])


class VendorSiteOverTls(unittest.TestCase):
    def test_only_https_is_answered_and_every_request_is_logged_with_its_protocol(self):
        folder = nginx_server.site_folder("vendor-site-tls-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        authority = tls_certificates.CertificateAuthority(folder, "authority")
        site = folder / "site"
        (site / "velmora2" / "update").mkdir(parents=True)
        (site / "velmora2" / "update" / "update.inf").write_bytes(MANIFEST)
        server = nginx_server.NginxServer(site, folder / "run", nginx_server.free_port(), tls=authority.issue("server"))
        server.start()
        self.addCleanup(server.stop)
        trusting = ssl.create_default_context(cafile=str(authority.root.certificate))
        report = nginx_server.REPORT_PATH + "?ma=00-0C-29-3A-5B-7C&inip=10.0.0.5&jaehuid=VL2U2.02P1"
        self.assertEqual(get(server.port, nginx_server.MANIFEST_PATH, tls=trusting)[::2], (200, MANIFEST))
        self.assertEqual(get(server.port, report, tls=trusting)[::2], (200, b""))
        # No plain HTTP beside it to fall back to.
        status, _, body = get(server.port, nginx_server.MANIFEST_PATH)
        self.assertEqual(status, 400)
        self.assertNotIn(b"version", body)
        logged = wait_until(lambda: [line for line in server.access_lines() if '" 200 ' in line], 5)
        self.assertEqual(len(logged), 2, server.access_lines())
        for line in logged:
            self.assertRegex(line, r" TLSv1\.[23]$")
        self.assertTrue(wait_until(server.report_lines, 5)[0].endswith("\tjaehuid=VL2U2.02P1"))


@unittest.skipUnless(os.geteuid() == 0, "serve.sh chooses the workers' user only when started by root, "
                                         "and only root can give a site another owner")
class WorkersStartedByRoot(unittest.TestCase):
    def test_workers_run_as_the_sites_owner_or_nobody_and_a_site_they_cannot_read_is_refused(self):
        cases = [  # owner of the site, mode of the folder holding it, user of the workers (None: refused)
            ("root", 0o711, "nobody"),
            ("daemon", 0o711, "daemon"),
            ("root", 0o700, None),
        ]
        for owner, mode, worker in cases:
            with self.subTest(owner=owner, mode=oct(mode)):
                folder = Path(tempfile.mkdtemp(prefix="vendor-site-"))
                folder.chmod(mode)
                site = folder / "site"
                (site / "velmora2" / "files").mkdir(parents=True)
                (site / "velmora2" / "files" / "2.01.cvz").write_bytes(b"package")
                shutil.chown(site, owner)
                # Stopped in any case, so that a serve.sh that does not refuse leaves no nginx behind.
                server = nginx_server.NginxServer(site, folder / "run", nginx_server.free_port())
                try:
                    if worker is None:
                        with self.assertRaises(RuntimeError) as refused:
                            server.start()
                        output = str(refused.exception).split(": ", 1)[1]
                        self.assertEqual(output, "serve.sh: nginx's workers run as nobody, who cannot read %s: make it "
                                                 "and the folders above it readable by nobody, or start serve.sh as "
                                                 "the site's owner\n" % site)
                        self.assertIn("(exit 64)", str(refused.exception))
                        self.assertFalse((folder / "run" / "nginx.conf").exists())
                        continue
                    server.start()
                    workers = wait_until(lambda: subprocess.run(["pgrep", "-P", str(server.process.pid)],
                                                                stdout=subprocess.PIPE).stdout.split(), 5)
                    self.assertEqual({pwd.getpwuid(Path("/proc/%d" % int(w)).stat().st_uid).pw_name
                                      for w in workers}, {worker})
                    self.assertEqual(get(server.port, "/velmora2/files/2.01.cvz")[::2], (200, b"package"))
                finally:
                    server.stop()
                    shutil.rmtree(folder, ignore_errors=True)


class ServeScriptArguments(unittest.TestCase):
    def test_a_missing_site_or_a_bad_port_is_refused_before_nginx_starts(self):
        run = Path(tempfile.mkdtemp(prefix="vendor-site-"))
        try:
            for args in (["/nonexistent-site", "18481", str(run)], [str(run), "port", str(run)], [str(run)],
                         ["--tls", "/nonexistent.pem", "/nonexistent.key", str(run), "18481", str(run)],
                         ["--tls", str(run), "18481", str(run)]):
                result = subprocess.run(["bash", str(nginx_server.SERVE)] + args, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, timeout=10)
                self.assertEqual(result.returncode, 64, args)
            self.assertFalse((run / "nginx.conf").exists())
        finally:
            shutil.rmtree(run, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
