// The compiler's command line: usage text, argument errors, platform choice,
// hash log and exit codes.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "support/test_support.h"

using ZentTest::runCompiler;

namespace {

std::string usageText() {
  const std::string p = ZENT_COMPILER_PATH;
  return p + " 2.0.16.0\n" + "Usage: \n" + "\t" + p +
         " -additiveanim <inputcolladabaseanimfile> <inputcolladaanimfile> <inputbinaryskelfile> "
         "<outputbinaryanimfile>\n" +
         "\t" + p + " -selfadditiveanim <inputcolladaanimfile> <inputbinaryskelfile> <outputbinaryanimfile>\n" +
         "\t" + p + " -anim <inputcolladaanimfile> <inputbinaryskelfile> <outputbinaryanimfile>\n" + "\t" + p +
         " -skel <inputcolladaskelfile> <outputbinaryskelfile>\n" + "Optional flags: \n" +
         "\t-pc                          Write binary in PC (little-endian) optimized form\n"
         "\t-bex                         Write binary in BEX (big-endian) optimized form\n"
         "\t-kyte                        Write binary in KYTE (little-endian) optimized form\n"
         "\t-vemba                       Write binary in VEMBA (little-endian) optimized form\n"
         "\t-stats                       Output anim stats to <outputanimfile>.txt\n"
         "\t-userchannels <file>         Specify file which lists all user channels (only applicable with -skel)\n"
         "\t-bitpacked                   Enable bitpacking compression\n"
         "\t-raw                         Enable 'raw' non-compression\n"
         "\t-tolerance <float>           Specify tolerance used by bitpacking\n"
         "\t-optimizertolerance <float>  Specify tolerance used by optimizer\n"
         "\t-disableoptimization         Disable optimization\n"
         "\t-buffersize <uint>           Specify the evaluation buffer size (only applicable with -bex)\n"
         "\t-baseposetime <float>        Anim Time of skeleton base pose\n"
         "\t-locojoint <jointname>       Specify locomotion joint\n"
         "\t-jointnames                  Outputs joint names as custom data table entry 'JointNames'\n"
         "\t-verbose                     Outputs extra information on compile process\n";
}

struct CommandLineCase {
  const char* name;
  std::vector<std::string> args;
  std::string firstLine;  // printed before the usage text; empty for none
  std::string reason;     // the word at fault, on standard error; empty for none
};

class CompilerCommandLine : public testing::TestWithParam<CommandLineCase> {};

TEST_P(CompilerCommandLine, PrintsUsageAndFails) {
  const CommandLineCase& c = GetParam();
  ZentTest::RunResult result = runCompiler(c.args);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, (c.firstLine.empty() ? "" : c.firstLine + "\n") + usageText());
  EXPECT_EQ(result.err, c.reason.empty() ? "" : c.reason + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompilerCommandLine,
    testing::Values(CommandLineCase{"NoArguments", {}, "", ""}, CommandLineCase{"PlatformOnly", {"-pc"}, "", ""},
                    CommandLineCase{"MissingValue",
                                    {"-pc", "-skel", "a.dae"},
                                    "Failed: invalid arguments",
                                    "'-skel' needs 2 values, 1 given"},
                    CommandLineCase{"NoPlatform", {"-skel", "a.dae", "o.bin"}, "Failed: No platform requested", ""},
                    CommandLineCase{"TwoPlatforms",
                                    {"-pc", "-kyte", "-skel", "a.dae", "o.bin"},
                                    "Failed: Multiple platforms requested",
                                    ""},
                    CommandLineCase{"UpperCaseWord", {"-PC"}, "Failed: invalid arguments", "unknown option '-PC'"},
                    CommandLineCase{"DoubleDash", {"--pc"}, "Failed: invalid arguments", "unknown option '--pc'"},
                    CommandLineCase{"MisspeltMode",
                                    {"-pc", "-skell", "a.dae", "o.bin"},
                                    "Failed: invalid arguments",
                                    "unknown option '-skell'"},
                    CommandLineCase{"HelpIsNoOption", {"-h"}, "Failed: invalid arguments", "unknown option '-h'"},
                    CommandLineCase{"BareFileName",
                                    {"-pc", "a.dae"},
                                    "Failed: invalid arguments",
                                    "'a.dae' is not an option (options begin with '-')"},
                    CommandLineCase{"HashLogNotListed",
                                    {"-pc", "-hashlog"},
                                    "Failed: invalid arguments",
                                    "'-hashlog' needs 1 value, 0 given"}),
    [](const testing::TestParamInfo<CommandLineCase>& info) { return info.param.name; });

TEST(CompilerHashLog, PlatformAndHashLogOnlyWritesEmptyLog) {
  ZentTest::TempDir dir;
  const std::string log = dir.file("hashes.txt");
  ZentTest::RunResult result = runCompiler({"-pc", "-hashlog", log});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "");
  ASSERT_TRUE(std::filesystem::exists(log));
  EXPECT_EQ(ZentTest::readText(log), "");
}

