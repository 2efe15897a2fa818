#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

struct Outcome {
  int exit_code;
  std::string output;  // standard output and standard error together
};

Outcome RunProbe(const std::string& library, const std::string& environment = "") {
  const std::string command = environment + " '" + PROBE_PATH + "' '" + library + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {-1, "popen failed"};
  std::string output;
  char buffer[256];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

TEST(BindingTest, FailuresSayWhyAndEndTheProcessWithCodeOne) {
  struct Case {
    const char* name;
    std::string library;
    std::string says;  // the step that failed, and for a load the loader's own words
  };
  const std::string missing = std::string(FAKE_DIR) + "/libdoes_not_exist.so";
  const std::vector<Case> cases = {
      {"library missing", missing,
       "tessaron: the keyboard library " + missing + " cannot be loaded: " + missing +
           ": cannot open shared object file: No such file or directory\n"},
      {"library missing by bare name", "libtessaron_no_such_transport.so",
       "tessaron: the keyboard library libtessaron_no_such_transport.so cannot be loaded: "
       "libtessaron_no_such_transport.so: cannot open shared object file: No such file or "
       "directory\n"},
      {"an entry point missing", std::string(FAKE_DIR) + "/libfake_hidserv_incomplete.so",
       "libfake_hidserv_incomplete.so lacks an entry point: "},
      {"Init returns 0", std::string(FAKE_DIR) + "/libfake_hidserv_init0.so",
       "libfake_hidserv_init0.so failed to start\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = RunProbe(c.library);
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_NE(outcome.output.find(c.says), std::string::npos) << outcome.output;
    EXPECT_EQ(outcome.output.find("bound"), std::string::npos) << outcome.output;
  }
  // The same probe binds a complete library, so the cases above fail for their own reason.
  const Outcome bound = RunProbe(std::string(FAKE_DIR) + "/libfake_hidserv.so");
  EXPECT_EQ(bound.exit_code, 0);
  EXPECT_EQ(bound.output, "bound count=0 units=5,5\n");
}

TEST(BindingTest, OurLibraryBindsWithoutAKeyboard) {
  const auto socket = std::filesystem::temp_directory_path() / "tessaron-no-daemon.sock";
  const Outcome outcome = RunProbe(
      HIDSERV_PATH, "TESSARON_TRANSPORT=virtual TESSARON_VKBD_SOCKET='" + socket.string() + "'");
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.output, "bound count=0 units=1,2\n");
}

}  // namespace
