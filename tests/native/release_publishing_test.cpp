// cvztool release, called as a function: what it writes into SITE, read back with the
// installer's own manifest parser, archive reader and signature check, and what it
// refuses without changing SITE.
#include <filesystem>
#include <map>

#include "archive/archive_reader.h"
#include "net/manifest.h"
#include "release/file_list.h"
#include "release/release_signature.h"
#include "tests/check.h"
#include "tests/native/scratch.h"
#include "tools/cvztool/release_command.h"
#include "tools/cvztool/release_signing.h"

namespace fs = std::filesystem;
using release_command::Publish;
using release_command::ReleaseOptions;
using release_command::ReleaseRefused;

namespace {

// "새 스킨" in UTF-8 as the command line gives it, and in code page 949 as the
// installer reads it.
const char kCommentUtf8[] = "\xEC\x83\x88 \xEC\x8A\xA4\xED\x82\xA8";
const char kComment949[] = "\xBB\xF5 \xBD\xBA\xC5\xB2";

struct Release {
    scratch::Folder root;
    std::string source = root.path() + "/suite";
    std::string site = root.path() + "/site";
    std::string keyFile = root.path() + "/release.pem";
    release_signing::PrivateKey key;

    Release() {
        key.seed = std::string(32, '\x5A');
        scratch::WriteBytes(keyFile, release_signing::PrivateKeyPem(key));
        fs::create_directories(source + "/BIN");
        fs::create_directories(source + "/SKIN/LOOKUP");
        scratch::WriteBytes(source + "/BIN/Cubelet.exe", std::string("MZ") + std::string(5000, '\x90'));
        scratch::WriteBytes(source + "/BIN/empty.dll", "");
    }

    ReleaseOptions Options(const std::string& version) const {
        ReleaseOptions options;
        options.keyFile = keyFile;
        options.version = version;
        options.fromFolder = source;
        options.site = site;
        options.baseUrl = "http://127.0.0.1:18480/";
        options.date = "20061231";
        options.comment = kCommentUtf8;
        return options;
    }

    std::string ManifestPath() const { return site + "/velmora2/update/update.inf"; }
    std::string PackagePath(const std::string& version) const { return site + "/velmora2/files/" + version + ".cvz"; }
    std::string LockPath() const { return site + "/.cvztool.lock"; }

    UpdateManifest Manifest() const {
        UpdateManifest fields;
        CHECK(ParseManifest(scratch::ReadBytes(ManifestPath()), fields));
        return fields;
    }

    // Every file under SITE (temporary names included) with its bytes.
    std::map<std::string, std::string> SiteContents() const {
        std::map<std::string, std::string> contents;
        std::error_code ignored;
        if (!fs::exists(site, ignored)) return contents;
        for (const auto& entry : fs::recursive_directory_iterator(site))
            contents[entry.path().string()] =
                entry.is_directory() ? "<folder>" : scratch::ReadBytes(entry.path().string());
        return contents;
    }

    bool Refused(const ReleaseOptions& options) const {
        try {
            Publish(options);
        } catch (const ReleaseRefused&) {
            return true;
        }
        return false;
    }
};

}  // namespace

TEST_CASE(release_publishing, the_manifest_parses_with_the_installers_parser_to_the_given_fields) {
    Release r;
    release_command::PublishedRelease published = Publish(r.Options("2.01"));
    CHECK_EQ(published.manifestPath, r.ManifestPath());
    UpdateManifest m = r.Manifest();
    CHECK_EQ(m.version, std::string("2.01"));
    CHECK_EQ(m.date, std::string("20061231"));
    CHECK_EQ(m.comment, std::string(kComment949));
    CHECK_EQ(m.downloadUrl, std::string("http://127.0.0.1:18480/velmora2/files/2.01.cvz"));
    CHECK_EQ(m.fileListUrl, std::string("http://127.0.0.1:18480/velmora2/files/2.01.list"));
    std::string text = scratch::ReadBytes(r.ManifestPath());
    CHECK_EQ(text, published.manifestText);
    CHECK_EQ(text.back(), '\n');
    // Exactly the package, its list, the manifest and the lock, which stays: no temporary file.
    std::map<std::string, std::string> files;
    for (const auto& entry : r.SiteContents())
        if (entry.second != "<folder>") files.insert(entry);
    CHECK_EQ(files.size(), size_t(4));
    CHECK(files.count(r.PackagePath("2.01")) == 1);
    CHECK(files.count(published.listPath) == 1);
    CHECK(files.count(r.ManifestPath()) == 1);
    CHECK(files.count(r.LockPath()) == 1);
}

