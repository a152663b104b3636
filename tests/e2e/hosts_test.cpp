// The program under test against the Linux build, run side by side on the same files: the
// stream bytes and exit statuses are the same on every host (TARNBEK_REFERENCE names the
// Linux build when another host's program is under test).
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e_fixture.h"

namespace tarnbek::e2e {
namespace {

class HostsTest : public E2eTest {
 protected:
  void SetUp() override {
    const char* reference = std::getenv("TARNBEK_REFERENCE");
    if (!reference || !*reference) GTEST_SKIP() << "no other host's program is under test";
    reference_ = reference;
    E2eTest::SetUp();
  }

  // Both programs on the same arguments in the same directory, standard output a pipe.
  void expectSameRun(const std::vector<std::string>& args) {
    Outcome underTest = run(args);
    Outcome onLinux = runWith(args);
    EXPECT_TRUE(underTest.out == onLinux.out) << "arguments " << ::testing::PrintToString(args) << ": "
                                            << underTest.out.size() << " bytes against " << onLinux.out.size();
    EXPECT_EQ(underTest.exitStatus, onLinux.exitStatus) << ::testing::PrintToString(args);
  }
  Outcome runWith(const std::vector<std::string>& args) {
    setenv("TARNBEK_UNDER_TEST", reference_.c_str(), 1);
    Outcome outcome = run(args);
    setenv("TARNBEK_UNDER_TEST", underTest_.c_str(), 1);
    return outcome;
  }

  std::string reference_;
  std::string underTest_ = std::getenv("TARNBEK_UNDER_TEST") ? std::getenv("TARNBEK_UNDER_TEST") : "";
};

TEST_F(HostsTest, SampleAndGeneratedFilesListTheSameBytes) {
  putInput("SAMPLE.SIG", readFileBytes(std::getenv("TARNBEK_SAMPLE")));
  expectSameRun({"sample.sig"});
  const char* generator = std::getenv("TARNBEK_MAKE_SIGNATURES");
  ASSERT_TRUE(generator);
  for (const char* seed : {"1", "7", "2024"}) {
    std::string name = std::string("GEN") + seed + ".SIG";
    std::string command = std::string(generator) + " --records 3000 --seed " + seed + " " + path(name).string();
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    watchInput(name);
    expectSameRun({name});
  }
}

TEST_F(HostsTest, RefusalsAndErrorsGiveTheSameBytesAndStatus) {
  putInput("NOMAGIC.SIG", "not a signature file at all");
  std::filesystem::create_directory(path("SUB"));
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{}, {"   "}, {"nomagic.sig"}, {"/nowhere/x.sig"}, {"nodir/x.sig"},
                                             {"sub"}, {"a*"}, {"a+b"}, {"kybd:"}, {"pipe:"}, {"com1:9600"},
                                             {"com1:bad"}, {"../../../../../../../../../../../.."},
                                             {"a\tb"}, {"sub/..", "x"}})
    expectSameRun(args);
}

}  // namespace
}  // namespace tarnbek::e2e
