// What the programs do with Windows file names and files: names in UTF-8 on
// the command line that Windows holds in UTF-16 (letters beyond any code
// page, spaces, backslashes, drive letters), text inputs with CRLF line ends,
// the replacement of an existing, a read-only and an open destination, exit
// codes, and standard output without carriage returns. Run under Wine here;
// built only for Windows.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "libzentanimtool/core/file_system.h"
#include "libzentanimtool/core/path_text.h"
#include "libzentanimtool/core/windows_text.h"
#include "support/test_support.h"

namespace {

using Zent::Tools::pathFromUtf8;
using Zent::Tools::utf8FromPath;
using ZentTest::RunResult;
using ZentTest::runCompiler;
using ZentTest::runDecompiler;

std::string example(const std::string& name) { return std::string(ZENT_EXAMPLES_DIR) + "/" + name; }

// A temporary folder whose own name has a blank and letters of no single
// code page, named in UTF-8 with backslashes.
class WindowsFolder {
 public:
  // dir_ is declared before utf8_ and so constructed first; its path must be ready when this name
  // is built. The subfolder is removed together with dir_.
  WindowsFolder() : utf8_(utf8FromPath(dir_.path()) + "\\with blank \xC3\xA9\xE2\x98\x83") {
    // Goes through pathFromUtf8 because a std::filesystem::path made directly from a narrow string
    // is read in the ANSI code page on Windows, which would create a folder of another name.
    std::filesystem::create_directory(pathFromUtf8(utf8_));
  }
  const std::string& path() const { return utf8_; }
  // Only joins the name; nothing is created or checked.
  std::string file(const std::string& utf8Name) const { return utf8_ + "\\" + utf8Name; }

