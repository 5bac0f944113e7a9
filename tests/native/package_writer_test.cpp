// cvztool pack as functions: a package holds the files the walk checked, whatever
// has taken their names by the time libzip reads them.
#include <filesystem>
#include <utility>

#include "archive/archive_reader.h"
#include "tests/check.h"
#include "tests/native/scratch.h"
#include "cvztool/package_writer.h"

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

TEST_CASE(package_writer, names_windows_folds_into_one_are_refused_in_every_script_code_page_949_writes) {
    struct Pair {
        const char* first;
        const char* second;
        bool refused;
    } pairs[] = {
        {"cubelet.exe", "CUBELET.EXE", true},
        {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2", true},  // Привет, ПРИВЕТ
        {"\xD1\x91\xD0\xBB\xD0\xBA\xD0\xB0", "\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0", true},  // ёлка, Ёлка
        {"\xCE\xB1\xCE\xB2\xCE\xB3.png", "\xCE\x91\xCE\x92\xCE\x93.png", true},          // αβγ, ΑΒΓ
        {"\xEF\xBD\x93\xEF\xBD\x8B\xEF\xBD\x89\xEF\xBD\x8E", "\xEF\xBC\xB3\xEF\xBC\xAB\xEF\xBC\xA9\xEF\xBC\xAE",
         true},                                                                           // ｓｋｉｎ, ＳＫＩＮ
        {"\xE2\x85\xB0.txt", "\xE2\x85\xA0.txt", true},                                   // ⅰ, Ⅰ
        {"\xC3\xA6.txt", "\xC3\x86.txt", true},                                           // æ, Æ
        {"\xED\x95\x9C\xEA\xB8\x80.txt", "\xED\x95\x9C\xEA\xB5\xAD.txt", false},          // 한글, 한국
        // Code page 949 writes these as 81 41 and 81 61: bytes that differ by ASCII case.
        {"\xEA\xB0\x82.txt", "\xEA\xB0\xB5.txt", false},  // 갂, 갵
        {"\xCE\xB1.txt", "\xCE\xB2.txt", false},          // α, β
        {"a.txt", "b.txt", false},
    };
    for (const Pair& pair : pairs) {
        scratch::Folder root;
        std::string suite = root.path() + "/suite";
        fs::create_directories(suite + "/BIN");
        scratch::WriteBytes(suite + "/BIN/" + pair.first, "first");
        scratch::WriteBytes(suite + "/BIN/" + pair.second, "second");
        bool refused = false;
        try {
            package_writer::PackFolder(suite, root.path() + "/2.01.cvz");
        } catch (const package_writer::PackError& e) {
            refused = std::string(e.what()).find("only by case") != std::string::npos;
            if (!refused) check::Fail(__FILE__, __LINE__, std::string("refused for another reason: ") + e.what());
        }
        if (refused != pair.refused)
            check::Fail(__FILE__, __LINE__, std::string(pair.first) + " and " + pair.second +
                                                (pair.refused ? " were both packed" : " were refused"));
    }
}
