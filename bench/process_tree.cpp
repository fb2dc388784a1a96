#include "process_tree.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace bench {
namespace {

// The fields of /proc/PID/stat after the command name, which may itself hold spaces.
std::vector<std::string> stat_fields(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(file, line);
  const std::size_t end_of_name = line.rfind(')');
  if (end_of_name == std::string::npos) return {};
  std::istringstream rest(line.substr(end_of_name + 2));
  std::vector<std::string> fields;
  for (std::string field; rest >> field;) fields.push_back(field);
  return fields;  // fields[0] is the state (field 3 of proc(5))
}

}  // namespace

std::vector<pid_t> process_tree(pid_t root) {
  std::multimap<pid_t, pid_t> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::atoi(name.c_str());
    const auto fields = stat_fields(pid);
    if (fields.size() > 1) children.emplace(std::atoi(fields[1].c_str()), pid);
  }
  std::vector<pid_t> tree{root};
  for (std::size_t i = 0; i < tree.size(); ++i) {
    const auto [first, last] = children.equal_range(tree[i]);
    for (auto it = first; it != last; ++it) tree.push_back(it->second);
  }
  return tree;
}

double cpu_seconds(const std::vector<pid_t>& processes) {
  static const double ticks_per_second = static_cast<double>(::sysconf(_SC_CLK_TCK));
  double ticks = 0;
  for (const pid_t pid : processes) {
    const auto fields = stat_fields(pid);
    // utime and stime are fields 14 and 15 of proc(5), here 11 and 12.
    if (fields.size() > 12) ticks += std::atof(fields[11].c_str()) + std::atof(fields[12].c_str());
  }
  return ticks / ticks_per_second;
}

namespace {

// The sum over the processes of the kB figure on the line starting with `key` in /proc/PID/FILE.
long sum_kb(const std::vector<pid_t>& processes, const std::string& file_name, std::string_view key) {
  long total = 0;
  for (const pid_t pid : processes) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/" + file_name);
    for (std::string line; std::getline(file, line);) {
      if (line.starts_with(key)) {
        total += std::atol(line.c_str() + key.size());
        break;
      }
    }
  }
  return total;
}

}  // namespace

long pss_kb(const std::vector<pid_t>& processes) { return sum_kb(processes, "smaps_rollup", "Pss:"); }

long data_kb(const std::vector<pid_t>& processes) { return sum_kb(processes, "status", "VmData:"); }

}  // namespace bench