TEST(CompilerHashLog, ListsEveryHashedNameInOrder) {
  ZentTest::TempDir dir;
  const std::string log = dir.file("hashes.txt");
  ZentTest::RunResult result =
      runCompiler({"-pc", "-skel", ZentTest::fixture("cli/two_joints.dae"), dir.file("s.skel"), "-hashlog", log});
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  // The joints are named root and abc ("abc" hashes to 0xCADBBE3D).
  EXPECT_EQ(ZentTest::readText(log), "0xE90B06A4 , root\n0xCADBBE3D , abc\n");
}

// With -verbose the hierarchy listing hashes each joint name once more, before
// the extraction hashes it, and every mode lists the hierarchy of every
// document it extracts: an animation mode once per document, the additive
// ones twice (the self-additive mode reads its document twice).
TEST(CompilerHashLog, VerboseListingRecordsTheJointNamesAgain) {
  ZentTest::TempDir dir;
  const std::string doc = ZentTest::fixture("cli/two_joints.dae");
  const std::string skeleton = dir.file("s.skel");
  ASSERT_EQ(runCompiler({"-pc", "-skel", doc, skeleton}).exitCode, 0);
  // nameHash("root") = 0xE90B06A4, nameHash("abc") = 0xCADBBE3D.
  const std::string once = "0xE90B06A4 , root\n0xCADBBE3D , abc\n";
  struct Case {
    const char* name;
    std::vector<std::string> mode;
    std::string log;
  };
  const Case cases[] = {
      {"skel", {"-skel", doc, dir.file("v.skel")}, once + once},
      {"skel without -verbose", {"-skel", doc, dir.file("q.skel")}, once},
      {"anim", {"-anim", doc, skeleton, dir.file("a.anim")}, once + once},
      {"anim without -verbose", {"-anim", doc, skeleton, dir.file("q.anim")}, once},
      {"additiveanim", {"-additiveanim", doc, doc, skeleton, dir.file("d.anim")}, once + once + once + once},
      {"selfadditiveanim", {"-selfadditiveanim", doc, skeleton, dir.file("s.anim")}, once + once + once + once},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string log = dir.file(std::string(c.name) + ".txt");
    std::vector<std::string> args = {"-pc"};
    if (std::string(c.name).find("without") == std::string::npos) args.push_back("-verbose");
    args.insert(args.end(), c.mode.begin(), c.mode.end());
    args.insert(args.end(), {"-hashlog", log});
    ZentTest::RunResult result = runCompiler(args);
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(ZentTest::readText(log), c.log);
  }
}

// The listing records each name just before printing its line, so a name
// that clashes with one hashed earlier stops the run inside the listing.
TEST(CompilerHashLog, ClashStopsTheVerboseListingAtItsLine) {
  ZentTest::TempDir dir;
  // "plumless" and "buckeroo" have one hash, 0xB224F3DA.
  std::string text = ZentTest::readText(ZentTest::fixture("cli/two_joints.dae"));
  for (size_t at = text.find("\"abc\""); at != std::string::npos; at = text.find("\"abc\"", at))
    text.replace(at + 1, 3, "buckeroo");
  for (size_t at = text.find("\"root\""); at != std::string::npos; at = text.find("\"root\"", at))
    text.replace(at + 1, 4, "plumless");
  const std::string doc = dir.file("clash.dae");
  ZentTest::writeText(doc, text);
  ZentTest::RunResult result = runCompiler({"-pc", "-verbose", "-skel", doc, dir.file("s.skel")});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "Loading Skeleton: " + doc +
                            "\n"
                            "\n"
                            " Joint Hierarchy:\n"
                            " 0  plumless = 0xb224f3da\n"
                            "Failed: libzentanimtool_hashlist(58)\n");
  EXPECT_EQ(result.err, "[ERROR] Hash Clash: \"buckeroo\" vs \"plumless\"\n");
}

