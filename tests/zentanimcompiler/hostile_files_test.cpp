// The compiler given hostile or unlucky paths: outputs that name inputs,
// destinations that are devices, pipes, links or read-only files, a report
// that cannot be written, termination signals, a standard output that takes
// nothing, and inputs that are folders, devices or pipes. Every failing case
// must leave every file of the folder exactly as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "support/program_process.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using ZentTest::runCompiler;
using ZentTest::RunResult;
using ZentTest::TempDir;

namespace {

std::string example(const std::string& name) { return std::string(ZENT_EXAMPLES_DIR) + "/" + name; }

// What is at each name under a folder: a regular file's bytes, a link's
// target, or the kind of anything else (links are not followed).
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> entries;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder).string();
    const fs::file_status status = entry.symlink_status();
    if (fs::is_symlink(status))
      entries[name] = "link to " + fs::read_symlink(entry.path()).string();
    else if (fs::is_regular_file(status))
      entries[name] = "file " + ZentTest::readText(entry.path().string());
    else if (fs::is_directory(status))
      entries[name] = "folder";
    else if (fs::is_fifo(status))
      entries[name] = "named pipe";
    else
      entries[name] = "device or other";
  }
  return entries;
}

bool hasTemporaryFile(const fs::path& folder) {
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
    if (entry.path().filename().string().find(".tmp") != std::string::npos) return true;
  return false;
}

void copyExample(const std::string& name, const std::string& to) { fs::copy_file(example(name), to); }

// A folder with the inputs of every mode: body.dae and walk.dae, the
// user-channel file, and body.skel compiled from body.dae.
class HostileFiles : public testing::Test {
 protected:
  void SetUp() override {
    copyExample("humanoid.dae", file("body.dae"));
    copyExample("walk.dae", file("walk.dae"));
    copyExample("humanoid_userchannels.txt", file("channels.txt"));
    fs::copy_file(ZentTest::fixture("cli/two_joints.dae"), file("two.dae"));
    RunResult result = runCompiler({"-pc", "-skel", file("body.dae"), file("body.skel")});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    referenceSkeleton = ZentTest::readText(file("body.skel"));
  }

  std::string file(const std::string& name) const { return dir.file(name); }

  // Runs the compiler within a time limit: an input that never ends or a pipe
  // that is opened twice must not hang the test.
  RunResult runWithinLimit(const std::vector<std::string>& args) {
    const std::string out = console.file("out.txt");
    ZentTest::writeText(out, "");
    ZentTest::ProgramProcess process = ZentTest::startProgram(ZENT_COMPILER_PATH, args, out);
    const ZentTest::ProcessEnd end = ZentTest::waitForProgram(process, std::chrono::seconds(20));
    EXPECT_TRUE(end.finished) << "the compiler did not finish";
    return RunResult{end.exitCode, ZentTest::readText(out), end.err};
  }

  // The run fails with the given line on standard output and a reason on
  // standard error holding `reason`, and changes nothing in the folder.
  void expectRefusedWithoutChange(const std::vector<std::string>& args, const std::string& failedLine,
                                  const std::string& reason) {
    const auto before = snapshot(dir.path());
    RunResult result = runWithinLimit(args);
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    EXPECT_NE(result.out.find(failedLine + "\n"), std::string::npos) << result.out;
    EXPECT_NE(result.err.find(reason), std::string::npos) << result.err;
    EXPECT_EQ(snapshot(dir.path()), before) << "a file of the folder changed";
  }

  TempDir dir;
  TempDir console;  // the compiler's standard output, outside the folder it must not change
  std::string referenceSkeleton;
};

