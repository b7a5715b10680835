/*
 * Builds on disk the state that a half-done save of a set leaves: targets before index renamed get
 * their new content directly, the rest have it in a scratch directory, and the journal, written
 * last, lists every pair.
 */
#include "interrupted_set.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "test_support.h"

namespace gv::test {

pid_t deadProcess() {
  const pid_t child = ::fork();
  // _exit skips the exit handlers and stdio flushing that the child inherited from the test
  // program.
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

std::string journalText(const std::vector<std::pair<std::string, std::string>>& renames, bool complete) {
  // The explicit length keeps the trailing NUL; one pair ("a", "b") makes 7 + 2 + 2 + 4 = 15 bytes
  // when complete.
  std::string text("gvset1\0", 7);
  for (const auto& [from, to] : renames) text += from + '\0' + to + '\0';
  if (complete) text += std::string("end\0", 4);
  return text;
}

std::string leaveInterruptedSet(const std::string& dir, const std::vector<SetMember>& members, std::size_t renamed) {
  const std::string dead = std::to_string(deadProcess());
  const std::string first = members.at(0).name;
  const std::string scratch = dir + "/." + first + ".gvtmp-" + dead + "-Killed";
  ::mkdir(scratch.c_str(), 0700);
  std::vector<std::pair<std::string, std::string>> renames;
  for (std::size_t i = 0; i < members.size(); ++i) {
    const SetMember& m = members[i];
    renames.emplace_back(scratch + "/" + m.name, dir + "/" + m.name);
    if (i < renamed) {
      writeFile(dir + "/" + m.name, m.newContent);
    } else {
      writeFile(scratch + "/" + m.name, m.newContent);
      if (m.oldContent.empty()) ::unlink((dir + "/" + m.name).c_str());  // a new set: nothing there yet
      else writeFile(dir + "/" + m.name, m.oldContent);
    }
  }
  const std::string journal = dir + "/." + first + ".gvset-" + dead + "-Killed";
  writeFile(journal, journalText(renames));
  return journal;
}

}  // namespace gv::test
