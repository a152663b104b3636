// The program under test against the Linux build, run side by side on the same files: the
// stream bytes and exit statuses are the same on every host, CPU and compiler (TARNBEK_REFERENCE
// names the Linux build when another host's program is under test; a build for another CPU or
// compiler has one of its own, made natively beside it).
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "e2e_fixture.h"

namespace tarnbek::e2e {
namespace {

// A setting from the environment, or the one the build gave.
const char* setting(const char* name, const char* built) {
  const char* value = std::getenv(name);
  return value && *value ? value : built;
}

#ifdef TARNBEK_NATIVE_TARNBEK
const char* const kBuiltReference = TARNBEK_NATIVE_TARNBEK;
const char* const kBuiltGenerator = TARNBEK_NATIVE_MAKE_SIGNATURES;
const char* const kBuiltSample = TARNBEK_SAMPLE_FILE;
#else
const char* const kBuiltReference = nullptr;
const char* const kBuiltGenerator = nullptr;
const char* const kBuiltSample = nullptr;
#endif

// A report's location names a line and column of the source, which compilers count apart
// (GCC the call's parenthesis, clang its start): against another compiler's build the
// locations are masked, and everything else must still be the same.
#ifdef TARNBEK_NATIVE_OTHER_COMPILER
constexpr bool kMaskLocations = true;
#else
constexpr bool kMaskLocations = false;
#endif

std::string comparable(std::string out) {
  if (!kMaskLocations) return out;
  const std::string at = "at address ";
  for (size_t i = out.find(at); i != std::string::npos; i = out.find(at, i + 1))
    if (i + at.size() + 9 <= out.size() && out[i + at.size() + 4] == ':') out.replace(i + at.size(), 9, "SSSS:OOOO");
  return out;
}

class HostsTest : public E2eTest {
 protected:
  void SetUp() override {
    const char* reference = setting("TARNBEK_REFERENCE", kBuiltReference);
    if (!reference || !*reference) GTEST_SKIP() << "no other host's, CPU's or compiler's program is under test";
    reference_ = reference;
    E2eTest::SetUp();
  }

  // Both programs on the same arguments in the same directory, standard output a pipe.
  void expectSameRun(const std::vector<std::string>& args) {
    Outcome underTest = run(args);
    Outcome onLinux = runWith(args);
    EXPECT_TRUE(comparable(underTest.out) == comparable(onLinux.out)) << "arguments " << ::testing::PrintToString(args) << ": "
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
  putInput("SAMPLE.SIG", readFileBytes(setting("TARNBEK_SAMPLE", kBuiltSample)));
  expectSameRun({"sample.sig"});
  const char* generator = setting("TARNBEK_MAKE_SIGNATURES", kBuiltGenerator);
  ASSERT_TRUE(generator);
  // Records, seed: a large file as well, whose listing passes every buffer many times over.
  for (auto [records, seed] : {std::pair{"3000", "1"}, {"3000", "7"}, {"3000", "2024"}, {"100000", "19"}}) {
    std::string name = std::string("GEN") + seed + ".SIG";
    std::string command = std::string(generator) + " --records " + records + " --seed " + seed + " " + path(name).string();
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
