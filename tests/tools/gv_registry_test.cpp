// gv help / register / unregister / classes, run as a user runs them.
#include <gtest/gtest.h>

#include "test_support.h"

namespace gv::test {
namespace {

const std::string kGv = GV_BIN_DIR "/gv";

// The assignment in front of the command sets the registry for that one gv process. args is pasted
// in unquoted, so callers quote their own paths and can append redirections.
std::string inRegistry(const ScopedRegistry& r, const std::string& args) {
  return "GV_REGISTRY='" + r.file() + "' '" + kGv + "' " + args;
}

TEST(GvCommand, HelpListsSubcommandsAndUsageErrorsExitTwo) {
  std::string out;
  EXPECT_EQ(runCommand("'" + kGv + "' help", &out), 0);
  for (const char* name : {"register", "unregister", "classes"}) EXPECT_NE(out.find(name), std::string::npos);
  EXPECT_EQ(runCommand("'" + kGv + "' classes --help", &out), 0);
  EXPECT_NE(out.find("usage: gv classes"), std::string::npos);
  EXPECT_EQ(runCommand("'" + kGv + "' frobnicate 2>/dev/null"), 2);
  EXPECT_EQ(runCommand("'" + kGv + "' register 2>/dev/null"), 2);
  // No subcommand at all counts as a usage error as well.
  EXPECT_EQ(runCommand("'" + kGv + "' 2>/dev/null >/dev/null"), 2);
}

// The steps build on each other through the one registry file: each gv process sees just what the
// earlier ones left there.
TEST(GvCommand, RegisterListAndUnregister) {
  ScopedRegistry scoped;
  std::string out;
  ASSERT_EQ(runCommand(inRegistry(scoped, "register '" GV_RASTER_LIBRARY "'"), &out), 0);
  ASSERT_EQ(runCommand(inRegistry(scoped, "classes"), &out), 0);
  EXPECT_NE(out.find("Gvraster.gvGrid.1"), std::string::npos) << out;
  EXPECT_NE(out.find("libgvraster.so"), std::string::npos);
  ASSERT_EQ(runCommand(inRegistry(scoped, "classes --json"), &out), 0);
  EXPECT_EQ(out.front(), '[');
  EXPECT_NE(out.find("\"progId\": \"Gvraster.gvHeader.1\""), std::string::npos) << out;
  ASSERT_EQ(runCommand(inRegistry(scoped, "unregister '" GV_RASTER_LIBRARY "'"), &out), 0);
  ASSERT_EQ(runCommand(inRegistry(scoped, "classes"), &out), 0);
  // Searched without the version suffix, so a leftover entry under either form of the name would
  // be found.
  EXPECT_EQ(out.find("Gvraster.gvGrid"), std::string::npos) << out;
}

// A library's path is any file name: a tab or a quote in it must come out
// escaped, or the list is not JSON.
TEST(GvCommand, ClassesAsJsonEscapeEveryControlCharacterOfAPath) {
  ScopedRegistry scoped;
  TempDir dir;
  // The name holds a real tab and double quotes but no single quote, because the shell commands
  // below wrap the path in single quotes.
  const std::string odd = dir.path() + "/tab\there \"quoted\"";
  ASSERT_EQ(runCommand("mkdir '" + odd + "' && cp '" GV_TABLE_LIBRARY "' '" + odd + "/'"), 0);
  std::string out;
  ASSERT_EQ(runCommand(inRegistry(scoped, "register '" + odd + "/libgvtable.so'"), &out), 0) << out;
  ASSERT_EQ(runCommand(inRegistry(scoped, "classes --json"), &out), 0);
  EXPECT_NE(out.find("tab\\there \\\"quoted\\\"/libgvtable.so"), std::string::npos) << out;
  // The last character is left out as the line's closing newline; a raw tab or newline before it
  // would fail. The cast keeps bytes above 0x7F from comparing as negative numbers.
  for (char c : out.substr(0, out.size() - 1)) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << out;
}

TEST(GvCommand, RegisteringSomethingThatIsNoServerFails) {
  ScopedRegistry scoped;
  std::string err;
  // Standard error is joined to standard output because runCommand hands back the latter.
  EXPECT_EQ(runCommand(inRegistry(scoped, "register /nonexistent/libnothing.so 2>&1"), &err), 1);
  EXPECT_NE(err.find("gv: error"), std::string::npos);
  // A library from the build's own directory is refused too, so being a library file is not enough
  // to be registered.
  EXPECT_EQ(runCommand(inRegistry(scoped, "register '" GV_LIB_DIR "/libgvplatform.so' 2>/dev/null")), 1);
}

TEST(GvCommand, FindsTheBuildTreeRegistryWithoutAnEnvironmentVariable) {
  std::string out;
  // The variable is removed explicitly, since the shell would otherwise pass on one set in the
  // environment of the test run.
  ASSERT_EQ(runCommand("env -u GV_REGISTRY '" + kGv + "' classes", &out), 0);
  EXPECT_NE(out.find(GV_BIN_DIR "/gv.registry"), std::string::npos) << out;
  EXPECT_NE(out.find("Gvraster.gvGrid.1"), std::string::npos) << out;
}

TEST(GvCommand, ARegistryPathNamingAnotherFileIsRefusedWithItsReasonAndLeftAlone) {
  TempDir dir;
  const std::string notes = dir.path() + "/notes.txt";
  const std::string text = "shopping: bread, milk\n";
  writeFile(notes, text);
  std::string err;
  // Registering would write to the registry, so this command puts the notes at risk; the
  // comparison at the end shows that they kept every byte.
  EXPECT_EQ(runCommand("GV_REGISTRY='" + notes + "' '" + kGv + "' register '" GV_RASTER_LIBRARY "' 2>&1", &err), 1);
  EXPECT_NE(err.find("not a registry file"), std::string::npos) << err;
  EXPECT_EQ(readFile(notes), text);
}

}  // namespace
}  // namespace gv::test
