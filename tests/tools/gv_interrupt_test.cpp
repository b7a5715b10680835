// gv convert killed at any moment: the target is the old file or the
// complete new one, never a mix. kill -9 may leave a temporary, recognised by
// its name (.NAME.gvtmp-PID-XXXXXX) and cleared by the next save into the
// directory; SIGTERM leaves none.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tool_fixture.h"

namespace gv::test {
namespace {

struct Kind {
  const char* name;
  const char* out;  // the target's name
  std::vector<std::string> options;
};

class InterruptTest : public ToolTest, public ::testing::WithParamInterface<Kind> {
 protected:
  pid_t startGv(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {std::string(GV_BIN_DIR) + "/gv"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (std::string& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execv(raw[0], raw.data());
      ::_exit(127);
    }
    return child;
  }

  std::vector<std::string> convertArgs(const std::string& in, const std::string& out) const {
    std::vector<std::string> args = {"convert", in, out};
    args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
    return args;
  }

  // Names in the directory that are temporaries, of any process.
  std::vector<std::string> temporaries() const {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir_.path().c_str())) {
      while (const dirent* e = ::readdir(d))
        if (std::string(e->d_name).find(".gvtmp-") != std::string::npos) names.push_back(e->d_name);
      ::closedir(d);
    }
    return names;
  }
};

TEST_P(InterruptTest, TargetIsOldOrNewAfterEveryKill) {
  const Kind& kind = GetParam();
  const std::string in = writeFloatBinary("in.bgd", 1000, 1000);
  const std::string target = dir_.file(kind.out);
  const std::string reference = dir_.file(std::string("reference-") + kind.out);
  const std::string old = "the old target, which a failed conversion must leave alone";

  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(runGv(convertArgs(in, reference)).status, 0);
  const auto took = std::chrono::steady_clock::now() - start;
  const std::string fresh = readFile(reference);
  ASSERT_GT(fresh.size(), 1000000u);

  int sawOld = 0, sawNew = 0;
  std::vector<pid_t> killed;  // by SIGKILL: their temporaries may remain
  const int signals[] = {SIGKILL, SIGKILL, SIGKILL, SIGKILL, SIGTERM};
  for (int step = 0; step < 5; ++step) {
    const int signal = signals[step];
    const double fraction = 0.1 + 0.2 * ((step * 3) % 5);  // 0.1 ... 0.9 of a whole run, shuffled
    writeFile(target, old);
    const pid_t gv = startGv(convertArgs(in, target));
    std::this_thread::sleep_for(std::chrono::duration_cast<std::chrono::microseconds>(took * fraction));
    ::kill(gv, signal);
    int status = 0;
    ::waitpid(gv, &status, 0);
    const std::string now = readFile(target);
    SCOPED_TRACE(std::string(kind.name) + ", signal " + std::to_string(signal) + " at " + std::to_string(fraction));
    EXPECT_TRUE(now == old || now == fresh) << "the target holds " << now.size() << " bytes, neither old nor new";
    sawOld += now == old;
    sawNew += now == fresh;
    if (signal == SIGKILL) killed.push_back(gv);
    for (const std::string& name : temporaries()) {
      // A temporary names its target and a process killed by SIGKILL.
      bool known = false;
      for (pid_t pid : killed)
        known = known || name.rfind("." + std::string(kind.out) + ".gvtmp-" + std::to_string(pid) + "-", 0) == 0;
      EXPECT_TRUE(known) << name;
    }
  }
  EXPECT_EQ(sawOld + sawNew, 5);

  // The next save into the directory clears what killed runs left.
  ASSERT_EQ(runGv(convertArgs(in, target)).status, 0);
  EXPECT_TRUE(readFile(target) == fresh);
  EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    EveryOutput, InterruptTest,
    ::testing::Values(Kind{"ascii", "out.asc", {}}, Kind{"binary", "out.bgd", {"--type", "float"}},
                      Kind{"binary_narrowed", "out.bgd", {}}, Kind{"binary_retyped", "out.bgd", {"--type", "double"}},
                      Kind{"disk", "out.bgd", {"--disk", "--type", "float"}},
                      Kind{"disk_retyped", "out.bgd", {"--disk", "--type", "double"}}),
    [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gv::test
