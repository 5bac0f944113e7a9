// cvztool release, called as a function: what it writes into SITE, read back with the
// installer's own manifest parser, archive reader and signature check, and what it
// refuses without changing SITE.
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "archive/archive_reader.h"
#include "net/manifest.h"
#include "release/file_list.h"
#include "release/release_signature.h"
#include "tests/check.h"
#include "tests/native/scratch.h"
#include "cvztool/release_command.h"
#include "cvztool/release_signing.h"
#include "cvztool/rollout_command.h"
#include "cvztool/site_files.h"
#include "cvztool/site_lock.h"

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

    ReleaseOptions Options(const std::string& version, const std::string& rollout = "") const {
        ReleaseOptions options;
        options.rollout = rollout;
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

    bool RolloutRefused(const std::string& percentage) const {
        try {
            rollout_command::SetRollout(site, percentage);
        } catch (const ReleaseRefused&) {
            return true;
        }
        return false;
    }
};

bool SameRelease(const OfferedRelease& a, const OfferedRelease& b) {
    return a.version == b.version && a.date == b.date && a.downloadUrl == b.downloadUrl && a.sha256 == b.sha256 &&
           a.signature == b.signature;
}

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

TEST_CASE(release_publishing, a_partial_release_offers_the_last_whole_one_as_its_fallback_until_one_is_whole) {
    Release r;
    Publish(r.Options("2.01"));
    UpdateManifest whole = r.Manifest();
    CHECK(!whole.hasRollout);
    // Each row is released over the one before: (version, --rollout, fallback expected).
    struct Row {
        const char* version;
        const char* rollout;
        const char* fallback;
        int percentage;
    } rows[] = {
        {"2.02", "5", "2.01", 5},    // over a whole release: that one
        {"2.03", "10", "2.01", 10},  // over a partial one: its fallback
        {"2.04", "0", "2.01", 0},
        {"2.05", "100", "", 100},    // whole: no fallback
        {"2.06", "050", "2.05", 50},
        {"2.07", "", "", 100},       // no --rollout: no rollout line, no fallback
    };
    UpdateManifest before = whole;
    for (const Row& row : rows) {
        release_command::PublishedRelease published = Publish(r.Options(row.version, row.rollout));
        UpdateManifest m = r.Manifest();
        CHECK_EQ(m.version, std::string(row.version));
        CHECK_EQ(RolloutPercentage(m), row.percentage);
        CHECK_EQ(m.hasRollout, *row.rollout != '\0');
        CHECK_EQ(m.fallback.version, std::string(row.fallback));
        CHECK_EQ(published.fallbackVersion, std::string(row.fallback));
        if (*row.fallback) {
            const OfferedRelease& expected =
                RolloutPercentage(before) == 100 ? ManifestRelease(before) : before.fallback;
            CHECK(SameRelease(m.fallback, expected));
            CHECK(release_signature::VerifyRelease(release_signing::PublicKeyOf(r.key), m.fallback.version,
                                                   m.fallback.sha256, m.fallback.signature) ==
                  release_signature::ReleaseCheck::ok);
        }
        before = m;
    }
    CHECK_EQ(r.Manifest().rollout, std::string(""));
}

TEST_CASE(release_publishing, a_first_partial_release_has_no_fallback) {
    Release r;
    Publish(r.Options("2.01", "5"));
    UpdateManifest m = r.Manifest();
    CHECK_EQ(RolloutPercentage(m), 5);
    CHECK(!HasFallback(m));
}

TEST_CASE(release_publishing, a_fallback_the_programs_would_not_install_is_refused_and_changes_nothing) {
    Release r;
    Publish(r.Options("2.01"));
    // Signed with another key: machines outside the rollout would be offered nothing usable.
    Release other;
    other.key.seed = std::string(32, '\x33');
    scratch::WriteBytes(other.keyFile, release_signing::PrivateKeyPem(other.key));
    ReleaseOptions foreign = other.Options("2.02", "5");
    foreign.site = r.site;
    std::map<std::string, std::string> before = r.SiteContents();
    CHECK(other.Refused(foreign));
    CHECK(r.SiteContents() == before);
    // Not older than the release it would stand in for.
    ReleaseOptions withdrawal = r.Options("2.00", "5");
    withdrawal.allowOlder = true;
    CHECK(r.Refused(withdrawal));
    CHECK(r.SiteContents() == before);
    // A whole release published before releases were signed.
    scratch::WriteBytes(r.ManifestPath(), "version=2.01\ndate=1\ncomment=\ndownload=http://127.0.0.1:18480/"
                                          "velmora2/files/2.01.cvz\n");
    before = r.SiteContents();
    CHECK(r.Refused(r.Options("2.02", "5")));
    CHECK(r.SiteContents() == before);
    Publish(r.Options("2.02"));  // a whole release needs no fallback
}

