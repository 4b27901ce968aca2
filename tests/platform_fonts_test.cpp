// Font discovery against a private fontconfig configuration that knows only the faces a test
// puts into its folder.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/fonts.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

const std::string kOpenSans = "/usr/share/fonts/truetype/open-sans/";
const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/";

// Every test gets a folder of its own with an empty faces directory and a fonts.conf naming it, so
// what is installed on the machine can't change a result. Tests add faces with provide() before
// they call find_system_fonts().
class SystemFonts : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name keep test processes that run side by side out of each
        // other's folders.
        dir_ = fs::path(::testing::TempDir()) /
               ("fonts-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Leftovers of an earlier run with the same process id have to go: copy_file throws when
        // its target already exists.
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "faces");
        const fs::path conf = dir_ / "fonts.conf";
        // The unnamed stream is destroyed at the end of this statement, so the file is written out
        // and closed before FONTCONFIG_FILE points to it.
        std::ofstream(conf)
            << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
            << "<fontconfig><dir>" << (dir_ / "faces").string() << "</dir>"
            << "<cachedir>" << (dir_ / "cache").string() << "</cachedir>"
            << "</fontconfig>\n";
        ::setenv("FONTCONFIG_FILE", conf.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("FONTCONFIG_FILE");
        fs::remove_all(dir_);
    }
    // Copies installed faces into the private folder; false when one is not installed.
    bool provide(const std::vector<std::string>& files) {
        for (const std::string& f : files) {
            // Files copied before a missing one stay in the folder. That does no harm, as callers
            // skip the test on false and TearDown removes the folder.
            if (!fs::exists(f)) return false;
            fs::copy_file(f, dir_ / "faces" / fs::path(f).filename());
        }
        return true;
    }
    std::string face(const std::string& file) const { return (dir_ / "faces" / file).string(); }

    fs::path dir_;
};

TEST_F(SystemFonts, NothingInstalledFindsNothing) {
    for (const auto& found : find_system_fonts()) EXPECT_FALSE(found.has_value());
}

TEST_F(SystemFonts, AMatchCountsOnlyWhenFamilyAndWeightAgree) {
    // Fontconfig answers the semibold and bold requests with the regular face; those answers
    // are refused.
    if (!provide({kOpenSans + "OpenSans-Regular.ttf", kDejaVu + "DejaVuSansMono.ttf"}))
        GTEST_SKIP() << "fonts-open-sans or fonts-dejavu-core is not installed";
    // The slots have a fixed order: 0 is Open Sans regular, 1 its semibold, 2 DejaVu Sans Mono, 3
    // its bold.
    const auto found = find_system_fonts();
    ASSERT_TRUE(found[0].has_value());
    EXPECT_EQ(found[0]->path, face("OpenSans-Regular.ttf"));
    EXPECT_FALSE(found[1].has_value());
    ASSERT_TRUE(found[2].has_value());
    EXPECT_EQ(found[2]->path, face("DejaVuSansMono.ttf"));
    EXPECT_FALSE(found[3].has_value());
}

TEST_F(SystemFonts, EachFaceFindsItsWeight) {
    // The italic and oblique files are decoys: they share the family with the wanted faces, so a
    // search that ignored slant could pick them.
    if (!provide({kOpenSans + "OpenSans-Regular.ttf", kOpenSans + "OpenSans-Semibold.ttf",
                  kOpenSans + "OpenSans-Bold.ttf", kOpenSans + "OpenSans-Italic.ttf",
                  kDejaVu + "DejaVuSansMono.ttf", kDejaVu + "DejaVuSansMono-Bold.ttf",
                  kDejaVu + "DejaVuSansMono-Oblique.ttf"}))
        GTEST_SKIP() << "fonts-open-sans or fonts-dejavu-core is not installed";
    const auto found = find_system_fonts();
    const char* expected[] = {"OpenSans-Regular.ttf", "OpenSans-Semibold.ttf", "DejaVuSansMono.ttf",
                              "DejaVuSansMono-Bold.ttf"};
    for (std::size_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(found[i].has_value()) << i;
        EXPECT_EQ(found[i]->path, face(expected[i]));
        EXPECT_EQ(found[i]->index, 0);
    }
}

}  // namespace
}  // namespace qv
