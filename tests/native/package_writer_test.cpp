// cvztool pack as functions: a package holds the files the walk checked, whatever
// has taken their names by the time libzip reads them.
#include <filesystem>
#include <utility>

#include "archive/archive_reader.h"
#include "tests/check.h"
#include "tests/native/scratch.h"
#include "tools/cvztool/package_writer.h"

namespace fs = std::filesystem;

namespace {

const char kLauncher[] = "MZ the suite's own launcher";
const char kSigningKey[] = "-----BEGIN PRIVATE KEY----- the vendor's signing key";

// What the installer's reader extracts from `package` under `name` (backslashes).
std::string Extracted(const std::string& package, const std::string& name) {
    scratch::Folder out;
    ArchiveReader reader;
    reader.Open(package.c_str(), ArchiveReader::OpenExisting, 0);
    for (int i = 0; i < reader.GetCount(); ++i) CHECK(reader.ExtractFile(i, out.path().c_str()));
    reader.Close();
    return scratch::ReadBytes(out / name);
}

}  // namespace

TEST_CASE(package_writer, a_file_replaced_after_the_walk_is_packed_as_the_walk_found_it) {
    // `keys` holds the signing key, and a file of the launcher's name with the key's bytes.
    struct Replacement {
        const char* what;
        void (*replace)(const std::string& suite, const std::string& keys);
    } replacements[] = {
        {"the file by a link to the key",
         [](const std::string& suite, const std::string& keys) {
             fs::remove(suite + "/BIN/Cubelet.exe");
             fs::create_symlink(keys + "/release.pem", suite + "/BIN/Cubelet.exe");
         }},
        {"the file by another renamed over it",
         [](const std::string& suite, const std::string& keys) {
             fs::rename(keys + "/Cubelet.exe", suite + "/BIN/Cubelet.exe");
         }},
        {"its folder by a link to the key's folder",
         [](const std::string& suite, const std::string& keys) {
             fs::rename(suite + "/BIN", suite + "/BIN.old");
             fs::create_directory_symlink(keys, suite + "/BIN");
         }},
    };
    for (const Replacement& replacement : replacements) {
        scratch::Folder root;
        std::string suite = root.path() + "/suite", keys = root.path() + "/keys";
        fs::create_directories(suite + "/BIN");
        fs::create_directories(keys);
        scratch::WriteBytes(suite + "/BIN/Cubelet.exe", kLauncher);
        scratch::WriteBytes(keys + "/release.pem", kSigningKey);
        scratch::WriteBytes(keys + "/Cubelet.exe", kSigningKey);

        package_writer::WalkedFolder walked = package_writer::WalkFolder(suite);
        replacement.replace(suite, keys);
        std::string package = root.path() + "/2.01.cvz";
        package_writer::WritePackage(std::move(walked), package);
        std::string packed = Extracted(package, "BIN\\Cubelet.exe");
        if (packed != kLauncher)
            check::Fail(__FILE__, __LINE__, std::string("replacing ") + replacement.what + " packed \"" + packed + "\"");
    }
}