TEST_CASE(release_publishing, the_signature_verifies_under_the_public_key_for_this_package_and_version) {
    Release r;
    Publish(r.Options("2.01"));
    UpdateManifest m = r.Manifest();
    std::string publicKey = release_signing::PublicKeyOf(r.key);
    CHECK(release_signature::FileMatchesDigest(r.PackagePath("2.01"), m.sha256));
    CHECK(release_signature::VerifyRelease(publicKey, "2.01", m.sha256, m.signature) ==
          release_signature::ReleaseCheck::ok);
    CHECK(release_signature::VerifyRelease(publicKey, "2.02", m.sha256, m.signature) ==
          release_signature::ReleaseCheck::badSignature);
    // The list too, bound to this version and package, listing every entry.
    file_list::FileList list;
    std::string listText = scratch::ReadBytes(r.PackagePath("2.01").substr(0, r.PackagePath("2.01").size() - 3) + "list");
    CHECK(file_list::ReadList(listText, publicKey, "2.01", m.sha256, list) == file_list::ListCheck::ok);
    CHECK_EQ(list.entries.size(), size_t(5));
}

TEST_CASE(release_publishing, a_release_says_what_an_update_from_the_published_one_fetches) {
    Release r;
    CHECK_EQ(Publish(r.Options("2.01")).updateCost, std::string());
    scratch::WriteBytes(r.source + "/BIN/Cubelet.exe", "the new suite");
    std::string cost = Publish(r.Options("2.02")).updateCost;
    CHECK(cost.find("An update from 2.01 fetches 1 of 5 files") == 0);
}

TEST_CASE(release_publishing, the_installers_reader_gets_every_file_back_from_the_published_package) {
    Release r;
    Publish(r.Options("2.01"));
    scratch::Folder out;
    ArchiveReader reader;
    reader.Open(r.PackagePath("2.01").c_str(), ArchiveReader::OpenExisting, 0);
    CHECK_EQ(reader.GetCount(), 5);
    for (int i = 0; i < reader.GetCount(); ++i) CHECK(reader.ExtractFile(i, out.path().c_str()));
    reader.Close();
    CHECK_EQ(scratch::ReadBytes(out / "BIN\\Cubelet.exe"), scratch::ReadBytes(r.source + "/BIN/Cubelet.exe"));
    CHECK(scratch::IsFile(out / "BIN\\empty.dll"));
    CHECK(scratch::IsFolder(out / "SKIN\\LOOKUP"));
}

TEST_CASE(release_publishing, a_version_not_newer_than_the_published_one_is_refused_and_changes_nothing) {
    Release r;
    Publish(r.Options("2.02"));
    std::map<std::string, std::string> before = r.SiteContents();
    CHECK(r.Refused(r.Options("2.01")));
    CHECK(r.Refused(r.Options("2.02")));
    // Only the first four characters count, so the installer would never take this one.
    CHECK(r.Refused(r.Options("2.02a")));
    // Byte order, not number order: "10.0" sorts before "2.02".
    CHECK(r.Refused(r.Options("10.0")));
    CHECK(r.SiteContents() == before);

    Publish(r.Options("2.03"));
    CHECK_EQ(r.Manifest().version, std::string("2.03"));
}

TEST_CASE(release_publishing, allow_older_publishes_a_withdrawal_to_an_earlier_version) {
    Release r;
    Publish(r.Options("2.01"));
    Publish(r.Options("2.02"));
    ReleaseOptions back = r.Options("2.01");
    back.allowOlder = true;
    Publish(back);  // the same folder packs to the same bytes, so 2.01.cvz may stay
    CHECK_EQ(r.Manifest().version, std::string("2.01"));
}

TEST_CASE(release_publishing, a_version_the_installer_refuses_is_refused_before_anything_is_written) {
    Release r;
    const char* refused[] = {"", " 2.01", "2.01 ", "../2.01", "2.01/x", "a\\b", "c:2", "..", "COM1", "nul.txt",
                             "2.01 beta", "2.01?x", "2.01#x", "\xB0\xA1"};
    for (const char* version : refused) {
        if (!r.Refused(r.Options(version))) check::Fail(__FILE__, __LINE__, std::string("accepted ") + version);
    }
    CHECK(!fs::exists(r.site));
}

