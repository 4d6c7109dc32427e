// The tables of methods and of sigmoids: every row is found by its name,
// named in the usage text and in the manual page, and the scale of the
// levels goes there and back.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "distributions/sigmoid_table.h"
#include "methods/method.h"
#include "program/options.h"

using namespace tarnwick;

namespace {
std::string manual_page() {
  std::ifstream in(std::string(TARNWICK_SOURCE) + "/doc/tarnwick.1");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The text of the manual's entry of an option, from its ".BI \-\-name" line
// to the next ".TP", with the roff escapes of hyphens undone.
std::string manual_entry(const std::string& option) {
  const std::string page = manual_page();
  const std::size_t start = page.find(".BI \\-\\-" + option + " ");
  if (start == std::string::npos) return "";
  const std::size_t end = page.find(".TP", start);
  std::string entry;
  for (std::size_t k = start; k < end; ++k)
    if (!(page[k] == '\\' && k + 1 < end && page[k + 1] == '-')) entry += page[k];
  return entry;
}

// The usage text's entry of an option: from its line to the next option's.
std::string usage_entry(const std::string& option) {
  const std::string usage = usage_text();
  const std::size_t start = usage.find("  --" + option + " ");
  const std::size_t end = usage.find("\n  -", start + 1);
  return start == std::string::npos ? "" : usage.substr(start, end - start);
}

// Whether text names word as a whole word (a method or sigmoid name).
bool names(const std::string& text, const std::string& word) {
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    const auto part = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; };
    const bool before = at == 0 || !part(text[at - 1]);
    const bool after = at + word.size() == text.size() || !part(text[at + word.size()]);
    if (before && after) return true;
  }
  return false;
}
}  // namespace

TEST(MethodTable, EveryMethodFoundByItsNameAndNamedInTheUsageAndTheManual) {
  std::set<std::string> seen;
  const std::string usage = usage_entry("method"), manual = manual_entry("method");
  ASSERT_FALSE(usage.empty());
  ASSERT_FALSE(manual.empty());
  for (const FittingMethod* m : methods()) {
    EXPECT_TRUE(seen.insert(m->name).second) << m->name;
    EXPECT_EQ(find_method(m->name), m);
    EXPECT_TRUE(names(usage, m->name)) << m->name;
    EXPECT_TRUE(names(manual, m->name)) << m->name;
  }
  EXPECT_STREQ(methods()[0]->name, "classic");  // the default, whose report is fixed
  EXPECT_EQ(find_method("Classic"), nullptr);
  EXPECT_EQ(find_method(""), nullptr);
}

TEST(SigmoidTable, EverySigmoidFoundByItsNameAndNamedInTheUsageAndTheManual) {
  std::set<std::string> seen;
  const std::string usage = usage_entry("sigmoid"), manual = manual_entry("sigmoid");
  ASSERT_FALSE(usage.empty());
  ASSERT_FALSE(manual.empty());
  for (const SigmoidChoice& c : sigmoid_choices()) {
    EXPECT_TRUE(seen.insert(c.name).second) << c.name;
    EXPECT_EQ(find_sigmoid(c.name), &c);
    // The description the report's heading prints begins with the name.
    EXPECT_EQ(std::string(c.description).rfind(std::string(c.name) + " (", 0), 0u) << c.name;
    EXPECT_TRUE(names(usage, c.name)) << c.name;
    EXPECT_TRUE(names(manual, c.name)) << c.name;
  }
  EXPECT_EQ(find_sigmoid("weibull")->sigmoid, Sigmoid::gumbel);
  EXPECT_EQ(find_sigmoid("weibull")->scale, LevelScale::logarithmic);
  EXPECT_EQ(find_sigmoid("gumbel")->scale, LevelScale::linear);
  EXPECT_EQ(find_sigmoid("normal"), nullptr);
}

// Every list of sigmoid names in the results document's schema (an enum
// that holds "probit") lists the table's names, in its order.
void collect_sigmoid_enums(const nlohmann::json& node, std::vector<std::vector<std::string>>* out) {
  if (node.is_object()) {
    for (const auto& [key, value] : node.items()) {
      if (key == "enum" && value.is_array() && value.size() > 0 && value[0] == "probit")
        out->push_back(value.get<std::vector<std::string>>());
      collect_sigmoid_enums(value, out);
    }
  } else if (node.is_array()) {
    for (const auto& value : node) collect_sigmoid_enums(value, out);
  }
}

TEST(SigmoidTable, TheSchemaListsEverySigmoid) {
  std::ifstream in(std::string(TARNWICK_SOURCE) + "/doc/tarnwick-results.schema.json");
  ASSERT_TRUE(in);
  std::vector<std::vector<std::string>> enums;
  collect_sigmoid_enums(nlohmann::json::parse(in), &enums);
  std::vector<std::string> table;
  for (const SigmoidChoice& c : sigmoid_choices()) table.emplace_back(c.name);
  ASSERT_GE(enums.size(), 2u);  // the ML and the Bayesian method's
  for (const auto& names : enums) EXPECT_EQ(names, table);
}

TEST(SigmoidTable, LevelScales) {
  struct Case {
    LevelScale scale;
    double level, x;
    bool placed;
  } cases[] = {
      {LevelScale::linear, -2.5, -2.5, true},
      {LevelScale::linear, 0.0, 0.0, true},
      {LevelScale::logarithmic, 1.0, 0.0, true},
      {LevelScale::logarithmic, std::exp(1.0), 1.0, true},
      {LevelScale::logarithmic, 0.0, -INFINITY, false},
      {LevelScale::logarithmic, -1.0, NAN, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(on_scale(c.scale, c.level), c.placed) << c.level;
    if (!c.placed) continue;
    EXPECT_DOUBLE_EQ(to_scale(c.scale, c.level), c.x) << c.level;
    EXPECT_DOUBLE_EQ(to_level(c.scale, to_scale(c.scale, c.level)), c.level) << c.level;
  }
}