// An output that names an input or another output of the run.
TEST_F(HostileFiles, AnOutputThatIsAnInputOrAnotherOutputIsRefusedBeforeAnythingIsWritten) {
  fs::create_directory(file("sub"));
  fs::create_symlink("body.skel", file("link.skel"));
  fs::create_hard_link(file("walk.dae"), file("walk_hard.dae"));
  fs::create_symlink("missing.skel", file("dangling.skel"));
  const std::string failed = "Failed: zentanimcompiler(30)";
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {"skeleton over its document", {"-pc", "-skel", file("body.dae"), file("body.dae")}},
      {"another spelling of the document", {"-pc", "-skel", file("body.dae"), file("sub/../body.dae")}},
      {"animation over its bind skeleton", {"-pc", "-anim", file("walk.dae"), file("body.skel"), file("body.skel")}},
      {"through a symbolic link", {"-pc", "-anim", file("walk.dae"), file("body.skel"), file("link.skel")}},
      {"through a hard link", {"-pc", "-anim", file("walk.dae"), file("body.skel"), file("walk_hard.dae")}},
      {"additive over its base", {"-pc", "-additiveanim", file("walk.dae"), file("walk.dae"), file("body.skel"),
                                  file("walk.dae")}},
      {"hash log over the document", {"-pc", "-skel", file("body.dae"), file("out.skel"), "-hashlog", file("body.dae")}},
      {"skeleton over the user-channel file",
       {"-pc", "-skel", file("body.dae"), file("channels.txt"), "-userchannels", file("channels.txt")}},
      {"report over the user-channel file of another mode",
       {"-pc", "-stats", "-anim", file("walk.dae"), file("body.skel"), file("channels"), "-skel", file("body.dae"),
        file("out.skel"), "-userchannels", file("channels.txt")}},
      {"input of a later mode",
       {"-pc", "-anim", file("walk.dae"), file("body.skel"), file("body.dae"), "-skel", file("body.dae"),
        file("out.skel")}},
      {"two outputs, one existing file", {"-pc", "-anim", file("walk.dae"), file("body.skel"), file("walk.dae.txt"),
                                          "-selfadditiveanim", file("walk.dae"), file("body.skel"),
                                          file("walk.dae.txt")}},
      {"two new outputs in two spellings",
       {"-pc", "-skel", file("body.dae"), file("new.skel"), "-hashlog", file("sub/../new.skel")}},
      {"a new output through a dangling link",
       {"-pc", "-skel", file("body.dae"), file("dangling.skel"), "-hashlog", file("missing.skel")}},
      {"report over another output",
       {"-pc", "-stats", "-anim", file("walk.dae"), file("body.skel"), file("a"), "-hashlog", file("a.txt")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectRefusedWithoutChange(c.args, failed, "is the same file as the");
  }
}

// The buffer files a glTF document reads are inputs like the document: no
// output of the run may replace one, in a .gltf or a .glb document.
TEST_F(HostileFiles, AnOutputOverABufferFileOfAGltfDocumentIsRefused) {
  const std::string gltf = ZentTest::readText(ZentTest::fixture("gltf/external.gltf"));
  ZentTest::writeText(file("scene.gltf"), gltf);
  fs::copy_file(ZentTest::fixture("gltf/external data.bin"), file("external data.bin"));
  // The same document as a GLB file (its JSON as the only chunk), and one
  // whose buffer is named like a -stats report.
  std::string json = gltf;
  while (json.size() % 4 != 0) json += ' ';
  auto u32 = [](uint32_t value) {
    std::string bytes(4, '\0');
    for (int k = 0; k < 4; ++k) bytes[static_cast<size_t>(k)] = static_cast<char>(value >> (8 * k));
    return bytes;
  };
  ZentTest::writeText(file("scene.glb"), "glTF" + u32(2) + u32(static_cast<uint32_t>(20 + json.size())) +
                                             u32(static_cast<uint32_t>(json.size())) + "JSON" + json);
  std::string report = gltf;
  report.replace(report.find("external%20data.bin"), std::string("external%20data.bin").size(), "walk.anim.txt");
  ZentTest::writeText(file("report.gltf"), report);
  fs::copy_file(file("external data.bin"), file("walk.anim.txt"));
  RunResult skeleton = runCompiler({"-pc", "-skel", file("scene.gltf"), file("gltf.skel")});
  ASSERT_EQ(skeleton.exitCode, 0) << skeleton.out << skeleton.err;

  const std::string buffer = file("external data.bin");
  const std::vector<std::vector<std::string>> cases = {
      {"-pc", "-skel", file("scene.gltf"), buffer},
      {"-pc", "-skel", file("scene.glb"), buffer},
      {"-pc", "-anim", file("scene.gltf"), file("gltf.skel"), buffer},
      {"-pc", "-selfadditiveanim", file("scene.glb"), file("gltf.skel"), buffer},
      {"-pc", "-additiveanim", file("scene.gltf"), file("walk.dae"), file("body.skel"), buffer},
      {"-pc", "-skel", file("scene.gltf"), file("out.skel"), "-hashlog", buffer},
      {"-pc", "-stats", "-anim", file("report.gltf"), file("gltf.skel"), file("walk.anim")},
  };
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(args[2] + " " + args[3]);
    expectRefusedWithoutChange(args, "Failed: zentanimcompiler(30)", "is the same file as the input");
  }
}

