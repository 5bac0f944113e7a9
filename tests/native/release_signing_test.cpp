// The vendor's signing side: key files in openssl's PKCS#8 form, signatures that
// match the ed25519 standard, and the manifest lines a release engineer appends.
#include <string>

#include "framework/text.h"
#include "net/manifest.h"
#include "release/release_encoding.h"
#include "release/release_signature.h"
#include "tests/check.h"
#include "tests/native/scratch.h"
#include "test_release_key.h"
#include "cvztool/release_signing.h"

using release_encoding::DecodeHex;
using release_encoding::EncodeBase64;
using release_encoding::EncodeHex;
using release_signing::PrivateKey;

namespace {

PrivateKey KeyFromHex(const std::string& hex) {
    PrivateKey key;
    DecodeHex(hex, key.seed);
    return key;
}

std::string Pem(const std::string& der) {
    return "-----BEGIN PRIVATE KEY-----\n" + EncodeBase64(der) + "\n-----END PRIVATE KEY-----\n";
}

std::string Der(const std::string& hex) {
    std::string bytes;
    DecodeHex(hex, bytes);
    return bytes;
}

const char kPkcs8Prefix[] = "302e020100300506032b657004220420";

}  // namespace

TEST_CASE(release_signing, keys_and_signatures_match_the_ed25519_standard_vectors) {
    // RFC 8032, section 7.1, tests 1 and 2.
    PrivateKey first = KeyFromHex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
    CHECK_EQ(EncodeHex(release_signing::PublicKeyOf(first)),
             std::string("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"));
    CHECK_EQ(EncodeHex(release_signing::SignMessage(first, "")),
             std::string("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46b"
                         "d25bf5f0595bbe24655141438e7a100b"));
    PrivateKey second = KeyFromHex("4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb");
    CHECK_EQ(EncodeHex(release_signing::PublicKeyOf(second)),
             std::string("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c"));
    CHECK_EQ(EncodeHex(release_signing::SignMessage(second, "\x72")),
             std::string("92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c"
                         "387b2eaeb4302aeeb00d291612bb0c00"));
}

TEST_CASE(release_signing, the_test_key_file_reads_and_writes_back_byte_for_byte) {
    PrivateKey key;
    std::string error;
    CHECK(release_signing::ParsePrivateKeyPem(VL2_TEST_PRIVATE_KEY_PEM, key, error));
    CHECK_EQ(key.seed.size(), static_cast<size_t>(32));
    CHECK_EQ(release_signing::PrivateKeyPem(key), std::string(VL2_TEST_PRIVATE_KEY_PEM));
    // Line breaks as Windows editors leave them and text before the block are fine.
    PrivateKey again;
    std::string crlf = "made by openssl genpkey\r\n" + text::ReplaceAll(VL2_TEST_PRIVATE_KEY_PEM, "\n", "\r\n");
    CHECK(release_signing::ParsePrivateKeyPem(crlf, again, error));
    CHECK(again.seed == key.seed);
}

