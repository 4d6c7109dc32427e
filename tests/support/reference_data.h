// Data sets and reference values of the maximum-likelihood and Bayesian
// tests (reference/): a reader of the program's data-file format (a header
// "count criterion", then one "level trials positives" line per level; text
// after the numbers of a line is a comment) and of the CSV files that the
// reference scripts write.
#ifndef TARNWICK_TESTS_REFERENCE_DATA_H
#define TARNWICK_TESTS_REFERENCE_DATA_H

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

// The counts of one data file.
struct CountsFile {
  double criterion = 0;
  std::vector<double> levels;
  std::vector<int> trials;
  std::vector<int> positives;
};

// Levels are read as doubles and rounded to float, as the reference script
// rounds them.
inline CountsFile read_counts_file(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  CountsFile data;
  std::string line;
  std::getline(in, line);
  std::istringstream header(line);
  int count = 0;
  header >> count >> data.criterion;
  for (int k = 0; k < count && std::getline(in, line); ++k) {
    std::istringstream fields(line);
    double level;
    int n, y;
    if (!(fields >> level >> n >> y)) throw std::runtime_error("bad line in " + path);
    data.levels.push_back(static_cast<float>(level));
    data.trials.push_back(n);
    data.positives.push_back(y);
  }
  if (static_cast<int>(data.levels.size()) != count)
    throw std::runtime_error("short file " + path);
  return data;
}

// The rows of a CSV file with a header line and no quoted fields, each as a
// map from column name to text.
inline std::vector<std::map<std::string, std::string>> read_csv(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  auto split = [](const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream stream(line);
    std::string field;
    while (std::getline(stream, field, ',')) fields.push_back(field);
    return fields;
  };
  std::string line;
  std::getline(in, line);
  const std::vector<std::string> names = split(line);
  std::vector<std::map<std::string, std::string>> rows;
  while (std::getline(in, line)) {
    const std::vector<std::string> fields = split(line);
    if (fields.size() != names.size()) throw std::runtime_error("bad row in " + path);
    std::map<std::string, std::string> row;
    for (std::size_t k = 0; k < names.size(); ++k) row[names[k]] = fields[k];
    rows.push_back(row);
  }
  return rows;
}

#endif
