// gkdxf-batch as a user runs it: arguments, files, standard streams, exit status.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class BatchCli : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/gkdxf-cli-XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  bool exists(const std::string& name) const { return access(path(name).c_str(), F_OK) == 0; }

  // Runs gkdxf-batch with the arguments, standard input from `input`.
  Outcome run(std::vector<std::string> args, const std::string& input = "") const {
    write(".stdin", input);
    args.insert(args.begin(), GKDXF_BATCH_BIN);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, path(".stdin").c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, path(".stdout").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, path(".stderr").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
    pid_t pid;
    Outcome r;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
      int status = 0;
      waitpid(pid, &status, 0);
      r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    r.out = slurp(path(".stdout"));
    r.err = slurp(path(".stderr"));
    return r;
  }

  std::string dir_;
};

const std::string drawing =
    "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n 10\r\n5500000\r\n 20\r\n5000000\r\n";
const std::string converted =
    "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n 10\r\n 2382077.186421631 \r\n 20\r\n 5000094.269625946 "
    "\r\n";

TEST_F(BatchCli, ConvertsOneDrawing) {
  write("plan.dxf", drawing);
  const Outcome r = run({"plan.dxf", "out.dxf"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(slurp(path("out.dxf")), converted);
}

TEST_F(BatchCli, AFailureIsOneLineWithFileCodeMeaningAndLocation) {
  write("plan.dxf", "  0\r\nSECTION\r\n");
  const Outcome r = run({"plan.dxf", "out.dxf"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "gkdxf-batch: plan.dxf: error 62 (input ended before \"ENTITIES\") at pgm-ctr: 900\n");
  EXPECT_EQ(slurp(path("out.dxf")), "  0\r\nSECTION\r\n")
      << "the copy made before the failure stays";

  const Outcome missing = run({"nothing.dxf", "out2.dxf"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("nothing.dxf: error 53 (file not found) at pgm-ctr: 810"),
            std::string::npos)
      << missing.err;
  EXPECT_FALSE(exists("out2.dxf")) << "no output is created when the input cannot be opened";
}

TEST_F(BatchCli, ConvertsAFolderAndReportsEachFailure) {
  write("a.dxf", drawing);
  write("b.dxf", "no entities\r\n");
  write("c.dxf", drawing);
  ASSERT_EQ(mkdir(path("out").c_str(), 0755), 0);
  for (const char* jobs : {"1", "3"}) {
    const Outcome r = run({"-j", jobs, "-o", "out", "a.dxf", "b.dxf", "c.dxf"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "gkdxf-batch: b.dxf: error 62 (input ended before \"ENTITIES\") at pgm-ctr: 900\n");
    EXPECT_EQ(slurp(path("out/a.dxf")), converted);
    EXPECT_EQ(slurp(path("out/c.dxf")), converted);
  }
  const Outcome ok = run({"-o", "out", "a.dxf", "c.dxf"});
  EXPECT_EQ(ok.status, 0) << ok.err;
}

TEST_F(BatchCli, BadUsageExitsWithTwo) {
  write("a.dxf", drawing);
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"a.dxf"},
      {"a.dxf", "b.dxf", "c.dxf"},
      {"--frobnicate", "a.dxf", "b.dxf"},
      {"-j", "0", "-o", "out", "a.dxf"},
      {"-o"},
      {"-o", "out", "a.dxf", "./a.dxf"},  // two drawings with one output name
      {"--points", "a", "b"},
  };
  for (const auto& args : cases) {
    const Outcome r = run(args);
    EXPECT_EQ(r.status, 2) << (args.empty() ? "(none)" : args[0]);
    EXPECT_NE(r.err.find("usage:"), std::string::npos);
  }
  EXPECT_EQ(run({"--help"}).status, 0);
  const Outcome version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("gkdxf-batch ", 0), 0u);
}

TEST_F(BatchCli, PointListsFromStandardInputOrAFile) {
  const std::string points = "5500000 5000000\n6500000,5000000\r\n\n\t0\t5000000\n";
  const std::string expected =
      " 2382077.186421631  5000094.269625946 \n"
      " 2617922.813578369  5000094.269625946 \n"
      " 0  5000000 \n";
  const Outcome fromStdin = run({"--points"}, points);
  EXPECT_EQ(fromStdin.status, 0) << fromStdin.err;
  EXPECT_EQ(fromStdin.out, expected);
  write("points.txt", points);
  const Outcome fromFile = run({"--points", "points.txt"});
  EXPECT_EQ(fromFile.out, expected);

  const Outcome absurd = run({"--points"}, "5500000 5000000\n1e300 5000000\n5500000 5000000\n");
  EXPECT_EQ(absurd.status, 1);
  EXPECT_EQ(absurd.out, " 2382077.186421631  5000094.269625946 \n");
  EXPECT_NE(absurd.err.find("(standard input):2: error 6 (arithmetic overflow)"), std::string::npos)
      << absurd.err;
}

TEST_F(BatchCli, TheScreenDeviceWritesToStandardOutput) {
  write("plan.dxf", drawing);
  const Outcome r = run({"plan.dxf", "scrn:whatever"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, converted);
  EXPECT_FALSE(exists("scrn:whatever"));
}

}  // namespace