// Encodings expat does not know itself go through the C library's
// converters, also in the installed (statically linked) program.
TEST(CompilerEncodings, SingleByteEncodingReadsLikeItsUtf8Twin) {
  ZentTest::TempDir dir;
  std::string text = ZentTest::readText(ZentTest::fixture("cli/two_joints.dae"));
  const auto replaced = [&](std::string document, const std::string& encoding, const std::string& name) {
    document.replace(document.find("utf-8"), 5, encoding);
    for (size_t at = document.find("\"abc\""); at != std::string::npos; at = document.find("\"abc\"", at))
      document.replace(at + 1, 3, name);
    return document;
  };
  // 0x80 is the euro sign (U+20AC) in windows-1252.
  ZentTest::writeText(dir.file("cp1252.dae"), replaced(text, "windows-1252", "a\x80"));
  ZentTest::writeText(dir.file("utf8.dae"), replaced(text, "utf-8", "a\xE2\x82\xAC"));
  for (const char* name : {"cp1252", "utf8"}) {
    ZentTest::RunResult result = runCompiler({"-pc", "-skel", dir.file(std::string(name) + ".dae"),
                                              dir.file(std::string(name) + ".skel"), "-hashlog",
                                              dir.file(std::string(name) + ".txt")});
    ASSERT_EQ(result.exitCode, 0) << name << ": " << result.out << result.err;
  }
  EXPECT_EQ(ZentTest::readText(dir.file("cp1252.skel")), ZentTest::readText(dir.file("utf8.skel")));
  const std::string log = ZentTest::readText(dir.file("cp1252.txt"));
  EXPECT_EQ(log, ZentTest::readText(dir.file("utf8.txt")));
  EXPECT_NE(log.find(", a\xE2\x82\xAC\n"), std::string::npos) << log;
}

TEST(CompilerHashLog, UnwritableLogFailsAfterTheModesRan) {
  ZentTest::TempDir dir;
  const std::string skeleton = dir.file("s.skel");
  ZentTest::RunResult result = runCompiler(
      {"-pc", "-skel", ZentTest::fixture("cli/two_joints.dae"), skeleton, "-hashlog", dir.file("missing/log.txt")});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, usageText());
  EXPECT_EQ(result.err, "Cannot write the hash log " + dir.file("missing/log.txt") + ": " +
                            std::generic_category().message(ENOENT) + "\n");
  EXPECT_TRUE(std::filesystem::exists(skeleton));
}

TEST(CompilerOptions, BufferSizeOnNonBexPlatformWarns) {
  ZentTest::TempDir dir;
  ZentTest::RunResult result = runCompiler({"-pc", "-buffersize", "4096", "-hashlog", dir.file("log.txt")});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "Warning: user specified buffersize ignored (using MAX_UINT32 for non-bex platforms)\n");
}

TEST(CompilerOptions, LastOccurrenceOfAModeWins) {
  ZentTest::TempDir dir;
  ZentTest::RunResult result = runCompiler({"-pc", "-skel", "missing.dae", dir.file("a.skel"), "-skel",
                                            ZentTest::fixture("cli/two_joints.dae"), dir.file("b.skel")});
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_FALSE(std::filesystem::exists(dir.file("a.skel")));
  EXPECT_TRUE(std::filesystem::exists(dir.file("b.skel")));
}

TEST(CompilerOptions, FailedModePrintsItsIdentifierAndLeavesNoOutput) {
  ZentTest::TempDir dir;
  ZentTest::RunResult result = runCompiler({"-pc", "-skel", dir.file("missing.dae"), dir.file("o.skel")});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "Failed: skeleton(214)\n");
  EXPECT_EQ(result.err, dir.file("missing.dae") + ": cannot open the file: " + std::generic_category().message(ENOENT) +
                            "\nFailed to load input skeleton file: " + dir.file("missing.dae") + "\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("o.skel")));
}

}  // namespace