// Modes run in a fixed order, so a later mode may replace a file an earlier
// one has finished reading: clips compiled against a skeleton, then the
// skeleton recompiled, in one run.
TEST_F(HostileFiles, ALaterModeMayReplaceWhatAnEarlierModeRead) {
  RunResult alone = runCompiler({"-pc", "-anim", file("walk.dae"), file("body.skel"), file("alone.anim")});
  ASSERT_EQ(alone.exitCode, 0) << alone.out << alone.err;
  RunResult result = runCompiler({"-pc", "-anim", file("walk.dae"), file("body.skel"), file("walk.anim"), "-skel",
                                  file("body.dae"), file("body.skel")});
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_EQ(ZentTest::readText(file("walk.anim")), ZentTest::readText(file("alone.anim")));
  EXPECT_EQ(ZentTest::readText(file("body.skel")), referenceSkeleton);
}

TEST_F(HostileFiles, DistinctFilesWithSimilarNamesAreNotRefused) {
  fs::create_directory(file("sub"));
  RunResult result = runCompiler({"-pc", "-skel", file("body.dae"), file("sub/body.dae"), "-hashlog",
                                  file("body.dae.log")});
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_EQ(ZentTest::readText(file("sub/body.dae")), referenceSkeleton);
}

// What the destination is decides how it is written.
TEST_F(HostileFiles, LinksReadOnlyFilesAndLongNamesAreReplacedAsTheyAre) {
  fs::create_directory(file("real"));
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::string destination;
    std::string written;  // the file that must hold the skeleton afterwards
    std::function<void()> check;
  };
  const std::string longName(250, 'n');
  auto mode = [](const std::string& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 07777;
  };
  const std::vector<Case> cases = {
      {"a symbolic link stays a link",
       [&] {
         ZentTest::writeText(file("real/target.skel"), "previous");
         fs::create_symlink("real/target.skel", file("link.skel"));
       },
       file("link.skel"), file("real/target.skel"),
       [&] { EXPECT_EQ(fs::read_symlink(file("link.skel")), "real/target.skel"); }},
      {"a link to a link to nothing yet",
       [&] {
         fs::create_symlink("real/new.skel", file("chain2.skel"));
         fs::create_symlink("chain2.skel", file("chain1.skel"));
       },
       file("chain1.skel"), file("real/new.skel"),
       [&] {
         EXPECT_TRUE(fs::is_symlink(file("chain1.skel")));
         EXPECT_TRUE(fs::is_symlink(file("chain2.skel")));
       }},
      {"a read-only file stays read-only",
       [&] {
         ZentTest::writeText(file("readonly.skel"), "previous");
         fs::permissions(file("readonly.skel"), fs::perms(0444));
       },
       file("readonly.skel"), file("readonly.skel"), [&] { EXPECT_EQ(mode(file("readonly.skel")), 0444u); }},
      {"a private file stays private",
       [&] {
         ZentTest::writeText(file("private.skel"), "previous");
         fs::permissions(file("private.skel"), fs::perms(0600));
       },
       file("private.skel"), file("private.skel"), [&] { EXPECT_EQ(mode(file("private.skel")), 0600u); }},
      {"a 250-byte name", [] {}, file(longName), file(longName), [] {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    RunResult result = runCompiler({"-pc", "-skel", file("body.dae"), c.destination});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(ZentTest::readText(c.written), referenceSkeleton);
    c.check();
    EXPECT_FALSE(hasTemporaryFile(dir.path()));
  }
}

TEST_F(HostileFiles, ANamedPipeDestinationIsWrittenThroughAndStaysAPipe) {
  const std::string pipe = file("out.pipe");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
  ZentTest::PipeEnd reader(ZentTest::PipeEnd::Drainer{}, pipe);
  RunResult result = runWithinLimit({"-pc", "-skel", file("body.dae"), pipe});
  EXPECT_EQ(reader.finish(), referenceSkeleton);
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_TRUE(fs::is_fifo(pipe));
  EXPECT_FALSE(hasTemporaryFile(dir.path()));
}

TEST_F(HostileFiles, ADeviceDestinationIsWrittenThroughAndStaysADevice) {
  // A null device of its own in the folder: never the system's, which a
  // faulty run would replace.
  if (geteuid() != 0) GTEST_SKIP() << "only root can make a device";
  const std::string device = file("null");
  ASSERT_EQ(mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  RunResult result = runCompiler({"-pc", "-skel", file("body.dae"), device, "-hashlog", device + ".log"});
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_TRUE(fs::is_character_file(device));
  fs::remove(device + ".log");
  RunResult animation = runCompiler({"-pc", "-anim", file("walk.dae"), file("body.skel"), device});
  EXPECT_EQ(animation.exitCode, 0) << animation.out << animation.err;
  EXPECT_TRUE(fs::is_character_file(device));
  EXPECT_FALSE(hasTemporaryFile(dir.path()));
}

TEST_F(HostileFiles, AHashLogOnStandardOutputIsWrittenThroughTheLink) {
  if (!fs::exists("/proc/self/fd/1")) GTEST_SKIP() << "no /proc/self/fd on this system";
  // A link of its own like the system's /dev/stdout (which a faulty compiler
  // run as root would replace): standard output is a pipe here, and the link
  // leads through /proc to it.
  const std::string standardOutput = file("stdout");
  fs::create_symlink("/proc/self/fd/1", standardOutput);
  RunResult result = runCompiler({"-pc", "-skel", file("two.dae"), file("two.skel"), "-hashlog", standardOutput});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // The names and their hashes, as the -hashlog file of a run would hold them.
  RunResult toFile = runCompiler({"-pc", "-skel", file("two.dae"), file("two.skel"), "-hashlog", file("two.log")});
  ASSERT_EQ(toFile.exitCode, 0) << toFile.err;
  EXPECT_EQ(result.out, ZentTest::readText(file("two.log")));
  EXPECT_FALSE(ZentTest::readText(file("two.log")).empty());
  EXPECT_TRUE(fs::is_symlink(standardOutput));
}

// A mode's binary and report are put in place together or not at all.
TEST_F(HostileFiles, AReportThatCannotBeWrittenKeepsTheBinaryAsItWas) {
  ZentTest::writeText(file("out.anim"), "previous animation");
  fs::create_directory(file("out.anim.txt"));
  expectRefusedWithoutChange({"-pc", "-stats", "-anim", file("walk.dae"), file("body.skel"), file("out.anim")},
                             "Failed: libzentanimtool_filewriter(80)", "Cannot write " + file("out.anim.txt"));
  fs::remove(file("out.anim"));
  expectRefusedWithoutChange({"-pc", "-stats", "-selfadditiveanim", file("walk.dae"), file("body.skel"),
                              file("out.anim")},
                             "Failed: libzentanimtool_filewriter(80)", "Cannot write " + file("out.anim.txt"));
}

// A termination signal removes the temporary files and the process
// still dies of the signal.
TEST_F(HostileFiles, ATerminationSignalLeavesNoTemporaryFileAndTheDestinationAsItWas) {
  const std::string pipe = file("stalled.dae");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
  // Held open for reading and writing: the compiler opens it at once and then
  // waits for data that never comes.
  const int held = open(pipe.c_str(), O_RDWR);
  ASSERT_GE(held, 0);
  ZentTest::writeText(file("out.anim"), "previous animation");
  // An existing destination, and a new one whose name leaves no room for the
  // usual temporary suffix.
  const std::vector<std::pair<int, std::string>> cases = {
      {SIGTERM, file("out.anim")}, {SIGINT, file(std::string(250, 'x'))}, {SIGHUP, file("out.anim")},
      {SIGQUIT, file("out.anim")}, {SIGALRM, file("out.anim")},           {SIGUSR1, file("out.anim")},
      {SIGUSR2, file("out.anim")}, {SIGRTMIN, file("out.anim")}};
  for (const auto& [signal, destination] : cases) {
    SCOPED_TRACE(strsignal(signal));
    const auto before = snapshot(dir.path());
    ZentTest::ProgramProcess process = ZentTest::startProgram(
        ZENT_COMPILER_PATH, {"-pc", "-stats", "-anim", pipe, file("body.skel"), destination});
    bool temporarySeen = false;
    for (int wait = 0; wait < 400 && !temporarySeen; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      temporarySeen = hasTemporaryFile(dir.path());
    }
    EXPECT_TRUE(temporarySeen) << "the compile never created its temporary file";
    kill(process.pid, signal);
    const ZentTest::ProcessEnd end = ZentTest::waitForProgram(process, std::chrono::seconds(5));
    ASSERT_TRUE(end.finished) << "the compiler did not stop";
    EXPECT_EQ(end.signal, signal) << end.err;
    EXPECT_FALSE(hasTemporaryFile(dir.path()));
    EXPECT_EQ(snapshot(dir.path()), before);
  }
  close(held);
}

// A crash (here the fault signals sent from outside, as a fault of the code
// raises them) removes the temporary files too; the process still ends by
// the signal, or by the sanitizer's report in a sanitizer build.
TEST_F(HostileFiles, ACrashLeavesNoTemporaryFile) {
  const std::string pipe = file("stalled.dae");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
  const int held = open(pipe.c_str(), O_RDWR);
  ASSERT_GE(held, 0);
  ZentTest::writeText(file("out.anim"), "previous animation");
  for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    SCOPED_TRACE(strsignal(signal));
    const auto before = snapshot(dir.path());
    ZentTest::ProgramProcess process =
        ZentTest::startProgram(ZENT_COMPILER_PATH, {"-pc", "-anim", pipe, file("body.skel"), file("out.anim")});
    bool temporarySeen = false;
    for (int wait = 0; wait < 400 && !temporarySeen; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      temporarySeen = hasTemporaryFile(dir.path());
    }
    EXPECT_TRUE(temporarySeen) << "the compile never created its temporary file";
    kill(process.pid, signal);
    const ZentTest::ProcessEnd end = ZentTest::waitForProgram(process, std::chrono::seconds(20));
    ASSERT_TRUE(end.finished) << "the compiler did not stop";
    EXPECT_TRUE(end.signal == signal || (ZentTest::sanitized() && end.exitCode > 0))
        << "signal " << end.signal << ", exit code " << end.exitCode << "\n" << end.err;
    EXPECT_FALSE(hasTemporaryFile(dir.path()));
    EXPECT_EQ(snapshot(dir.path()), before);
  }
  close(held);
}

// Standard output into a pipe that nobody reads any more ("| head -1"): the
// writes fail, the run reports it and exits with 1 instead of dying half way
// with its temporary files left behind.
TEST_F(HostileFiles, AStandardOutputPipeThatClosesFailsTheRunWithoutTemporaries) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  ZentTest::Launch launch;
  launch.stdoutDescriptor = ends[1];
  ZentTest::ProgramProcess process = ZentTest::startProgram(
      ZENT_COMPILER_PATH, {"-pc", "-verbose", "-skel", file("body.dae"), file("out.skel")}, launch);
  close(ends[1]);
  const ZentTest::ProcessEnd end = ZentTest::waitForProgram(process, std::chrono::seconds(20));
  ASSERT_TRUE(end.finished);
  EXPECT_EQ(end.signal, 0);
  EXPECT_EQ(end.exitCode, 1);
  EXPECT_NE(end.err.find("Cannot write standard output: " + std::generic_category().message(EPIPE) +
                         "\nFailed: zentanimcompiler(31)\n"),
            std::string::npos)
      << end.err;
  EXPECT_FALSE(hasTemporaryFile(dir.path()));
  EXPECT_EQ(ZentTest::readText(file("out.skel")), referenceSkeleton);
}