TEST_CASE(release_publishing, a_rollout_that_is_not_an_integer_from_0_to_100_is_refused_by_both_commands) {
    Release r;
    Publish(r.Options("2.01"));
    std::map<std::string, std::string> before = r.SiteContents();
    for (const char* refused : {"101", "-1", "+5", "5%", "five", "1e2", " 5", "0100"}) {
        if (!r.Refused(r.Options("2.02", refused)) || !r.RolloutRefused(refused))
            check::Fail(__FILE__, __LINE__, std::string("accepted the rollout ") + refused);
    }
    CHECK(r.RolloutRefused(""));
    CHECK(r.SiteContents() == before);
}

TEST_CASE(release_publishing, changing_the_rollout_keeps_every_other_line_and_at_100_drops_the_fallback) {
    Release r;
    Publish(r.Options("2.01"));
    Publish(r.Options("2.02", "5"));
    std::string published = scratch::ReadBytes(r.ManifestPath());
    UpdateManifest partial = r.Manifest();

    rollout_command::ChangedRollout changed = rollout_command::SetRollout(r.site, "25");
    CHECK_EQ(changed.before, 5);
    CHECK_EQ(changed.after, 25);
    std::string widened = scratch::ReadBytes(r.ManifestPath());
    std::string expected = published;
    expected.replace(expected.find("rollout=5\n"), 10, "rollout=25\n");
    CHECK_EQ(widened, expected);

    rollout_command::SetRollout(r.site, "100");
    UpdateManifest whole = r.Manifest();
    CHECK_EQ(RolloutPercentage(whole), 100);
    CHECK(!HasFallback(whole));
    CHECK(SameRelease(ManifestRelease(whole), ManifestRelease(partial)));
    CHECK_EQ(scratch::ReadBytes(r.ManifestPath()),
             published.substr(0, published.find("rollout=")) + "rollout=100\n");
    // No temporary file is left behind: the only dot file is the lock.
    for (const auto& entry : r.SiteContents())
        if (fs::path(entry.first).filename().string()[0] == '.') CHECK_EQ(entry.first, r.LockPath());
}

TEST_CASE(release_publishing, a_rollout_is_refused_without_a_manifest_or_while_another_command_writes) {
    Release r;
    CHECK(r.RolloutRefused("5"));
    CHECK(!fs::exists(r.site));
    Publish(r.Options("2.01"));
    std::map<std::string, std::string> before = r.SiteContents();
    {
        site_lock::SiteLock held(r.site);  // as a release that is still publishing
        CHECK(r.RolloutRefused("5"));
    }
    CHECK(r.SiteContents() == before);
    // The lock ends with its holder.
    CHECK(!r.RolloutRefused("5"));
    scratch::WriteBytes(r.ManifestPath(), "<html>placeholder</html>\n");
    CHECK(r.RolloutRefused("5"));
}

TEST_CASE(release_publishing, a_new_rollout_rewrites_only_what_the_installer_reads_as_rollout_and_fallback_lines) {
    struct Row {
        const char* manifest;
        int percentage;
        const char* expected;
    } rows[] = {
        // In place, whatever the line ends; every other byte as it was.
        {"version=2\r\nrollout=5\r\nsha256=x\r\n", 50, "version=2\r\nrollout=50\nsha256=x\r\n"},
        {"version=2\n  rollout = 5 \nx=1\n", 0, "version=2\nrollout=0\nx=1\n"},
        {"version=2\nrollout=5\nrollout=9\n", 7, "version=2\nrollout=7\nrollout=7\n"},
        // Added after the last line that is read, before text the parser skips.
        {"version=2\nsha256=x\n", 5, "version=2\nsha256=x\nrollout=5\n"},
        {"version=2\nsha256=x\nrollout=9", 5, "version=2\nsha256=x\nrollout=5\nrollout=9"},
        {"\n\nversion=2\n[rollout=9]\n", 5, "\n\nversion=2\n[rollout=9]\nrollout=5\n"},
        // At 100 the fallback lines go; below they stay.
        {"version=2\nrollout=5\nfallback-version=1\r\nx=1\nfallback-sha256=y\n", 100,
         "version=2\nrollout=100\nx=1\n"},
        {"version=2\nrollout=5\nfallback-version=1\n", 99, "version=2\nrollout=99\nfallback-version=1\n"},
        {"version=2\nfallback-version=1\n", 100, "version=2\nrollout=100\n"},
    };
    for (const Row& row : rows) {
        std::string got = rollout_command::WithRollout(row.manifest, row.percentage);
        if (got != row.expected)
            check::Fail(__FILE__, __LINE__, "from " + check::Show(row.manifest) + ": " + check::Show(got));
        UpdateManifest read;
        CHECK(ParseManifest(got, read));
        CHECK_EQ(RolloutPercentage(read), row.percentage);
    }
}