TEST_CASE(release_publishing, values_the_parser_would_read_otherwise_are_refused) {
    Release r;
    const char* comments[] = {"see comment=here", "two\nlines", " padded", "not utf-8 \xFF", "smile \xF0\x9F\x98\x80"};
    for (const char* comment : comments) {
        ReleaseOptions options = r.Options("2.01");
        options.comment = comment;
        if (!r.Refused(options)) check::Fail(__FILE__, __LINE__, std::string("accepted comment ") + comment);
    }
    ReleaseOptions dated = r.Options("2.01");
    dated.date = "date=20061231";
    CHECK(r.Refused(dated));
    const char* addresses[] = {"ftp://h", "127.0.0.1:18480", "http://h/a b", "http://h/\xED\x95\x9C"};
    for (const char* address : addresses) {
        ReleaseOptions options = r.Options("2.01");
        options.baseUrl = address;
        if (!r.Refused(options)) check::Fail(__FILE__, __LINE__, std::string("accepted address ") + address);
    }
    CHECK(!fs::exists(r.site));
}

TEST_CASE(release_publishing, a_failing_pack_leaves_no_manifest_and_the_published_release_as_it_was) {
    Release r;
    Publish(r.Options("2.01"));
    std::map<std::string, std::string> before = r.SiteContents();
    scratch::WriteBytes(r.source + "/SKIN/smile \xF0\x9F\x98\x80.png", "x");
    CHECK(r.Refused(r.Options("2.02")));
    CHECK(r.SiteContents() == before);

    Release fresh;
    scratch::WriteBytes(fresh.source + "/SKIN/smile \xF0\x9F\x98\x80.png", "x");
    CHECK(fresh.Refused(fresh.Options("2.01")));
    CHECK(!scratch::IsFile(fresh.ManifestPath()));
    CHECK(!scratch::IsFile(fresh.PackagePath("2.01")));
}

TEST_CASE(release_publishing, a_refusal_after_packing_removes_the_package_and_writes_no_manifest) {
    // Packing succeeds; the check against Windows' path limit fails afterwards.
    Release r;
    std::string deep = r.source + "/SKIN/" + std::string(100, 'a') + "/" + std::string(100, 'b');
    fs::create_directories(deep);
    scratch::WriteBytes(deep + "/" + std::string(60, 'c') + ".png", "x");
    CHECK(r.Refused(r.Options("2.01")));
    std::map<std::string, std::string> contents = r.SiteContents();
    for (const auto& entry : contents)
        if (entry.first != r.LockPath()) CHECK_EQ(entry.second, std::string("<folder>"));
}

TEST_CASE(release_publishing, an_unusable_key_is_refused_before_packing) {
    Release r;
    ReleaseOptions missing = r.Options("2.01");
    missing.keyFile = r.root.path() + "/absent.pem";
    CHECK(r.Refused(missing));
    scratch::WriteBytes(r.keyFile, "-----BEGIN PRIVATE KEY-----\nnot a key\n-----END PRIVATE KEY-----\n");
    CHECK(r.Refused(r.Options("2.01")));
    CHECK(!fs::exists(r.site));
}

TEST_CASE(release_publishing, a_published_package_is_never_replaced_by_other_bytes) {
    Release r;
    Publish(r.Options("2.01"));
    std::map<std::string, std::string> before = r.SiteContents();
    scratch::WriteBytes(r.source + "/BIN/Cubelet.exe", "MZ patched");
    ReleaseOptions again = r.Options("2.01");
    again.allowOlder = true;
    CHECK(r.Refused(again));
    CHECK(r.SiteContents() == before);
}

TEST_CASE(release_publishing, a_site_manifest_that_is_not_one_is_replaced_only_when_allowed) {
    Release r;
    fs::create_directories(r.site + "/velmora2/update");
    scratch::WriteBytes(r.ManifestPath(), "<html>placeholder</html>\n");
    CHECK(r.Refused(r.Options("2.01")));
    CHECK_EQ(scratch::ReadBytes(r.ManifestPath()), std::string("<html>placeholder</html>\n"));
    ReleaseOptions replace = r.Options("2.01");
    replace.allowOlder = true;
    Publish(replace);
    CHECK_EQ(r.Manifest().version, std::string("2.01"));
}