// Past the file size limit (ulimit -f) the write fails: the destination
// stays as it was, no temporary is left and the run exits with 1.
TEST_F(HostileFiles, AFileSizeLimitFailsTheWriteAndKeepsTheDestination) {
  ZentTest::writeText(file("out.skel"), "previous skeleton");
  ZentTest::writeText(file("out.anim"), "previous animation");
  const std::vector<std::vector<std::string>> runs = {
      {"-pc", "-skel", file("body.dae"), file("out.skel")},
      {"-pc", "-stats", "-anim", file("walk.dae"), file("body.skel"), file("out.anim")},
      {"-pc", "-skel", file("two.dae"), file("two.skel"), "-hashlog", file("out.log")},
  };
  for (const std::vector<std::string>& args : runs) {
    SCOPED_TRACE(args[2]);
    const auto before = snapshot(dir.path());
    ZentTest::Launch launch;
    launch.fileSizeLimit = 40;
    ZentTest::ProgramProcess process = ZentTest::startProgram(ZENT_COMPILER_PATH, args, launch);
    const ZentTest::ProcessEnd end = ZentTest::waitForProgram(process, std::chrono::seconds(20));
    ASSERT_TRUE(end.finished);
    EXPECT_EQ(end.signal, 0);
    EXPECT_EQ(end.exitCode, 1);
    EXPECT_NE(end.err.find(std::generic_category().message(EFBIG)), std::string::npos) << end.err;
    EXPECT_EQ(snapshot(dir.path()), before);
  }
}