namespace {

// What a folder holds, links and all, without following or opening anything but
// regular files.
std::map<std::string, std::string> Listing(const std::string& folder) {
    std::map<std::string, std::string> listing;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        std::string path = entry.path().string();
        listing[path] = entry.is_symlink() ? "link to " + fs::read_symlink(entry.path()).string()
                        : entry.is_regular_file() ? scratch::ReadBytes(path) : "<not a file>";
    }
    return listing;
}

// Moves SITE's `inSite` out of the site, to `outside`, and leaves a link to it in its place.
void LinkFromOutside(const Release& r, const std::string& inSite, const std::string& outside) {
    fs::rename(r.site + "/" + inSite, outside);
    fs::create_symlink(outside, r.site + "/" + inSite);
}

void Grow(const std::string& path, uint64_t size) {
    scratch::WriteBytes(path, scratch::ReadBytes(path) + std::string(size, '\n'));
}

}  // namespace

TEST_CASE(release_publishing, site_files_are_read_as_regular_files_through_no_link_and_within_a_bound) {
    using Plant = void (*)(const Release&, const std::string& outside);
    struct Row {
        const char* what;
        Plant plant;  // into a SITE that publishes 2.01, before 2.02 is released and the rollout set
        bool releaseRefused;
        bool rolloutRefused;
    } rows[] = {
        {"the manifest is a link", [](const Release& r, const std::string& out) {
             LinkFromOutside(r, "velmora2/update/update.inf", out + "/update.inf"); }, true, true},
        {"the manifest's folder is a link", [](const Release& r, const std::string& out) {
             LinkFromOutside(r, "velmora2/update", out + "/update"); }, true, true},
        {"the packages' folder is a link", [](const Release& r, const std::string& out) {
             LinkFromOutside(r, "velmora2/files", out + "/files"); }, true, false},
        {"the published list is a link", [](const Release& r, const std::string& out) {
             LinkFromOutside(r, "velmora2/files/2.01.list", out + "/2.01.list"); }, true, false},
        {"the manifest is a FIFO", [](const Release& r, const std::string&) {
             fs::remove(r.ManifestPath());
             CHECK_EQ(::mkfifo(r.ManifestPath().c_str(), 0600), 0); }, true, true},
        {"the manifest is larger than the installer reads", [](const Release& r, const std::string&) {
             Grow(r.ManifestPath(), site_files::kLargestManifestBytes); }, true, true},
        {"the list is larger than the installer fetches", [](const Release& r, const std::string&) {
             Grow(r.site + "/velmora2/files/2.01.list", site_files::kLargestListBytes); }, true, false},
        // 2.02 packs the same folder as 2.01, to the same bytes.
        {"the package is published already", [](const Release& r, const std::string&) {
             fs::copy_file(r.PackagePath("2.01"), r.PackagePath("2.02")); }, false, false},
        {"the package is published as a link to the same bytes", [](const Release& r, const std::string&) {
             fs::create_symlink("2.01.cvz", r.PackagePath("2.02")); }, true, false},
        {"the package is published with the same size and other bytes", [](const Release& r, const std::string&) {
             std::string other = scratch::ReadBytes(r.PackagePath("2.01"));
             other[other.size() / 2] ^= 1;
             scratch::WriteBytes(r.PackagePath("2.02"), other); }, true, false},
        // The engineer names SITE: a link there is theirs.
        {"SITE itself is a link", [](const Release& r, const std::string&) {
             fs::rename(r.site, r.root.path() + "/real-site");
             fs::create_symlink(r.root.path() + "/real-site", r.site); }, false, false},
    };
    for (const Row& row : rows) {
        Release r;
        Publish(r.Options("2.01"));
        std::string outside = r.root.path() + "/outside";
        fs::create_directory(outside);
        row.plant(r, outside);
        std::map<std::string, std::string> before = Listing(outside);
        bool releaseRefused = r.Refused(r.Options("2.02")), rolloutRefused = r.RolloutRefused("50");
        CHECK_EQ(std::string(row.what) + (releaseRefused ? ": release refused" : ": released") +
                     (rolloutRefused ? ", rollout refused" : ", rollout set"),
                 std::string(row.what) + (row.releaseRefused ? ": release refused" : ": released") +
                     (row.rolloutRefused ? ", rollout refused" : ", rollout set"));
        CHECK(Listing(outside) == before);
    }
}
