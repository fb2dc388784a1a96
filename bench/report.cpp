// Reads the bench's results (one line per measurement: PATH FIGURE key=value...) and prints
// the table: for each figure and path the median, min and max over the rounds, the ratio of
// the medians to the two baselines, and for the relay whether its target is met.
//
//   bench-report RESULTS

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace bench {
namespace {

using Values = std::vector<double>;

// All figures of a results file, grouped by path; each value list holds one number per round, in
// file order.
struct Results {
  std::map<std::string, std::map<std::string, Values>> by_path;  // path -> "figure key" -> values
  std::vector<std::string> notes;                                // failed connections and the like
};

// Failures become notes printed after the table rather than stopping it. A passed_ value "a/b" is
// noted only when a and b differ, e.g. "97/100".
void note_failures(Results& results, const std::string& where, const std::string& key, const std::string& value) {
  if (key == "errors" && value != "0") results.notes.push_back(where + ": " + value + " failed connections");
  if (key == "ready" && value != "yes") results.notes.push_back(where + ": not every tunnel opened");
  if (key.starts_with("passed_")) {
    const std::size_t slash = value.find('/');
    if (slash != std::string::npos && value.substr(0, slash) != value.substr(slash + 1))
      results.notes.push_back(where + ": " + value + " idle tunnels passed a byte");
  }
}

Results read_results(const char* file_name) {
  Results results;
  std::ifstream file(file_name);
  for (std::string line; std::getline(file, line);) {
    std::istringstream fields(line);
    std::string path, figure;
    // A blank line leaves path and figure empty and adds no values.
    fields >> path >> figure;
    for (std::string pair; fields >> pair;) {
      const std::size_t equals = pair.find('=');
      // Tokens without '=' are skipped.
      if (equals == std::string::npos) continue;
      const std::string key = pair.substr(0, equals), value = pair.substr(equals + 1);
      note_failures(results, path + " " + figure, key, value);
      // passed_N counts as the share of tunnels that passed, 1 when all did.
      const std::size_t slash = value.find('/');
      // atof stops at '/', so "98/100" gives 98 / 100 = 0.98; the max keeps "0/0" at 0 instead of
      // dividing by zero.
      const double number = slash == std::string::npos
                                ? std::atof(value.c_str())
                                : std::atof(value.c_str()) / std::max(1.0, std::atof(value.c_str() + slash + 1));
      // Keyed by figure and key together, e.g. "stream1 mbps", which is how rows name them.
      results.by_path[path][figure + " " + key].push_back(number);
    }
  }
  return results;
}

// Takes a copy, so sorting leaves the stored rounds alone; callers never pass an empty list. With
// 1, 2, 3, 4 it returns (2 + 3) / 2 = 2.5.
double median(Values values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string number(double value) {
  char text[32];
  const double size = std::abs(value);
  // Keeps about three significant digits: 1234.6 prints as 1235, 12.34 as 12.3, 1.234 as 1.23 and
  // 0.1234 as 0.123.
  std::snprintf(text, sizeof text, size >= 100 ? "%.0f" : size >= 10 ? "%.1f" : size >= 1 ? "%.2f" : "%.3f", value);
  return text;
}

class Table {
 public:
  // Holds a reference, so the Results must outlive the Table.
  explicit Table(const Results& results) : results_(results) {}

  std::optional<double> median_of(const std::string& path, const std::string& figure) const {
    const auto found_path = results_.by_path.find(path);
    if (found_path == results_.by_path.end()) return std::nullopt;
    const auto found = found_path->second.find(figure);
    // An empty list counts as missing, so median never sees one.
    if (found == found_path->second.end() || found->second.empty()) return std::nullopt;
    return median(found->second);
  }

  const Values* values_of(const std::string& path, const std::string& figure) const {
    const auto found_path = results_.by_path.find(path);
    if (found_path == results_.by_path.end()) return nullptr;
    const auto found = found_path->second.find(figure);
    // May return an empty list; print_table skips those.
    return found == found_path->second.end() ? nullptr : &found->second;
  }

  // ratio of the path's median to another path's median, as text; "-" when either is missing
  std::string ratio(const std::string& path, const std::string& other, const std::string& figure) const {
    const auto mine = median_of(path, figure), theirs = median_of(other, figure);
    // A path against itself also gives "-", so the upstream line shows no x upstream figure; a
    // zero denominator does too.
    if (!mine || !theirs || *theirs == 0 || path == other) return "-";
    return number(*mine / *theirs);
  }

 private:
  const Results& results_;
};

// A target of the relay: its text, given the table, or nothing when it does not apply.
using Target = std::function<std::string(const Table&)>;

std::string verdict(bool met) { return met ? "met" : "NOT MET"; }

// A path that does only what no design can leave out: what a target allows on this machine.
struct Floor {
  std::string path;
  std::string label;
};

// Each floor's note appears only when its path was measured in the run.
const Floor kCopyLoop{"loop-8KiB", "a bare 8 KiB copy loop"};
const Floor kBareForwarder{"bare", "a bare blocking forwarder"};

enum class Compare { ratio, added_us };

// How a floor compares with another path: the ratio of their medians, or the microseconds added.
std::string floor_note(const Table& table, const Floor& floor, const std::string& floor_figure,
                       const std::string& other, const std::string& other_figure,
                       Compare compare = Compare::ratio) {
  const auto mine = table.median_of(floor.path, floor_figure), theirs = table.median_of(other, other_figure);
  if (!mine || !theirs) return "";
  // With Compare::added_us, a floor of 130 us against upstream's 100 gives "+30.0 us over
  // upstream"; a negative gap takes its minus sign from number.
  const std::string comparison = compare == Compare::ratio
                                     ? number(*mine / *theirs) + "x "
                                     : (*mine >= *theirs ? "+" : "") + number(*mine - *theirs) + " us over ";
  return "; " + floor.label + ": " + comparison + other;
}

Target at_most_times_others(const std::string& figure) {
  return [figure](const Table& table) -> std::string {
    const auto relay = table.median_of("relay", figure);
    const auto tiny = table.median_of("tinyproxy", figure), squid = table.median_of("squid", figure);
    if (!relay || !tiny || !squid) return "";
    // Both ratios must hold: relay 2, tinyproxy 5 and squid 3 give 0.4x and 0.67x, so NOT MET.
    const double to_tiny = *relay / *tiny, to_squid = *relay / *squid;
    // The floor note always uses the copy loop's single-tunnel CPU figure, whatever figure this
    // row is.
    return "<=0.5x tinyproxy (" + number(to_tiny) + "x), <=0.6x squid (" + number(to_squid) + "x): " +
           verdict(to_tiny <= 0.5 && to_squid <= 0.6) +
           floor_note(table, kCopyLoop, "stream1 cpu_per_gib", "squid", figure);
  };
}

Target at_least_times(const std::string& figure, const std::string& other, double factor,
                      const Floor* floor = nullptr) {
  // Captures by value; floor points at one of the global floors, so it outlives the lambda.
  return [=](const Table& table) -> std::string {
    const auto relay = table.median_of("relay", figure), theirs = table.median_of(other, figure);
    if (!relay || !theirs) return "";
    // Relay 950 MB/s against upstream 1000 gives 0.95x, met for a factor of 0.95.
    const double ratio = *relay / *theirs;
    return ">=" + number(factor) + "x " + other + " (" + number(ratio) + "x): " + verdict(ratio >= factor) +
           (floor ? floor_note(table, *floor, figure, other, figure) : "");
  };
}

Target added_at_most(const std::string& figure, double limit_us, const Floor& floor) {
  return [=](const Table& table) -> std::string {
    const auto relay = table.median_of("relay", figure), upstream = table.median_of("upstream", figure);
    if (!relay || !upstream) return "";
    // Latency the relay adds over going direct: relay 180 us and upstream 100 us add 80, met under
    // a 100 us limit.
    const double added = *relay - *upstream;
    return "<=" + number(limit_us) + " us over upstream (" + number(added) + " us): " + verdict(added <= limit_us) +
           floor_note(table, floor, figure, "upstream", figure, Compare::added_us);
  };
}

Target memory_at_most(const std::string& figure, const std::string& passed, double limit_kb) {
  return [=](const Table& table) -> std::string {
    const auto relay = table.median_of("relay", figure);
    const Values* shares = table.values_of("relay", passed);
    if (!relay || !shares) return "";
    // Every round needs a share of exactly 1, meaning every idle tunnel passed; a "0/0" round
    // gives 0 and fails.
    const bool all_passed = std::all_of(shares->begin(), shares->end(), [](double share) { return share == 1; });
    return "<=" + number(limit_kb) + " kB" + (all_passed ? ", all pass a byte" : ", NOT all pass a byte") + ": " +
           verdict(*relay <= limit_kb && all_passed);
  };
}

struct Row {
  std::string figure;  // "figure key" as in the results
  std::string label;
  Target target;
};

std::vector<Row> rows_for(const Results& results) {
  std::vector<Row> rows{
      {"stream1 mbps", "1 tunnel, MB/s", at_least_times("stream1 mbps", "upstream", 0.95, &kCopyLoop)},
      {"stream8 mbps", "8 tunnels, MB/s", at_least_times("stream8 mbps", "tinyproxy", 1)},
      {"stream1 cpu_per_gib", "CPU s per GiB, 1 tunnel", at_most_times_others("stream1 cpu_per_gib")},
      {"stream8 cpu_per_gib", "CPU s per GiB, 8 tunnels", at_most_times_others("stream8 cpu_per_gib")},
  };
  // Concurrency 1 gets a latency target and no rate target; 16 and 128 the reverse.
  for (const std::string c : {"1", "16", "128"}) {
    const std::string figure = "setup" + c;
    rows.push_back({figure + " rate", "setups/s, c=" + c,
                    c == "1" ? Target{} : at_least_times(figure + " rate", "upstream", 0.9, &kBareForwarder)});
    rows.push_back({figure + " p50_us", "setup p50 us, c=" + c, c == "1" ? added_at_most(figure + " p50_us", 100, kBareForwarder) : Target{}});
    rows.push_back({figure + " p99_us", "setup p99 us, c=" + c, {}});
    rows.push_back({figure + " cpu_us_each", "CPU us per setup, c=" + c, {}});
  }
  rows.push_back({"get16 rate", "GETs/s, c=16", {}});
  rows.push_back({"get16 p50_us", "GET p50 us, c=16", {}});
  rows.push_back({"get16 cpu_us_each", "CPU us per GET, c=16", {}});

  // The idle counts are those of the run (fewer in a quick run); the target is at the largest.
  std::vector<int> counts;
  for (const auto& [path, figures] : results.by_path)
    for (const auto& [figure, values] : figures)
      if (figure.starts_with("idle kb_per_tunnel_")) counts.push_back(std::atoi(figure.c_str() + 19));
  std::sort(counts.begin(), counts.end());
  // Several paths report the same counts, so duplicates are dropped before each count gets its
  // rows.
  counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
  for (const int count : counts) {
    const std::string n = std::to_string(count);
    rows.push_back({"idle kb_per_tunnel_" + n, "kB Pss / idle tunnel, " + n,
                    count == counts.back() ? memory_at_most("idle kb_per_tunnel_" + n, "idle passed_" + n, 12) : Target{}});
    rows.push_back({"idle data_kb_per_tunnel_" + n, "kB VmData / idle tunnel, " + n, {}});
  }
  return rows;
}

void print_row(const std::vector<std::string>& cells) {
  // Widths cover the first seven cells; the eighth, the target text, is printed unpadded. The
  // first two are left-aligned, the numbers right-aligned.
  static const int widths[] = {30, 10, 9, 9, 9, 10, 9};
  std::string line;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    char cell[256];
    if (i < std::size(widths)) std::snprintf(cell, sizeof cell, i < 2 ? "%-*s " : "%*s ", widths[i], cells[i].c_str());
    else std::snprintf(cell, sizeof cell, "%s", cells[i].c_str());
    line += cell;
  }
  // Trims trailing padding; on an all-space line npos + 1 wraps to 0 and the line is emptied.
  line.erase(line.find_last_not_of(' ') + 1);
  std::printf("%s\n", line.c_str());
}

void print_table(const Results& results) {
  const Table table(results);
  std::vector<std::string> paths;
  // Columns follow this fixed order; paths absent from the results are left out.
  for (const std::string path : {"origin", "upstream", "relay", "tinyproxy", "squid", "bare", "loop-8KiB", "loop-64KiB"})
    if (results.by_path.contains(path)) paths.push_back(path);
  print_row({"figure", "path", "median", "min", "max", "x upstream", "x origin", "target (relay)"});
  for (const Row& row : rows_for(results)) {
    for (const std::string& path : paths) {
      const Values* values = table.values_of(path, row.figure);
      if (!values || values->empty()) continue;
      // Only the relay line of a row shows a target, and only when the row has one.
      const std::string target = path == "relay" && row.target ? row.target(table) : "";
      print_row({row.label, path, number(median(*values)),
                 number(*std::min_element(values->begin(), values->end())),
                 number(*std::max_element(values->begin(), values->end())), table.ratio(path, "upstream", row.figure),
                 table.ratio(path, "origin", row.figure), target});
    }
  }
  // Notes follow the table, in the order the results were read.
  for (const std::string& note : results.notes) std::printf("note: %s\n", note.c_str());
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  // Wrong usage exits with 2.
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench-report RESULTS\n");
    return 2;
  }
  bench::print_table(bench::read_results(argv[1]));
}