// A program started with a standard stream closed: no output ever takes its
// number, so console text never reaches a file; the text that cannot be
// printed fails the run as before (standard output) or is lost (standard
// error).
TEST_F(HostileFiles, AClosedStandardStreamNeverBecomesAnOutput) {
  // A glTF clip with a second animation: the warning naming it goes to
  // standard error while the output is open.
  std::string gltf = ZentTest::readText(ZentTest::fixture("gltf/sampler_linear.gltf"));
  const size_t start = gltf.find('[', gltf.find("\"animations\""));
  const size_t end = gltf.find("\n ],\n \"bufferViews\"");
  ASSERT_TRUE(start != std::string::npos && end != std::string::npos);
  const std::string animation = gltf.substr(start + 1, end - start - 1);
  gltf.insert(end, "," + animation);
  ZentTest::writeText(file("two_clips.gltf"), gltf);
  RunResult gltfSkeleton = runCompiler({"-pc", "-skel", file("two_clips.gltf"), file("gltf.skel")});
  ASSERT_EQ(gltfSkeleton.exitCode, 0) << gltfSkeleton.out << gltfSkeleton.err;
  RunResult reference = runCompiler({"-pc", "-anim", file("two_clips.gltf"), file("gltf.skel"), file("reference.anim")});
  ASSERT_EQ(reference.exitCode, 0) << reference.out << reference.err;
  ASSERT_NE(reference.err.find("Warning: "), std::string::npos) << "the clip prints no warning on standard error";
  RunResult twoJoints = runCompiler({"-pc", "-skel", file("two.dae"), file("two_reference.skel")});
  ASSERT_EQ(twoJoints.exitCode, 0);
  ASSERT_EQ(twoJoints.out, "") << "the skeleton prints on standard output";

  struct Case {
    const char* name;
    std::vector<int> closed;
    std::vector<std::string> args;
    std::string output, expected;
    int exitCode;
  };
  const std::vector<Case> cases = {
      // The warnings of this skeleton go to standard output.
      {"standard output, text printed", {1}, {"-pc", "-skel", file("body.dae"), file("out.skel")}, file("out.skel"),
       file("body.skel"), 1},
      {"standard output, nothing printed", {1}, {"-pc", "-skel", file("two.dae"), file("two.skel")},
       file("two.skel"), file("two_reference.skel"), 0},
      {"standard error", {2}, {"-pc", "-anim", file("two_clips.gltf"), file("gltf.skel"), file("out.anim")},
       file("out.anim"), file("reference.anim"), 0},
      {"all three", {0, 1, 2}, {"-pc", "-anim", file("two_clips.gltf"), file("gltf.skel"), file("all.anim")},
       file("all.anim"), file("reference.anim"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZentTest::Launch launch;
    launch.closed = c.closed;
    ZentTest::ProgramProcess process = ZentTest::startProgram(ZENT_COMPILER_PATH, c.args, launch);
    const ZentTest::ProcessEnd end = ZentTest::waitForProgram(process, std::chrono::seconds(20));
    ASSERT_TRUE(end.finished);
    EXPECT_EQ(end.exitCode, c.exitCode) << end.err;
    if (c.exitCode == 1) {
      EXPECT_NE(end.err.find("Cannot write standard output: " + std::generic_category().message(EBADF)),
                std::string::npos)
          << end.err;
    }
    EXPECT_EQ(ZentTest::readText(c.output), ZentTest::readText(c.expected));
    EXPECT_FALSE(hasTemporaryFile(dir.path()));
  }
}

// Output that never arrives is a failure.
TEST_F(HostileFiles, AStandardOutputThatTakesNothingFailsTheRun) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  const std::vector<std::vector<std::string>> runs = {
      {"-pc", "-verbose", "-skel", file("body.dae"), file("out.skel")},
      {},  // the usage text only
      {"-pc", "-skel", file("missing.dae"), file("out.skel")},
  };
  for (const auto& args : runs) {
    ZentTest::ProgramProcess process = ZentTest::startProgram(ZENT_COMPILER_PATH, args, "/dev/full");
    const ZentTest::ProcessEnd end = ZentTest::waitForProgram(process, std::chrono::seconds(10));
    ASSERT_TRUE(end.finished);
    EXPECT_EQ(end.exitCode, 1);
    EXPECT_NE(end.err.find("Cannot write standard output: " + std::generic_category().message(ENOSPC)),
              std::string::npos)
        << end.err;
    EXPECT_NE(end.err.find("Failed: zentanimcompiler(31)\n"), std::string::npos) << end.err;
  }
}

// Inputs that are folders or devices are refused before anything is
// read, with the line of the input that cannot be loaded.
TEST_F(HostileFiles, AFolderOrADeviceAsAnInputIsRefused) {
  fs::create_directory(file("folder"));
  // A null device (one that never ends would fill the memory of a faulty run
  // that reads it); the system's is only read.
  std::string device = "/dev/null";
  if (geteuid() == 0) {
    device = file("null");
    ASSERT_EQ(mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  }
  ZentTest::writeText(file("out.skel"), "previous skeleton");
  ZentTest::writeText(file("out.anim"), "previous animation");
  for (const std::string& input : {file("folder"), device}) {
    SCOPED_TRACE(input);
    const std::string what = input == device ? "it is a device, not a file" : "it is a folder, not a file";
    expectRefusedWithoutChange({"-pc", "-skel", input, file("out.skel")}, "Failed: skeleton(214)",
                               input + ": " + what + "\nFailed to load input skeleton file: " + input + "\n");
    expectRefusedWithoutChange({"-pc", "-anim", file("walk.dae"), input, file("out.anim")},
                               "Failed: animation(442)",
                               input + ": " + what + "\nFailed to load input skeleton file: " + input + "\n");
    expectRefusedWithoutChange({"-pc", "-anim", input, file("body.skel"), file("out.anim")},
                               "Failed: animation(454)", "Failed to load input animation file: " + input + "\n");
    expectRefusedWithoutChange({"-pc", "-additiveanim", input, file("walk.dae"), file("body.skel"),
                                file("out.anim")},
                               "Failed: animation(527)", "Failed to load input base animation file: " + input);
    expectRefusedWithoutChange({"-pc", "-skel", file("body.dae"), file("out.skel"), "-userchannels", input},
                               "Failed: libzentanimtool_skeleton(402)",
                               input + ": " + what + "\nError loading user channels text file: '" + input + "'\n");
  }
}

TEST_F(HostileFiles, AUserChannelFileThatCannotBeReadIsAnError) {
  // A file that opens but fails on the first read, and one that does not
  // open (which root opens all the same).
  std::vector<std::string> unreadable;
  if (fs::exists("/proc/self/mem")) unreadable.push_back("/proc/self/mem");
  if (geteuid() != 0) {
    fs::permissions(file("channels.txt"), fs::perms::none);
    unreadable.push_back(file("channels.txt"));
  }
  if (unreadable.empty()) GTEST_SKIP() << "no file here that root cannot read";
  for (const std::string& path : unreadable) {
    SCOPED_TRACE(path);
    expectRefusedWithoutChange({"-pc", "-skel", file("body.dae"), file("out.skel"), "-userchannels", path},
                               "Failed: libzentanimtool_skeleton(402)",
                               "\nError loading user channels text file: '" + path + "'\n");
  }
}

// A named pipe is a valid input, read as a stream; the result is that of
// the same bytes in a regular file.
TEST_F(HostileFiles, NamedPipesAreReadAsStreams) {
  RunResult reference = runCompiler({"-pc", "-anim", file("walk.dae"), file("body.skel"), file("reference.anim")});
  ASSERT_EQ(reference.exitCode, 0) << reference.out << reference.err;
  RunResult referenceChannels = runCompiler(
      {"-pc", "-skel", file("body.dae"), file("channels.skel"), "-userchannels", file("channels.txt")});
  ASSERT_EQ(referenceChannels.exitCode, 0) << referenceChannels.out << referenceChannels.err;
  const std::string gltf = ZentTest::fixture("gltf/normalized.gltf");
  RunResult referenceGltf = runCompiler({"-pc", "-skel", gltf, file("gltf.skel")});
  ASSERT_EQ(referenceGltf.exitCode, 0) << referenceGltf.out << referenceGltf.err;

  struct Case {
    const char* name;
    std::string source;  // the file whose bytes the pipe carries
    std::function<std::vector<std::string>(const std::string& pipe)> args;
    std::string output;
    std::string expected;  // the reference output
  };
  const std::vector<Case> cases = {
      {"animation document", file("walk.dae"),
       [&](const std::string& pipe) {
         return std::vector<std::string>{"-pc", "-anim", pipe, file("body.skel"), file("out.anim")};
       },
       file("out.anim"), file("reference.anim")},
      {"bind skeleton", file("body.skel"),
       [&](const std::string& pipe) {
         return std::vector<std::string>{"-pc", "-anim", file("walk.dae"), pipe, file("out.anim")};
       },
       file("out.anim"), file("reference.anim")},
      {"user-channel file", file("channels.txt"),
       [&](const std::string& pipe) {
         return std::vector<std::string>{"-pc", "-skel", file("body.dae"), file("out.skel"), "-userchannels", pipe};
       },
       file("out.skel"), file("channels.skel")},
      {"glTF document told by its content", gltf,
       [&](const std::string& pipe) {
         return std::vector<std::string>{"-pc", "-skel", pipe, file("out.skel")};
       },
       file("out.skel"), file("gltf.skel")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pipe = file("input.pipe");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    ZentTest::PipeEnd writer(ZentTest::PipeEnd::Feeder{}, pipe, ZentTest::readText(c.source));
    RunResult result = runWithinLimit(c.args(pipe));
    writer.finish();
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(ZentTest::readText(c.output), ZentTest::readText(c.expected));
    fs::remove(pipe);
    fs::remove(c.output);
  }
}

// A skeleton file of the wrong kind is refused by its first bytes: here
// a pipe that never ends after them.
TEST_F(HostileFiles, ASkeletonIsRefusedByItsMagicBeforeTheRestIsRead) {
  const std::string pipe = file("endless.skel");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
  const int held = open(pipe.c_str(), O_RDWR);
  ASSERT_GE(held, 0);
  ASSERT_EQ(write(held, "RIFF", 4), 4);
  ZentTest::ProgramProcess process =
      ZentTest::startProgram(ZENT_COMPILER_PATH, {"-pc", "-anim", file("walk.dae"), pipe, file("out.anim")});
  const ZentTest::ProcessEnd end = ZentTest::waitForProgram(process, std::chrono::seconds(5));
  close(held);
  ASSERT_TRUE(end.finished) << "the whole file was read before its magic was checked";
  EXPECT_EQ(end.exitCode, 1);
  // "RIFF" read little-endian.
  EXPECT_EQ(end.err, "Invalid zent skeleton binary (Expected: 0x5A533036 Actual: 0x46464952)\n");
  EXPECT_FALSE(hasTemporaryFile(dir.path()));
  EXPECT_FALSE(fs::exists(file("out.anim")));
}

}  // namespace