TEST_CASE(release_signing, key_files_in_any_other_form_are_refused_with_a_reason) {
    PrivateKey key;
    key.seed = "unchanged";
    std::string error;
    std::string seed(32, '\x42');
    CHECK(release_signing::ParsePrivateKeyPem(Pem(Der(kPkcs8Prefix) + seed), key, error));
    CHECK(key.seed == seed);
    key.seed = "unchanged";

    CHECK(!release_signing::ParsePrivateKeyPem("", key, error));
    CHECK(error.find("BEGIN PRIVATE KEY") != std::string::npos);
    CHECK(!release_signing::ParsePrivateKeyPem("-----BEGIN ENCRYPTED PRIVATE KEY-----\nMIGb\n-----END ENCRYPTED "
                                               "PRIVATE KEY-----\n",
                                               key, error));
    CHECK(error.find("encrypted") != std::string::npos);
    CHECK(!release_signing::ParsePrivateKeyPem("-----BEGIN RSA PRIVATE KEY-----\nMIIB\n-----END RSA PRIVATE KEY-----\n",
                                               key, error));
    CHECK(error.find("RSA PRIVATE KEY") != std::string::npos);
    CHECK(!release_signing::ParsePrivateKeyPem("-----BEGIN PRIVATE KEY-----\nMC4CAQAw\n", key, error));
    CHECK(error.find("END PRIVATE KEY") != std::string::npos);
    CHECK(!release_signing::ParsePrivateKeyPem("-----BEGIN PRIVATE KEY-----\nMC4*AQAw\n-----END PRIVATE KEY-----\n",
                                               key, error));
    CHECK(error.find("base64") != std::string::npos);
    // One byte short, one byte long, and the form that carries the public key too.
    CHECK(!release_signing::ParsePrivateKeyPem(Pem(Der(kPkcs8Prefix) + seed.substr(1)), key, error));
    CHECK(error.find("48-byte") != std::string::npos);
    CHECK(!release_signing::ParsePrivateKeyPem(Pem(Der(kPkcs8Prefix) + seed + "x"), key, error));
    CHECK(!release_signing::ParsePrivateKeyPem(
        Pem(Der("3053020101300506032b657004220420") + seed + Der("a123032100") + std::string(32, '\x01')), key, error));
    CHECK(error.find("48-byte") != std::string::npos);
    // An X25519 key has the same shape but is another algorithm.
    CHECK(!release_signing::ParsePrivateKeyPem(Pem(Der("302e020100300506032b656e04220420") + seed), key, error));
    CHECK(error.find("not an ed25519 key") != std::string::npos);
    std::string twoKeys = Pem(Der(kPkcs8Prefix) + seed) + Pem(Der(kPkcs8Prefix) + seed);
    CHECK(!release_signing::ParsePrivateKeyPem(twoKeys, key, error));
    CHECK(key.seed == "unchanged");
}

TEST_CASE(release_signing, generated_keys_differ_and_sign_what_their_public_half_verifies) {
    PrivateKey a = release_signing::GeneratePrivateKey();
    PrivateKey b = release_signing::GeneratePrivateKey();
    CHECK(a.seed != b.seed);
    std::string sha256(64, '0');
    std::string signature =
        EncodeBase64(release_signing::SignMessage(a, release_signature::SignedMessage("2.01", sha256)));
    CHECK(release_signature::VerifyRelease(release_signing::PublicKeyOf(a), "2.01", sha256, signature) ==
          release_signature::ReleaseCheck::ok);
    CHECK(release_signature::VerifyRelease(release_signing::PublicKeyOf(b), "2.01", sha256, signature) ==
          release_signature::ReleaseCheck::badSignature);
}

TEST_CASE(release_signing, the_release_lines_parse_back_into_a_manifest_that_verifies) {
    scratch::Folder folder;
    std::string package = folder / "2.01.cvz";
    scratch::WriteBytes(package, "abc");
    PrivateKey key = KeyFromHex("4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb");
    std::string lines = release_signing::SignReleaseLines(key, "2.01", package);
    CHECK_EQ(lines.substr(0, 72),
             std::string("sha256=ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\n"));
    CHECK_EQ(lines.size(), static_cast<size_t>(72 + 10 + 88 + 1));
    UpdateManifest m;
    CHECK(ParseManifest("version=2.01\ndownload=http://h/2.01.cvz\n" + lines, m));
    CHECK(release_signature::VerifyRelease(release_signing::PublicKeyOf(key), m.version, m.sha256, m.signature) ==
          release_signature::ReleaseCheck::ok);
    CHECK(release_signature::FileMatchesDigest(package, m.sha256));
}

TEST_CASE(release_signing, versions_the_installer_refuses_and_unreadable_packages_are_not_signed) {
    scratch::Folder folder;
    scratch::WriteBytes(folder / "p.cvz", "abc");
    PrivateKey key = KeyFromHex("4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb");
    const char* refused[] = {"", " 2.01", "2.01 ", "..", "a\\b", "COM1", "nul.txt", "2.01version=", "2\n01"};
    for (const char* version : refused) {
        int cause = -1;
        try {
            release_signing::SignReleaseLines(key, version, folder / "p.cvz");
        } catch (const release_signing::SigningError& e) {
            cause = e.cause;
        }
        if (cause != release_signing::SigningError::refusedVersion) CHECK_EQ(std::string(version), std::string("refused"));
    }
    int cause = -1;
    try {
        release_signing::SignReleaseLines(key, "2.01", folder / "absent.cvz");
    } catch (const release_signing::SigningError& e) {
        cause = e.cause;
    }
    CHECK_EQ(cause, static_cast<int>(release_signing::SigningError::unreadablePackage));
}