 private:
  ZentTest::TempDir dir_;
  std::string utf8_;
};

// Reads by way of openFile, since the narrow-string stream in ZentTest::readText would not take
// the name as UTF-8. A file that cannot be opened gives an empty string, so a missing output shows
// up as a mismatch in the comparisons.
std::string readUtf8Named(const std::string& path) {
  std::string text;
  if (std::FILE* file = Zent::Tools::openFile(path, "rb")) {
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    std::fclose(file);
  }
  return text;
}

void writeUtf8Named(const std::string& path, const std::string& text) {
  std::FILE* file = Zent::Tools::openFile(path, "wb");
  // A fatal assertion leaves only this helper, not the test that called it; the test then goes on
  // and fails again at its own checks.
  ASSERT_NE(file, nullptr) << path;
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

bool exists(const std::string& utf8Path) {
  std::error_code error;
  // The error_code overload turns a failed lookup into false instead of an exception.
  return std::filesystem::exists(pathFromUtf8(utf8Path), error);
}

// The names in a folder other than the ones listed (left-over temporary files).
std::vector<std::string> otherFiles(const std::string& folder, const std::vector<std::string>& expected) {
  std::vector<std::string> others;
  for (const auto& entry : std::filesystem::directory_iterator(pathFromUtf8(folder))) {
    // Names are compared exactly, case included, and without their folder, so callers list plain
    // file names in UTF-8.
    const std::string name = utf8FromPath(entry.path().filename());
    if (std::find(expected.begin(), expected.end(), name) == expected.end()) others.push_back(name);
  }
  return others;
}

// The example compiled once by names in plain ASCII, for comparison.
struct Reference {
  std::string skeleton;
  std::string animation;
  std::string report;
};
// Built at the first call and kept for the rest of the test program, so the two compiler runs
// happen once however many tests compare against them.
const Reference& reference() {
  static const Reference made = [] {
    // This folder is gone when the lambda returns, which is why the result holds the files'
    // contents and not their paths.
    ZentTest::TempDir dir;
    const std::string skel = dir.file("body.skel"), anim = dir.file("walk.anim");
    RunResult r = runCompiler({"-pc", "-skel", example("humanoid.dae"), skel, "-userchannels",
                               example("humanoid_userchannels.txt"), "-jointnames"});
    // EXPECT and not ASSERT: a fatal assertion needs a function that returns void, and this lambda
    // returns a Reference.
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // Needs the skeleton written by the run above. The report is found beside the animation, under
    // its name with ".txt" added.
    r = runCompiler({"-pc", "-anim", example("walk.dae"), skel, anim, "-stats"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    return Reference{ZentTest::readText(skel), ZentTest::readText(anim), ZentTest::readText(anim + ".txt")};
  }();
  return made;
}

TEST(WindowsFiles, NonAsciiNamesWithBlanksAndBackslashesOpenTheFilesTheyName) {
  WindowsFolder folder;
  // Copies of the example under names no ANSI code page holds.
  const std::string document = folder.file("h\xC3\xBCmano\xC3\xAF\x64 \xE6\x97\xA5\xE6\x9C\xAC.dae");
  const std::string channels = folder.file("\xCE\xBA\xCE\xB1\xCE\xBD\xCE\xAC\xCE\xBB\xCE\xB9\xCE\xB1.txt");
  const std::string clip = folder.file("w\xC3\xA4lk \xF0\x9F\x9A\xB6.dae");
  writeUtf8Named(document, ZentTest::readText(example("humanoid.dae")));
  writeUtf8Named(channels, ZentTest::readText(example("humanoid_userchannels.txt")));
  writeUtf8Named(clip, ZentTest::readText(example("walk.dae")));
  const std::string skel = folder.file("\xD1\x81\xD0\xBA\xD0\xB5\xD0\xBB\xD0\xB5\xD1\x82.skel");
  const std::string anim = folder.file("\xE6\xAD\xA9\xE8\xA1\x8C.anim");
  const std::string log = folder.file("\xE2\x88\x91 hashes.txt");

  // The skeleton comes first, because the animation run below reads it as an input.
  RunResult r = runCompiler({"-pc", "-skel", document, skel, "-userchannels", channels, "-jointnames"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  r = runCompiler({"-pc", "-anim", clip, skel, anim, "-stats", "-hashlog", log});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  // Equal bytes also show that the unusual file names leave no trace in the outputs.
  EXPECT_EQ(readUtf8Named(skel), reference().skeleton);
  EXPECT_EQ(readUtf8Named(anim), reference().animation);
  EXPECT_EQ(readUtf8Named(anim + ".txt"), reference().report);
  // The reference runs write no hash log, so this one is only checked for holding some hexadecimal
  // value.
  EXPECT_NE(readUtf8Named(log).find("0x"), std::string::npos);

  // The decompiler prints the name it was given, in UTF-8.
  r = runDecompiler({"-skel", skel, "-anim", anim});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find(anim), std::string::npos);
  // Three inputs and four outputs are expected; any other name would be something the runs left
  // behind. The expected names take the same way through a path and back as those that otherFiles
  // lists.
  EXPECT_EQ(otherFiles(folder.path(), {utf8FromPath(pathFromUtf8(document).filename()),
                                       utf8FromPath(pathFromUtf8(channels).filename()),
                                       utf8FromPath(pathFromUtf8(clip).filename()),
                                       utf8FromPath(pathFromUtf8(skel).filename()),
                                       utf8FromPath(pathFromUtf8(anim).filename()),
                                       utf8FromPath(pathFromUtf8(anim).filename()) + ".txt",
                                       utf8FromPath(pathFromUtf8(log).filename())}),
            std::vector<std::string>{});
}

TEST(WindowsFiles, DriveLettersAndEitherSlashNameTheSameFiles) {
  WindowsFolder folder;
  std::string forward = folder.path();
  for (char& c : forward)
    if (c == '\\') c = '/';
  // The test is about names such as "C:/folder/body.skel"; a temporary folder on a network share
  // would not exercise the drive letter.
  ASSERT_EQ(forward[1], ':') << "the temporary folder has a drive letter";
  const std::string skel = folder.file("body.skel");
  // Written under the name with forward slashes and read back below under the one with
  // backslashes.
  RunResult r = runCompiler({"-pc", "-skel", example("humanoid.dae"), forward + "/body.skel", "-userchannels",
                             example("humanoid_userchannels.txt"), "-jointnames"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(readUtf8Named(skel), reference().skeleton);
  // The same file by a mixed name: an output over its own input is refused.
  r = runCompiler({"-pc", "-anim", example("walk.dae"), skel, forward + "\\BODY.SKEL"});
  // The output differs from the input in its slashes and in the case of its letters, so comparing
  // the two names as plain text would not find them equal. The check after the run shows that the
  // refusal came before the skeleton was touched.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("Failed: zentanimcompiler(30)"), std::string::npos) << r.out;
  EXPECT_EQ(readUtf8Named(skel), reference().skeleton);
}

TEST(WindowsFiles, CrlfTextInputsGiveTheBytesOfLfOnes) {
  WindowsFolder folder;
  // Puts a carriage return before each line feed: "a\nb" becomes "a\r\nb". A text that already has
  // CRLF would get a second carriage return, so the input must have plain line feeds.
  auto withCrlf = [](const std::string& text) {
    std::string out;
    for (char c : text) {
      if (c == '\n') out += '\r';
      out += c;
    }
    return out;
  };
  const std::string document = folder.file("humanoid.dae");
  const std::string channels = folder.file("channels.txt");
  const std::string clip = folder.file("walk.dae");
  writeUtf8Named(document, withCrlf(ZentTest::readText(example("humanoid.dae"))));
  writeUtf8Named(channels, withCrlf(ZentTest::readText(example("humanoid_userchannels.txt"))));
  writeUtf8Named(clip, withCrlf(ZentTest::readText(example("walk.dae"))));
  // Guards the test itself: if the carriage returns were lost on the way to the file, the
  // comparisons below would pass without having tried CRLF input.
  ASSERT_NE(readUtf8Named(channels).find("\r\n"), std::string::npos);
  const std::string skel = folder.file("body.skel"), anim = folder.file("walk.anim");
  RunResult r = runCompiler({"-pc", "-skel", document, skel, "-userchannels", channels, "-jointnames"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  r = runCompiler({"-pc", "-anim", clip, skel, anim, "-stats"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(readUtf8Named(skel), reference().skeleton);
  EXPECT_EQ(readUtf8Named(anim), reference().animation);
  EXPECT_EQ(readUtf8Named(anim + ".txt"), reference().report);
}

TEST(WindowsFiles, StandardOutputAndReportsEndLinesWithLineFeedsOnly) {
  WindowsFolder folder;
  const std::string skel = folder.file("body.skel"), anim = folder.file("walk.anim");
  RunResult r = runCompiler({"-pc", "-skel", example("humanoid.dae"), skel, "-verbose"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  // There must be at least one line end, or the missing carriage returns would prove nothing.
  // runProgram returns the bytes as they came through the pipe, so a translation to CRLF in the
  // program would be visible here.
  EXPECT_NE(r.out.find('\n'), std::string::npos);
  EXPECT_EQ(r.out.find('\r'), std::string::npos);
  r = runCompiler({"-pc", "-anim", example("walk.dae"), skel, anim, "-stats", "-hashlog", folder.file("log.txt")});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(readUtf8Named(anim + ".txt").find('\r'), std::string::npos);
  EXPECT_EQ(readUtf8Named(folder.file("log.txt")).find('\r'), std::string::npos);
  r = runDecompiler({"-skel", skel, "-anim", anim, "-euler"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // A size well above a few lines of messages, so that an empty or cut-off dump cannot pass the
  // next check.
  EXPECT_GT(r.out.size(), 1000u);
  EXPECT_EQ(r.out.find('\r'), std::string::npos);
  // A failure: its line on standard output, its reason on standard error.
  r = runCompiler({"-pc", "-skel", folder.file("missing.dae"), skel});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out.find('\r'), std::string::npos);
  EXPECT_EQ(r.err.find('\r'), std::string::npos);
}

TEST(WindowsFiles, ExitCodesAndTheUsageLineOfTheProgramAsCalled) {
  RunResult r = runCompiler({});
  EXPECT_EQ(r.exitCode, 1);
  // The first usage line starts with the program name as it was given.
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), std::string(ZENT_COMPILER_PATH) + " 2.0.16.0");
  // The switch in capitals is not accepted as "-skel". The message is about the arguments,
  // although a.dae is not provided by the test either.
  r = runCompiler({"-pc", "-SKEL", "a.dae", "b.skel"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "Failed: invalid arguments");
  r = runDecompiler({});
  EXPECT_EQ(r.exitCode, 1);
  WindowsFolder folder;
  // A hash log with no skeleton or animation to compile is a valid run: it succeeds and still
  // creates the log, here under a name with a blank.
  r = runCompiler({"-pc", "-hashlog", folder.file("empty log.txt")});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(exists(folder.file("empty log.txt")));
}

TEST(WindowsFiles, AnExistingAndAReadOnlyDestinationAreReplacedAndKeepTheirAttribute) {
  WindowsFolder folder;
  const std::string skel = folder.file("body.skel");
  writeUtf8Named(skel, "old contents");
  RunResult r = runCompiler({"-pc", "-skel", example("humanoid.dae"), skel, "-userchannels",
                             example("humanoid_userchannels.txt"), "-jointnames"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(readUtf8Named(skel), reference().skeleton);

  // Overwrites the result of the first run; without this, the comparison below would pass even if
  // the second run wrote nothing.
  writeUtf8Named(skel, "old contents");
  const std::wstring wide = Zent::Tools::wideFromUtf8(skel);
  ASSERT_TRUE(SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY));
  r = runCompiler({"-pc", "-skel", example("humanoid.dae"), skel, "-userchannels",
                   example("humanoid_userchannels.txt"), "-jointnames"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(readUtf8Named(skel), reference().skeleton);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  // The new contents are in place and the attribute is still set, so replacing the file must not
  // cost it the read-only state.
  EXPECT_NE(attributes & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_EQ(otherFiles(folder.path(), {"body.skel"}), std::vector<std::string>{});
  // Windows can refuse to delete a read-only file, and TempDir ignores such errors, so the folder
  // might otherwise stay behind.
  SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(WindowsFiles, ADestinationHeldOpenByAnotherProgramFailsTheRunAndStaysAsItWas) {
  WindowsFolder folder;
  const std::string skel = folder.file("body.skel");
  writeUtf8Named(skel, "held open");
  // Open the way an editor or a viewer holds a file: read, shared for
  // reading only, not for deleting or renaming.
  HANDLE held = CreateFileW(Zent::Tools::wideFromUtf8(skel).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const RunResult r = runCompiler({"-pc", "-skel", example("humanoid.dae"), skel});
  // Released as soon as the run has ended: while the handle is open without delete sharing, the
  // temporary folder could not be removed.
  CloseHandle(held);
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("Failed: libzentanimtool_filewriter(80)"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("Error: file error."), std::string::npos) << r.err;
  // The old contents must survive the failed run, and the next check wants no partly written file
  // beside them.
  EXPECT_EQ(readUtf8Named(skel), "held open");
  EXPECT_EQ(otherFiles(folder.path(), {"body.skel"}), std::vector<std::string>{});
}

TEST(WindowsFiles, DevicesAreWrittenThroughNotReplaced) {
  // The device name is given in both cases, once as the skeleton and once as the log. NUL discards
  // what it is sent, so the exit code is all there is to check.
  const RunResult r = runCompiler({"-pc", "-skel", example("humanoid.dae"), "NUL", "-hashlog", "nul"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  std::string reason;
  // As an input the same device is turned down, with the explanation handed back through reason.
  EXPECT_FALSE(Zent::Tools::isReadableInput("NUL", reason));
  EXPECT_EQ(reason, "it is a device, not a file");
}

}  // namespace
