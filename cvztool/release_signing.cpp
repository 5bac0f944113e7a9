#include "cvztool/release_signing.h"

#include "app/version_text.h"
#include "framework/file.h"
#include "release/gcrypt_owners.h"
#include "release/release_encoding.h"
#include "release/release_key.h"
#include "release/release_signature.h"

using gcrypt_owners::Context;
using gcrypt_owners::Mpi;
using gcrypt_owners::Sexp;

namespace release_signing {

namespace {

constexpr size_t kSeedSize = 32;
constexpr size_t kHalfSignature = 32;
// SEQUENCE { INTEGER 0, SEQUENCE { OID 1.3.101.112 }, OCTET STRING { OCTET STRING (32) } }
const char kPkcs8Prefix[] = "\x30\x2e\x02\x01\x00\x30\x05\x06\x03\x2b\x65\x70\x04\x22\x04\x20";
constexpr size_t kPkcs8PrefixSize = sizeof kPkcs8Prefix - 1;
const char kEd25519Oid[] = "\x06\x03\x2b\x65\x70";
const char kBegin[] = "-----BEGIN ";
const char kBeginKey[] = "-----BEGIN PRIVATE KEY-----";
const char kEndKey[] = "-----END PRIVATE KEY-----";
// A key file is a few lines; anything much larger is not one.
constexpr uint64_t kLargestKeyFile = 64 * 1024;

void StartLibrary() {
    if (!release_key::StartCryptoLibrary())
        throw SigningError(SigningError::libraryFailure, "libgcrypt 1.10 or later could not be started");
}

Sexp PrivateKeyExpression(const PrivateKey& key, const std::string& publicKey) {
    Sexp expression =
        publicKey.empty()
            ? gcrypt_owners::BuildSexp("(private-key(ecc(curve Ed25519)(flags eddsa)(d %b)))", key.seed)
            : gcrypt_owners::BuildSexp("(private-key(ecc(curve Ed25519)(flags eddsa)(q %b)(d %b)))", publicKey,
                                       key.seed);
    if (!expression) throw SigningError(SigningError::libraryFailure, "libgcrypt could not take the private key");
    return expression;
}

std::string SignatureHalf(gcry_sexp_t signature, const char* name) {
    Sexp token(gcry_sexp_find_token(signature, name, 0));
    size_t length = 0;
    const char* data = token ? gcry_sexp_nth_data(token.get(), 1, &length) : nullptr;
    if (!data || length != kHalfSignature)
        throw SigningError(SigningError::libraryFailure, "libgcrypt returned a signature of an unexpected form");
    return std::string(data, length);
}

bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

bool ParsePrivateKeyPem(const std::string& pem, PrivateKey& key, std::string& error) {
    size_t begin = pem.find(kBegin);
    if (begin == std::string::npos) {
        error = "no PEM block: expected a line \"-----BEGIN PRIVATE KEY-----\"";
        return false;
    }
    if (pem.compare(begin, sizeof kBeginKey - 1, kBeginKey) != 0) {
        size_t labelEnd = pem.find("-----", begin + sizeof kBegin - 1);
        std::string label = pem.substr(begin + sizeof kBegin - 1, labelEnd == std::string::npos
                                                                      ? 0
                                                                      : labelEnd - begin - (sizeof kBegin - 1));
        if (label == "ENCRYPTED PRIVATE KEY")
            error = "the key is encrypted; write a plain copy with `openssl pkey -in KEY -out PLAIN` and keep it safe";
        else
            error = "a \"" + label + "\" block, not a \"PRIVATE KEY\" (PKCS#8) block";
        return false;
    }
    size_t bodyStart = begin + sizeof kBeginKey - 1;
    size_t end = pem.find(kEndKey, bodyStart);
    if (end == std::string::npos) {
        error = "the PRIVATE KEY block has no \"-----END PRIVATE KEY-----\" line";
        return false;
    }
    if (pem.find(kBegin, end) != std::string::npos) {
        error = "more than one PEM block; a key file holds exactly one key";
        return false;
    }
    std::string body;
    for (size_t i = bodyStart; i < end; ++i)
        if (!IsWhiteSpace(pem[i])) body += pem[i];
    std::string der;
    if (!release_encoding::DecodeBase64(body, der)) {
        error = "the PRIVATE KEY block is not valid base64";
        return false;
    }
    if (der.size() != kPkcs8PrefixSize + kSeedSize || der.compare(0, kPkcs8PrefixSize, kPkcs8Prefix, kPkcs8PrefixSize) != 0) {
        if (der.find(kEd25519Oid) != std::string::npos)
            error = "an ed25519 key in a PKCS#8 form this tool does not read; only the 48-byte form that "
                    "`openssl genpkey -algorithm ed25519` writes";
        else
            error = "not an ed25519 key (make one with `cvztool keygen` or `openssl genpkey -algorithm ed25519`)";
        return false;
    }
    key.seed = der.substr(kPkcs8PrefixSize);
    return true;
}

bool ReadSmallFile(const std::string& path, uint64_t largest, std::string& contents, std::string& error,
                   const char* tooLarge) {
    try {
        File file;
        file.Open(path, File::modeRead);
        uint64_t length = file.GetLength();
        if (length > largest) {
            error = path + tooLarge;
            return false;
        }
        contents.resize(static_cast<size_t>(length));
        if (!contents.empty()) contents.resize(file.Read(&contents[0], static_cast<unsigned>(contents.size())));
        file.Close();
        return true;
    } catch (const FileException& e) {
        error = "cannot read " + path + " (system error " + std::to_string(e.osError) + ")";
        return false;
    }
}

bool ReadPrivateKeyFile(const std::string& path, PrivateKey& key, std::string& error) {
    std::string pem;
    if (!ReadSmallFile(path, kLargestKeyFile, pem, error, " is too large to be a key file")) return false;
    if (!ParsePrivateKeyPem(pem, key, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

std::string PrivateKeyPem(const PrivateKey& key) {
    std::string der = std::string(kPkcs8Prefix, kPkcs8PrefixSize) + key.seed;
    return std::string(kBeginKey) + "\n" + release_encoding::EncodeBase64(der) + "\n" + kEndKey + "\n";
}

PrivateKey GeneratePrivateKey() {
    StartLibrary();
    // A handful of draws: the chance that even one is refused is about 2^-30.
    for (int attempt = 0; attempt < 8; ++attempt) {
        PrivateKey key;
        key.seed.resize(kSeedSize);
        gcry_randomize(&key.seed[0], kSeedSize, GCRY_VERY_STRONG_RANDOM);
        if (release_key::CheckPublicKey(PublicKeyOf(key)) == release_key::KeyCheck::usable) return key;
    }
    throw SigningError(SigningError::libraryFailure, "the random source gave no usable key");
}

std::string PublicKeyOf(const PrivateKey& key) {
    StartLibrary();
    Sexp expression = PrivateKeyExpression(key, "");
    gcry_ctx_t made = nullptr;
    if (gcry_mpi_ec_new(&made, expression.get(), nullptr) != 0)
        throw SigningError(SigningError::libraryFailure, "libgcrypt could not take the private key");
    Context context(made);
    // "q@eddsa" is the public point in the 32-byte encoding that signatures use.
    Mpi q(gcry_mpi_ec_get_mpi("q@eddsa", context.get(), 1));
    unsigned bits = 0;
    const void* bytes = q ? gcry_mpi_get_opaque(q.get(), &bits) : nullptr;
    if (!bytes || bits != release_key::kPublicKeySize * 8)
        throw SigningError(SigningError::libraryFailure, "libgcrypt gave a public key of an unexpected form");
    return std::string(static_cast<const char*>(bytes), release_key::kPublicKeySize);
}

std::string SignMessage(const PrivateKey& key, const std::string& message) {
    Sexp privateKey = PrivateKeyExpression(key, PublicKeyOf(key));
    Sexp data = gcrypt_owners::BuildSexp("(data(flags eddsa)(hash-algo sha512)(value %b))", message);
    if (!data) throw SigningError(SigningError::libraryFailure, "libgcrypt could not take the message");
    gcry_sexp_t signed_ = nullptr;
    if (gcry_pk_sign(&signed_, data.get(), privateKey.get()) != 0)
        throw SigningError(SigningError::libraryFailure, "libgcrypt could not sign");
    Sexp signature(signed_);
    return SignatureHalf(signature.get(), "r") + SignatureHalf(signature.get(), "s");
}

bool IsSignableVersion(const std::string& version) {
    // The parser removes every "version=" from the line, so such a version could
    // never be given back as it was signed.
    return version_text::IsPlainFileName(version) && version.find("version=") == std::string::npos;
}

std::string SignReleaseLines(const PrivateKey& key, const std::string& version, const std::string& packagePath) {
    if (!IsSignableVersion(version))
        throw SigningError(SigningError::refusedVersion,
                           "the installer refuses the version \"" + version +
                               "\": it must be a plain file name, not a device name, without outer blanks");
    std::string digest;
    if (!release_signature::FileSha256(packagePath, digest))
        throw SigningError(SigningError::unreadablePackage, "cannot read the package " + packagePath);
    std::string sha256 = release_encoding::EncodeHex(digest);
    std::string signature =
        release_encoding::EncodeBase64(SignMessage(key, release_signature::SignedMessage(version, sha256)));
    // Checked as the installer will check it, so that a release that leaves this
    // tool is one the installer accepts.
    if (release_signature::VerifyRelease(PublicKeyOf(key), version, sha256, signature) !=
        release_signature::ReleaseCheck::ok)
        throw SigningError(SigningError::libraryFailure,
                           "the signature just made does not verify; the key's public half is refused by the installer");
    return "sha256=" + sha256 + "\nsignature=" + signature + "\n";
}

}  // namespace release_signing
