// The version is project(lanzor VERSION ...) in CMakeLists.txt: --version and
// the manual page take it from there. The title's credit line and the Debian
// changelog are written by hand, so they are checked against it here.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "screens/title/title.h"
#include "support/fixtures.h"

namespace lanzor::test {
namespace {

using Version = Fresh;

TEST_F(Version, TitleCreditLineShowsTheProjectVersion) {
    keys.type_at(0, "x");
    EXPECT_EQ(title(), 0);
    const std::string credit = row_text(1);
    EXPECT_NE(credit.find(" Lanzor    v" LANZOR_VERSION " "), std::string::npos)
        << "the credit line [" << credit
        << "] is fixed text in screens/title/title.cpp: make it say v" LANZOR_VERSION;
}

TEST_F(Version, DebianChangelogBeginsWithTheProjectVersion) {
    std::ifstream changelog(LANZOR_SOURCE_DIR "/packaging/debian/changelog");
    std::string top;
    ASSERT_TRUE(std::getline(changelog, top)) << "no packaging/debian/changelog";
    EXPECT_EQ(top.rfind("lanzor (" LANZOR_VERSION "-", 0), 0u)
        << "packaging/debian/changelog begins [" << top << "]: add an entry for " LANZOR_VERSION;
}

}  // namespace
}  // namespace lanzor::test
