#include "orvo_agent/launch.hpp"

namespace orvo::agent {

LaunchSpec launch_pi(const core::AppPrefs& prefs, const LaunchContext& context) {
  std::map<std::string, std::string> env;
  // An environment value is bytes: the paths go as they are, so that a program changing into one
  // reaches that folder even where its name is not UTF-8.
  env.emplace("ORVO_WORKTREE", context.worktree.native());
  env.emplace("ORVO_MAIN_REPO", context.main_repo.native());
  if (context.branch) {
    env.emplace("ORVO_BRANCH", std::string(*context.branch));
  }
  if (context.quick_base) {
    env.emplace("ORVO_QUICK_BASE", std::string(*context.quick_base));
  }
  return LaunchSpec{
      .program = prefs.pi_bin,
      .args = prefs.pi_extra_args,
      .cwd = context.worktree,
      .env = std::move(env),
  };
}

}  // namespace orvo::agent
