"""Authenticode signing with a throwaway certificate: every program in the
zip and the MSI verify with osslsigncode, and a copy changed after signing
fails on its digest; without a certificate nothing is signed; signing
options that do not fit together are refused."""
import os
import shutil
import subprocess
import tempfile
import unittest
import zipfile

from support import MSI, VERSION, WORK, ZIP, package

PROGRAMS = ["Quorvane.exe", "x86/quorvane-cli.exe", "x64/quorvane-cli.exe"]


def verify(path, ca):
    """osslsigncode's verdict on `path`'s signature, trusting `ca`."""
    return subprocess.run(["osslsigncode", "verify", "-CAfile", ca, "-in", path], capture_output=True, text=True)


def tampered_copy(path, copy):
    """`path` with one byte of its signed content changed, written to `copy`:
    in the MSI a byte of the embedded cabinet (its stream starts at a sector
    with "MSCF"), in a program a byte of its middle, far from the signature
    at the end."""
    with open(path, "rb") as f:
        data = bytearray(f.read())
    cabinet = data.find(b"MSCF")
    data[cabinet + 64 if cabinet >= 0 else len(data) // 2] ^= 0xFF
    with open(copy, "wb") as f:
        f.write(data)
    return copy


class Package_Signing(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="quorvane-sign-")
        cls.cert, cls.key = os.path.join(cls.tmp, "cert.pem"), os.path.join(cls.tmp, "key.pem")
        cls.pkcs12, cls.password = os.path.join(cls.tmp, "cert.p12"), os.path.join(cls.tmp, "password")
        with open(cls.password, "w") as f:
            f.write("throwaway-test-password\n")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-keyout", cls.key, "-out", cls.cert, "-subj", "/CN=Quorvane Test Signing",
                        "-addext", "extendedKeyUsage=codeSigning", "-addext", "keyUsage=digitalSignature"],
                       check=True, capture_output=True)
        subprocess.run(["openssl", "pkcs12", "-export", "-in", cls.cert, "-inkey", cls.key,
                        "-out", cls.pkcs12, "-passout", "file:" + cls.password], check=True, capture_output=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp)

    def assert_fails_on_digest(self, path):
        """A signed file changed afterwards: the signature is there, its
        digest no longer fits the content."""
        result = verify(tampered_copy(path, path + ".tampered"), self.cert)
        said = result.stdout + result.stderr
        self.assertEqual(result.returncode, 1, said)
        # "message digest" for programs, "DigitalSignature" for the MSI.
        self.assertRegex(said, r"Calculated (message digest|DigitalSignature) *: [0-9A-F]+ +MISMATCH!!!")
        self.assertIn("Signature verification: failed", said)

    def assert_unsigned(self, path):
        """No signature at all: not a bad one, none."""
        result = verify(path, self.cert)
        said = result.stdout + result.stderr
        self.assertEqual(result.returncode, 1, said)
        self.assertIn("Unable to extract existing signature", said)
        self.assertNotIn("MISMATCH", said)

    def check_signed(self, dist):
        msi = os.path.join(dist, os.path.basename(MSI))
        paths = {"MSI": msi}
        with zipfile.ZipFile(os.path.join(dist, os.path.basename(ZIP))) as archive:
            for name in PROGRAMS:
                paths[name] = os.path.join(self.tmp, os.path.basename(os.path.dirname(name)) + "-" + os.path.basename(name))
                with open(paths[name], "wb") as f:
                    f.write(archive.read(name))
        for name, path in paths.items():
            with self.subTest(file=name):
                result = verify(path, self.cert)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertIn("Signature verification: ok", result.stdout + result.stderr)
                self.assert_fails_on_digest(path)

    def test_certificate_forms_sign_programs_and_msi(self):
        forms = {
            "PEM certificate and key": ["--cert", self.cert, "--key", self.key],
            "PKCS#12 with a password file": ["--pkcs12", self.pkcs12, "--pass-file", self.password],
        }
        for form, args in forms.items():
            with self.subTest(form=form):
                dist = os.path.join(WORK, "dist-signed")
                run = package("--dist", dist, *args)
                self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
                self.assertNotIn("NOT signed", run.stdout)
                self.assertIn("no timestamp server set", run.stdout)
                self.assertNotIn("throwaway-test-password", run.stdout + run.stderr)
                self.check_signed(dist)

    def test_unsigned_release_has_no_signatures(self):
        with self.subTest(file="MSI"):
            self.assert_unsigned(MSI)
        with zipfile.ZipFile(ZIP) as archive:
            for name in PROGRAMS:
                with self.subTest(file=name):
                    path = os.path.join(self.tmp, "unsigned.exe")
                    with open(path, "wb") as f:
                        f.write(archive.read(name))
                    self.assert_unsigned(path)

    def test_refuses_signing_options_that_do_not_fit(self):
        cases = [
            (["--cert", "CERT"], "--cert and --key go together"),
            (["--key", "KEY"], "--cert and --key go together"),
            (["--pkcs12", "P12", "--cert", "CERT", "--key", "KEY"], "not both"),
            (["--cert", "/nonexistent/cert.pem", "--key", "KEY"], "cannot read the certificate"),
            (["--pkcs12", "P12", "--pass-file", "/nonexistent/password"], "cannot read the password file"),
            (["--version", "1.0"], "MAJOR.MINOR.PATCH"),
        ]
        for args, message in cases:
            args = [{"CERT": self.cert, "KEY": self.key, "P12": self.pkcs12}.get(a, a) for a in args]
            with self.subTest(args=args):
                run = package("--dist", os.path.join(WORK, "dist-refused"), *args)
                self.assertNotEqual(run.returncode, 0)
                self.assertIn(message, run.stderr)
                self.assertFalse(os.path.exists(os.path.join(WORK, "dist-refused", f"Quorvane-{VERSION}.msi")))


if __name__ == "__main__":
    unittest.main()
