// gkdxf-batch as a user runs it: arguments, files, standard streams, exit status.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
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

  // Where the program's standard streams lead.
  struct Streams {
    std::string input;              // the bytes of standard input
    std::string inputFile;          // else standard input from this file of the test
    bool inputFromPipe = false;     // the bytes given through a pipe, else from a file
    std::string outputFile;         // standard output to this file ("": a file of the test)
    bool appendOutput = false;      // that file opened for appending, not emptied
    bool outputToPipe = false;      // standard output a pipe, read to its end
    bool outputReaderGone = false;  // standard output a pipe whose reader is gone
  };

  // Runs gkdxf-batch with the arguments, standard input from `input`.
  Outcome run(std::vector<std::string> args, const std::string& input = "") const {
    Streams streams;
    streams.input = input;
    return run(std::move(args), streams);
  }

  Outcome run(std::vector<std::string> args, const Streams& streams) const {
    args.insert(args.begin(), GKDXF_BATCH_BIN);
    return launch(std::move(args), streams);
  }

  // Runs a program (the first argument, a path) with those streams.
  Outcome launch(std::vector<std::string> args, const Streams& streams) const {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    if (streams.inputFromPipe) {
      EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
      posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    } else {
      if (streams.inputFile.empty()) write(".stdin", streams.input);
      const std::string file = streams.inputFile.empty() ? ".stdin" : streams.inputFile;
      posix_spawn_file_actions_addopen(&actions, 0, path(file).c_str(), O_RDONLY, 0);
    }
    if (streams.outputToPipe || streams.outputReaderGone) {
      EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
      posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    } else {
      const std::string file = streams.outputFile.empty() ? ".stdout" : streams.outputFile;
      posix_spawn_file_actions_addopen(
          &actions, 1, path(file).c_str(),
          O_WRONLY | O_CREAT | (streams.appendOutput ? O_APPEND : O_TRUNC), 0644);
    }
    posix_spawn_file_actions_addopen(&actions, 2, path(".stderr").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
    // The program starts with SIGPIPE's default action, as from a shell,
    // whatever the test process does with it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid;
    Outcome r;
    const bool started =
        posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The test keeps only its own ends; a reader gone is one never there.
    for (int fd : {in[0], out[1]})
      if (fd >= 0) close(fd);
    if (streams.outputReaderGone) close(out[0]);
    std::thread feeder;
    if (streams.inputFromPipe)
      feeder = std::thread([&] {
        signal(SIGPIPE, SIG_IGN);  // the program may stop reading before the end
        std::size_t done = 0;
        while (done < streams.input.size()) {
          const ssize_t n =
              ::write(in[1], streams.input.data() + done, streams.input.size() - done);
          if (n <= 0) break;
          done += static_cast<std::size_t>(n);
        }
        close(in[1]);
      });
    if (streams.outputToPipe) {
      char buffer[65536];
      for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        r.out.append(buffer, static_cast<std::size_t>(n));
      close(out[0]);
    }
    if (started) {
      int status = 0;
      waitpid(pid, &status, 0);
      r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (feeder.joinable()) feeder.join();
    if (!streams.outputToPipe && !streams.outputReaderGone)
      r.out = slurp(path(streams.outputFile.empty() ? ".stdout" : streams.outputFile));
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
      {"-o", "out", "a.dxf", "-"},        // standard input has no name to write under
      {"--points", "a", "b"},
      {"--lf", "--points"},  // the modes are of drawings
      {"--entities", "--points", "a"},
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
  const Outcome fromDash = run({"--points", "-"}, points);
  EXPECT_EQ(fromDash.status, 0) << fromDash.err;
  EXPECT_EQ(fromDash.out, expected);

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

// A drawing of `points` POINT entities, for outputs larger than a pipe holds.
std::string longDrawing(int points) {
  std::string d = "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n";
  for (int i = 0; i < points; ++i)
    d += "  0\r\nPOINT\r\n  8\r\n0\r\n 10\r\n" + std::to_string(5400000 + (i * 7919) % 199999) +
         ".5\r\n 20\r\n" + std::to_string(4900000 + (i * 104729) % 299999) + ".25\r\n";
  return d + "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
}

TEST_F(BatchCli, DashIsStandardInputOrOutputReadAndWrittenAsAFile) {
  // Each input converted from a file to a file, then through "-" on pipes and
  // on files: the same bytes, the same status, the same line (naming standard
  // input for "-"). A pipe is read in the same blocks as a file, with the same
  // line, Ctrl-Z and end rules, in every mode.
  const std::string longLine(300, 'x');
  struct Input {
    const char* what;
    std::string bytes;
  };
  const Input inputs[] = {
      {"a drawing", drawing},
      {"Ctrl-Z inside", drawing + "  0\r\nPOINT\r\n\x1a 10\r\n1\r\n"},
      {"a long line", drawing + "  0\r\n" + longLine + "\r\n 10\r\n6500000\r\n 20\r\n1\r\n"},
      {"LF line ends (62)", "  0\nSECTION\n  2\nENTITIES\n"},
      {"cut inside a pair (62)", drawing + " 11\r\n5500000\r\n"},
      {"empty (62)", ""},
      {"over one 1 MiB block", longDrawing(20000)},
  };
  const std::vector<std::vector<std::string>> modes = {{}, {"--unbuffered"}, {"--threads", "4"}};
  for (const Input& in : inputs) {
    write("in.dxf", in.bytes);
    for (const auto& mode : modes) {
      SCOPED_TRACE(std::string(in.what) + (mode.empty() ? "" : " " + mode[0]));
      auto with = [&](std::vector<std::string> names) {
        names.insert(names.begin(), mode.begin(), mode.end());
        return names;
      };
      const Outcome ref = run(with({"in.dxf", "ref.dxf"}));
      const std::string refOut = slurp(path("ref.dxf"));
      std::string refErr = ref.err;
      const std::size_t named = refErr.find("in.dxf:");
      if (named != std::string::npos) refErr.replace(named, 6, "(standard input)");
      // The hint on LF line ends needs a second look at a named file: standard
      // input fails without it.
      const std::string hint = "; its lines end in LF alone: convert it with --lf";
      std::string stdinErr = refErr;
      if (const std::size_t at = stdinErr.find(hint); at != std::string::npos)
        stdinErr.erase(at, hint.size());

      Streams pipes;
      pipes.input = in.bytes;
      pipes.inputFromPipe = true;
      pipes.outputToPipe = true;
      const Outcome viaPipes = run(with({"-", "-"}), pipes);
      EXPECT_EQ(viaPipes.status, ref.status);
      EXPECT_EQ(viaPipes.out, refOut) << "pipe to pipe";
      EXPECT_EQ(viaPipes.err, stdinErr);

      Streams files;
      files.inputFile = "in.dxf";
      files.outputFile = "std.out";
      const Outcome viaFiles = run(with({"-", "-"}), files);
      EXPECT_EQ(viaFiles.status, ref.status);
      EXPECT_EQ(viaFiles.out, refOut) << "file to file through the standard streams";
      EXPECT_EQ(viaFiles.err, stdinErr);

      Streams pipeIn;
      pipeIn.input = in.bytes;
      pipeIn.inputFromPipe = true;
      const Outcome fromPipe = run(with({"-", "out.dxf"}), pipeIn);
      EXPECT_EQ(fromPipe.status, ref.status);
      EXPECT_EQ(slurp(path("out.dxf")), refOut) << "pipe to a named output";
      EXPECT_EQ(fromPipe.err, stdinErr);

      Streams pipeOut;
      pipeOut.outputToPipe = true;
      const Outcome toPipe = run(with({"in.dxf", "-"}), pipeOut);
      EXPECT_EQ(toPipe.status, ref.status);
      EXPECT_EQ(toPipe.out, refOut) << "a named input to a pipe";
      EXPECT_EQ(toPipe.err, ref.err);
    }
  }
}

TEST_F(BatchCli, StandardInputStartsWhereTheStreamStands) {
  // A drawing after some bytes that the caller has read already: the
  // conversion starts at the stream's place, and the length is measured from
  // there.
  write("in.dxf", "skipped\r\n" + drawing);
  Streams s;
  s.inputFile = "in.dxf";
  s.outputFile = "out.dxf";
  const std::string script =
      "head -c 9 >/dev/null; exec '" + std::string(GKDXF_BATCH_BIN) + "' - -";
  const Outcome r = launch({"/bin/sh", "-c", script}, s);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, converted);
}

TEST_F(BatchCli, AnOutputThatIsTheInputIsRefusedAndSaysSo) {
  write("plan.dxf", drawing);
  ASSERT_EQ(link(path("plan.dxf").c_str(), path("link.dxf").c_str()), 0);
  Streams appendToInput;
  appendToInput.outputFile = "plan.dxf";
  appendToInput.appendOutput = true;
  Streams inputFromOutput;
  inputFromOutput.inputFile = "plan.dxf";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    Streams streams;
    std::string named;
  };
  const Case cases[] = {
      {"the same name", {"plan.dxf", "plan.dxf"}, {}, "plan.dxf"},
      {"another path", {"plan.dxf", "./plan.dxf"}, {}, "plan.dxf"},
      {"a hard link", {"plan.dxf", "link.dxf"}, {}, "plan.dxf"},
      {"standard output appending to it", {"plan.dxf", "-"}, appendToInput, "plan.dxf"},
      {"standard input read from it", {"-", "plan.dxf"}, inputFromOutput, "(standard input)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome r = run(c.args, c.streams);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "gkdxf-batch: " + c.named +
                         ": error 75 (the output is the input drawing) at pgm-ctr: 820\n");
    EXPECT_EQ(slurp(path("plan.dxf")), drawing) << "the input is not touched";
  }
}

TEST_F(BatchCli, AnOutputPipeWithoutAReaderEndsTheRunWithTheWritesCode) {
  // Not ended by SIGPIPE: the refused write (EPIPE, 51) ends the run with its
  // line, everything else closed.
  write("plan.dxf", longDrawing(5000));  // over 64 KiB of output: more than a pipe holds
  std::string points;
  for (int i = 0; i < 5000; ++i) points += "5500000 " + std::to_string(5000000 + i) + "\n";
  write("points.txt", points);
  Streams gone;
  gone.outputReaderGone = true;
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  const Case cases[] = {
      {{"plan.dxf", "-"}, "gkdxf-batch: plan.dxf: error 51 (host failure) at pgm-ctr: 830\n"},
      {{"--unbuffered", "plan.dxf", "-"},
       "gkdxf-batch: plan.dxf: error 51 (host failure) at pgm-ctr: 901\n"},
      // The point list names the line read when its held output was refused.
      {{"--points", "points.txt"},
       "gkdxf-batch: points.txt:5000: error 51 (host failure) at pgm-ctr: 953\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const Outcome r = run(c.args, gone);
    EXPECT_EQ(r.status, 1) << "status 141 is the end by SIGPIPE";
    EXPECT_EQ(r.err, c.line);
  }

  // A FIFO named as the output, whose reader takes one byte and goes.
  ASSERT_EQ(mkfifo(path("out.fifo").c_str(), 0644), 0);
  for (const char* mode : {"--threads", "--unbuffered"}) {
    SCOPED_TRACE(mode);
    std::thread reader([&] {
      const int fd = open(path("out.fifo").c_str(), O_RDONLY);
      char byte;
      EXPECT_EQ(read(fd, &byte, 1), 1);
      close(fd);
    });
    std::vector<std::string> args{mode};
    if (std::string(mode) == "--threads") args.push_back("2");
    args.insert(args.end(), {"plan.dxf", "out.fifo"});
    const Outcome r = run(args);
    reader.join();
    EXPECT_EQ(r.status, 1) << "status 141 is the end by SIGPIPE";
    EXPECT_NE(r.err.find("gkdxf-batch: plan.dxf: error 51 (host failure) at pgm-ctr: "),
              std::string::npos)
        << r.err;
  }
}

}  // namespace

// A drawing the rule cannot be right for: a zone 4 pair before any zone 5
// pair (meridian 0), and a SOLID whose third corner stays in the old grid.
const std::string warned =
    "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\nSOLID\r\n 10\r\n4500000\r\n 20\r\n5000000\r\n"
    " 12\r\n5500000\r\n 22\r\n5000000\r\n 10\r\n5500000\r\n 20\r\n5000000\r\n  0\r\nENDSEC\r\n";

TEST_F(BatchCli, TheJsonReportOfAFolderWithTheOutputUnchanged) {
  write("a.dxf", warned);
  write("b.dxf", "  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n");
  ASSERT_EQ(mkdir(path("plain").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(path("out").c_str(), 0755), 0);
  const Outcome plain = run({"-o", "plain", "a.dxf", "b.dxf"});
  EXPECT_EQ(plain.status, 1);
  // Without a report the failure line tells of the LF line ends all the same.
  EXPECT_EQ(plain.err,
            "gkdxf-batch: b.dxf: error 62 (input ended before \"ENTITIES\") at pgm-ctr: 900; "
            "its lines end in LF alone: convert it with --lf\n");
  std::string first;
  for (const char* threads : {"1", "4"}) {
    SCOPED_TRACE(threads);
    const Outcome r =
        run({"--threads", threads, "--report-json", "report.json", "-o", "out", "a.dxf", "b.dxf"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(slurp(path("out/a.dxf")), slurp(path("plain/a.dxf")));
    EXPECT_EQ(slurp(path("out/b.dxf")), slurp(path("plain/b.dxf")));
    // The failure line tells of the LF line ends.
    EXPECT_EQ(r.err,
              "gkdxf-batch: b.dxf: error 62 (input ended before \"ENTITIES\") at pgm-ctr: 900; "
              "its lines end in LF alone: convert it with --lf\n");
    const std::string json = slurp(path("report.json"));
    if (first.empty()) first = json;
    EXPECT_EQ(json, first) << "the report differs between thread counts";
  }
  for (const char* part :
       {"\"input\": \"a.dxf\", \"output\": \"out/a.dxf\", \"status\": \"converted\"",
        "\"lines\": 20", "\"zone5\": 1", "\"otherZone\": 1", "\"meridianZero\": 1",
        "{\"kind\": \"unconvertedPoints\", \"count\": 1, \"lines\": [11], \"entities\": "
        "{\"SOLID\": 1}}",
        "\"input\": \"b.dxf\", \"output\": \"out/b.dxf\", \"status\": \"failed\", \"error\": "
        "{\"code\": 62, \"location\": 900",
        "{\"kind\": \"lfLineEnds\", \"count\": 1",
        "\"totals\": {\"drawings\": 2, \"converted\": 1, \"failed\": 1, \"pairs\": 2"})
    EXPECT_NE(first.find(part), std::string::npos) << part << "\nin\n" << first;
}

TEST_F(BatchCli, StrictFailsAWarnedDrawingAndTheSummarySaysWhy) {
  write("warned.dxf", warned);
  write("clean.dxf", drawing);
  const Outcome plain = run({"warned.dxf", "plain.dxf"});
  EXPECT_EQ(plain.status, 0) << plain.err;
  const Outcome r = run({"--strict", "--report", "warned.dxf", "out.dxf"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(slurp(path("out.dxf")), slurp(path("plain.dxf"))) << "the output is written as usual";
  EXPECT_NE(r.err.find("warned.dxf: warnings under --strict: otherZone, meridianZero, "
                       "unconvertedPoints\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("failed (--strict: it has warnings)"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("warning unconvertedPoints"), std::string::npos) << r.err;
  const Outcome clean = run({"--strict", "clean.dxf", "clean-out.dxf"});
  EXPECT_EQ(clean.status, 0) << clean.err;
  EXPECT_EQ(clean.err, "");
  EXPECT_EQ(slurp(path("clean-out.dxf")), converted);
}

// An LF-only drawing that fails with 62 (the failure line names --lf) converts
// with --lf, its LF line ends kept; with --entities its SOLID's third corner
// converts too and the report has no warning left, on one thread and on four.
TEST_F(BatchCli, LfAndEntitiesConvertWhatTheRuleCannot) {
  const std::string solid =
      "  0\nSECTION\n  2\nENTITIES\n  0\nSOLID\n10\n5500000\n20\n5000000\n 12\n5500000\n"
      " 22\n5000000\n  0\nENDSEC\n  0\nEOF\n";
  const std::string e = " 2382077.186421631 ", n = " 5000094.269625946 ";
  write("lf.dxf", solid);
  const Outcome rule = run({"--report", "lf.dxf", "rule.dxf"});
  EXPECT_EQ(rule.status, 1);
  EXPECT_NE(rule.err.find("its lines end in LF alone: convert it with --lf\n"), std::string::npos)
      << rule.err;
  EXPECT_NE(rule.err.find("(convert it with --lf)"), std::string::npos) << rule.err;
  for (const char* threads : {"1", "4"}) {
    SCOPED_TRACE(threads);
    const Outcome lf = run({"--threads", threads, "--lf", "lf.dxf", "lf-out.dxf"});
    EXPECT_EQ(lf.status, 0) << lf.err;
    // The rule converts neither point ("10" lacks its blank, " 12" is no
    // pair of the rule's); with --entities both are points of the SOLID.
    EXPECT_EQ(slurp(path("lf-out.dxf")), solid);
    const Outcome entities = run({"--threads", threads, "--lf", "--entities", "--strict",
                                  "--report", "lf.dxf", "entities-out.dxf"});
    EXPECT_EQ(entities.status, 0) << entities.err;
    EXPECT_EQ(entities.err.find("warning"), std::string::npos) << entities.err;
    EXPECT_EQ(slurp(path("entities-out.dxf")), "  0\nSECTION\n  2\nENTITIES\n  0\nSOLID\n10\n" + e +
                                                   "\n20\n" + n + "\n 12\n" + e + "\n 22\n" + n +
                                                   "\n  0\nENDSEC\n  0\nEOF\n");
  }
  // The warnings of the rule's damage name --entities.
  write("warned.dxf", warned);
  const Outcome warnedRule = run({"--report", "warned.dxf", "warned-out.dxf"});
  EXPECT_NE(warnedRule.err.find("(--entities converts them)"), std::string::npos) << warnedRule.err;
}

// Without a report the hint comes from a second look at the failed drawing:
// only an end before "ENTITIES" of lines ended by LF alone gets it.
TEST_F(BatchCli, TheLfHintWithoutAReport) {
  const std::string hint = "; its lines end in LF alone: convert it with --lf";
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> options;
    bool hinted;
  } cases[] = {
      {"lf", "  0\nSECTION\n  2\nHEADER\n  0\nENDSEC\n  0\nEOF\n", {}, true},
      {"crlf", "  0\r\nSECTION\r\n  2\r\nHEADER\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n", {}, false},
      // Long lines of few LFs: the CR rules cut them into more lines than LFs.
      {"long", std::string(600, 'x') + "\n" + std::string(600, 'y') + "\n", {}, false},
      // After a Ctrl-Z nothing is read, so its LFs do not count.
      {"ctrlz", "  0\r\nSECTION\r\n\x1a\n\n\n\n\n\n\n\n\n\n", {}, false},
      // Under --lf the LFs did end the lines.
      {"under-lf", "  0\nSECTION\n  2\nHEADER\n  0\nENDSEC\n  0\nEOF\n", {"--lf"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = std::string(c.name) + ".dxf";
    write(in, c.text);
    std::vector<std::string> args = c.options;
    args.push_back(in);
    args.push_back(std::string(c.name) + "-out.dxf");
    const Outcome r = run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "gkdxf-batch: " + in +
                         ": error 62 (input ended before \"ENTITIES\") at pgm-ctr: 900" +
                         (c.hinted ? hint : "") + "\n");
  }
  // An LF-only drawing cut inside a pair fails otherwise, with no hint.
  write("pair.dxf", "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n 10\r\n5500000\r\n\n\n\n\n\n\n");
  const Outcome cut = run({"pair.dxf", "pair-out.dxf"});
  EXPECT_EQ(cut.status, 1);
  EXPECT_EQ(cut.err.find("LF alone"), std::string::npos) << cut.err;
}

// The report is written after the drawings: naming one of them (also by another
// path to the same file) is refused before anything is read or written.
TEST_F(BatchCli, AReportNamedAsADrawingIsRefused) {
  write("plan.dxf", drawing);
  ASSERT_EQ(mkdir(path("out").c_str(), 0755), 0);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--report-json", "plan.dxf", "plan.dxf", "out.dxf"},
        std::vector<std::string>{"--report-json", "./plan.dxf", "plan.dxf", "out.dxf"},
        std::vector<std::string>{"--report-json", "out.dxf", "plan.dxf", "out.dxf"},
        std::vector<std::string>{"--report-json", "out/plan.dxf", "-o", "out", "plan.dxf"}}) {
    SCOPED_TRACE(args[1]);
    const Outcome r = run(args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("the report would overwrite the drawing"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(path("plan.dxf")), drawing);
  }
  EXPECT_FALSE(std::ifstream(path("out.dxf")).good()) << "nothing written";
}

TEST_F(BatchCli, TheReportOnStandardOutputLeavesItToTheReport) {
  write("plan.dxf", drawing);
  const Outcome r = run({"--report-json", "-", "plan.dxf", "out.dxf"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("{\"version\": 1, ", 0), 0u) << r.out;
  EXPECT_EQ(slurp(path("out.dxf")), converted);
  EXPECT_EQ(run({"--report-json", "-", "plan.dxf", "-"}).status, 2);
  EXPECT_EQ(run({"--report-json"}).status, 2);
  EXPECT_EQ(run({"--report", "--points"}, "1 2\n").status, 2);
}
