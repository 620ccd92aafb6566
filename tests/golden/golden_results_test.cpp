// Golden results: the small sizes of the result dump's families, on both
// engines, compared byte for byte with the files committed beside this
// source.  Any change of a point, an arc, a flag, a source or a count of a
// result shows here.  With MERROW1_GOLDEN_REWRITE=1 in the environment the
// test writes the files instead (README.md beside this file says when and
// how, and why the i386 build has files of its own).
#include <gtest/gtest.h>

#include "tests/golden/result_dump_kit.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using merrow1_dump::ResultDump;

// One line of a dump and whether the dump had it.
struct DumpLine {
    std::string text;
    bool present = false;
};

DumpLine line_at(const std::string& text, size_t& pos) {
    DumpLine line;
    if (pos >= text.size()) return line;
    const size_t end = text.find('\n', pos);
    const size_t stop = end == std::string::npos ? text.size() : end;
    line.text = text.substr(pos, stop - pos);
    line.present = true;
    pos = end == std::string::npos ? text.size() : end + 1;
    return line;
}

// A dump as its cases, each as its lines, the "case NAME" line first (lines
// before the first case make one case of their own).
using CaseLines = std::vector<std::string>;

std::vector<CaseLines> split_cases(const std::string& text) {
    std::vector<CaseLines> cases;
    size_t pos = 0;
    while (pos < text.size()) {
        const DumpLine line = line_at(text, pos);
        if (line.text.rfind("case ", 0) == 0 || cases.empty()) cases.emplace_back();
        cases.back().push_back(line.text);
    }
    return cases;
}

std::string join_cases(const std::vector<CaseLines>& cases) {
    std::string text;
    for (const CaseLines& lines : cases)
        for (const std::string& line : lines) text += line + "\n";
    return text;
}

// Where two dumps first part: the line (from 1), the case it belongs to, both
// lines, and how many cases differ in all.  An empty message when they are
// the same.
std::string first_difference(const std::string& expected, const std::string& actual) {
    if (expected == actual) return "";
    size_t pe = 0, pa = 0;
    std::string current_case = "(before the first case)";
    for (int number = 1;; ++number) {
        const DumpLine e = line_at(expected, pe), a = line_at(actual, pa);
        const DumpLine& named = e.present ? e : a;
        if (named.present && named.text.rfind("case ", 0) == 0) current_case = named.text.substr(5);
        if (e.present == a.present && e.text == a.text) {
            if (!e.present) break;  // only a final newline differs
            continue;
        }
        std::ostringstream out;
        out << "first difference at line " << number << ", in case " << current_case << "\n  golden: "
            << (e.present ? e.text : "(end of file)") << "\n  now:    " << (a.present ? a.text : "(end of output)");
        const auto golden_cases = split_cases(expected), now_cases = split_cases(actual);
        int differing = 0;
        for (size_t k = 0; k < golden_cases.size() || k < now_cases.size(); ++k)
            differing += k >= golden_cases.size() || k >= now_cases.size() || golden_cases[k] != now_cases[k];
        out << "\n" << differing << " of " << golden_cases.size() << " cases differ";
        return out.str();
    }
    return "the texts differ in their final newline";
}

// The golden results of a platform whose libm rounds some functions (sin,
// cos, atan2, hypot, ...) differently from x86-64's, so that the inputs and
// the results differ there in their last bits: they are kept as the lines in
// which they differ from the x86-64 files, in tests/golden/PLATFORM/.  A case
// that differs starts with its "case NAME" line; then either lines "N TEXT"
// (line N of the case, its case line being line 1, reads TEXT) or a line
// "whole" and all the lines of the case after its case line.
#if defined(__i386__)
const char* const kPlatform = "i386";
#else
const char* const kPlatform = nullptr;
#endif

// The lines of `now` that differ from `golden`, as a platform file.
std::string platform_lines(const std::string& golden, const std::string& now) {
    const std::vector<CaseLines> golden_cases = split_cases(golden);
    std::map<std::string, const CaseLines*> by_name;
    for (const CaseLines& lines : golden_cases) by_name.emplace(lines[0], &lines);
    std::string out;
    for (const CaseLines& lines : split_cases(now)) {
        const auto found = by_name.find(lines[0]);
        const CaseLines* before = found == by_name.end() ? nullptr : found->second;
        if (before && *before == lines) continue;
        out += lines[0] + "\n";
        if (before && before->size() == lines.size()) {
            for (size_t i = 1; i < lines.size(); ++i)
                if ((*before)[i] != lines[i]) out += std::to_string(i + 1) + " " + lines[i] + "\n";
        } else {
            out += "whole\n";
            for (size_t i = 1; i < lines.size(); ++i) out += lines[i] + "\n";
        }
    }
    return out;
}

// `golden` with the lines of a platform file put in; on a platform file that
// does not fit the golden file, an empty text and the reason in `error`.
std::string with_platform_lines(const std::string& golden, const std::string& platform, std::string& error) {
    std::vector<CaseLines> cases = split_cases(golden);
    std::map<std::string, CaseLines*> by_name;
    for (CaseLines& lines : cases) by_name.emplace(lines[0], &lines);
    CaseLines* target = nullptr;
    bool whole = false;
    size_t pos = 0;
    for (int number = 1; pos < platform.size(); ++number) {
        const std::string line = line_at(platform, pos).text;
        const std::string where = "line " + std::to_string(number) + ": ";
        if (line.rfind("case ", 0) == 0) {
            const auto found = by_name.find(line);
            if (found == by_name.end()) {
                error = where + "the golden file has no " + line;
                return "";
            }
            target = found->second;
            whole = false;
        } else if (!target) {
            error = where + "no case named before it";
            return "";
        } else if (whole) {
            target->push_back(line);
        } else if (line == "whole") {
            target->resize(1);
            whole = true;
        } else {
            char* rest = nullptr;
            const unsigned long n = std::strtoul(line.c_str(), &rest, 10);
            if (rest == line.c_str() || *rest != ' ' || n < 2 || n > target->size()) {
                error = where + "not a line of the case: " + line;
                return "";
            }
            (*target)[n - 1] = rest + 1;
        }
    }
    return join_cases(cases);
}

bool read_file(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in.good()) return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

bool write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return out.good();
}

// The golden set, one file per family: offsets and fillets of the single
// stars of 10 and 100 vertices, the grid stars of 10 and the circles of 100,
// lines and arcs; region offsets of the pockets with 10 islands; region
// booleans of the grids of 10 and 100 vertices and of the many-shape sets of
// 10 and 100 shapes.  Each holds every case of the family at those sizes.
struct Family {
    const char* file;
    std::function<void(ResultDump&)> run;
};

const Family kFamilies[] = {
    {"offsets", [](ResultDump& d) { merrow1_dump::dump_offsets(d, {{10, 100}, {}, {10}, {100}}); }},
    {"region_offsets", [](ResultDump& d) { merrow1_dump::dump_region_offsets(d, {10}); }},
    {"region_booleans", [](ResultDump& d) { merrow1_dump::dump_region_booleans(d, {{10, 100}, {}, {10, 100}}); }},
    {"fillets", [](ResultDump& d) { merrow1_dump::dump_fillets(d, {{10, 100}, {}, {10}, {100}}); }},
};

void PrintTo(const Family& family, std::ostream* out) { *out << family.file; }

class GoldenResults : public ::testing::TestWithParam<Family> {};

TEST_P(GoldenResults, SameAsCommittedFile) {
    const Family& family = GetParam();
    ResultDump dump;
    family.run(dump);
    ASSERT_GT(dump.cases(), 0);
    const std::string folder = std::string(MERROW1_TESTS_SOURCE_DIR) + "/golden/";
    const std::string path = folder + family.file + ".txt";
    const std::string platform_path = kPlatform ? folder + kPlatform + "/" + family.file + ".txt" : "";
    const char* rewrite = std::getenv("MERROW1_GOLDEN_REWRITE");
    std::string golden, platform;
    if (rewrite && std::string(rewrite) == "1") {
        if (!kPlatform) {
            ASSERT_TRUE(write_file(path, dump.text())) << "cannot write " << path;
            std::printf("wrote %s (%d cases)\n", path.c_str(), dump.cases());
            return;
        }
        ASSERT_TRUE(read_file(path, golden)) << "no golden file " << path << " to write the " << kPlatform
                                             << " lines against; write it first in an x86-64 build";
        ASSERT_TRUE(write_file(platform_path, platform_lines(golden, dump.text()))) << "cannot write "
                                                                                     << platform_path;
        std::printf("wrote %s\n", platform_path.c_str());
        return;
    }
    ASSERT_TRUE(read_file(path, golden))
        << "no golden file " << path << "; tests/golden/README.md says how to write it";
    std::string expected = golden, error;
    if (kPlatform) {
        ASSERT_TRUE(read_file(platform_path, platform))
            << "no golden file " << platform_path << "; tests/golden/README.md says how to write it";
        expected = with_platform_lines(golden, platform, error);
        ASSERT_EQ(error, "") << platform_path << " does not fit " << path;
    }
    const std::string difference = first_difference(expected, dump.text());
    if (!difference.empty())
        ADD_FAILURE() << path << (kPlatform ? " with " + platform_path : std::string())
                      << ": the results are not the golden ones.\n"
                      << difference << "\nIf the change of the answers is meant, tests/golden/README.md says how to "
                      << "write the files again.";
}

INSTANTIATE_TEST_SUITE_P(Families, GoldenResults, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<Family>& info) { return std::string(info.param.file); });

// A golden dump of three small cases for the tests of the comparison.
const char* const kThreeCases = "case a\ncode 1 lists 0\ncase b\ncode 1 lists 1\nno list\ncase c\ncode 0 lists 0\n";

// The comparison names the first line that differs and its case, and counts
// the cases that differ, whether a line changes or one dump stops early.
TEST(GoldenComparison, NamesTheFirstDifferingCaseAndLine) {
    const std::string golden = kThreeCases;
    struct Case {
        const char* name;
        std::string now;
        std::string report;  // empty: the same
    };
    const Case cases[] = {
        {"same", golden, ""},
        {"one line of b", "case a\ncode 1 lists 0\ncase b\ncode 1 lists 1\nchains 0\ncase c\ncode 0 lists 0\n",
         "first difference at line 5, in case b\n  golden: no list\n  now:    chains 0\n1 of 3 cases differ"},
        {"a case left out", "case a\ncode 1 lists 0\ncase c\ncode 0 lists 0\n",
         "first difference at line 3, in case b\n  golden: case b\n  now:    case c\n2 of 3 cases differ"},
        {"stops early", "case a\ncode 1 lists 0\ncase b\n",
         "first difference at line 4, in case b\n  golden: code 1 lists 1\n  now:    (end of output)\n2 of 3 cases "
         "differ"},
        {"a case more", golden + "case d\ncode 0 lists 0\n",
         "first difference at line 8, in case d\n  golden: (end of file)\n  now:    case d\n1 of 3 cases differ"},
        {"no final newline", golden.substr(0, golden.size() - 1), "the texts differ in their final newline"},
    };
    for (const Case& c : cases) EXPECT_EQ(first_difference(golden, c.now), c.report) << c.name;
}

// A platform file holds exactly the lines in which another dump differs, and
// putting them into the golden dump gives that dump again, whether lines
// change or a case gains or loses lines.
TEST(GoldenComparison, PlatformLinesRebuildTheOtherDump) {
    const std::string golden = kThreeCases;
    struct Case {
        const char* name;
        std::string now;
        std::string lines;
    };
    const Case cases[] = {
        {"same", golden, ""},
        {"one line", "case a\ncode 1 lists 0\ncase b\ncode 1 lists 1\nchains 0\ncase c\ncode 0 lists 0\n",
         "case b\n3 chains 0\n"},
        {"two cases", "case a\ncode 2 lists 0\ncase b\ncode 1 lists 1\nno list\ncase c\ncode 1 lists 0\n",
         "case a\n2 code 2 lists 0\ncase c\n2 code 1 lists 0\n"},
        {"a case grows",
         "case a\ncode 1 lists 0\ncase b\ncode 1 lists 1\nchains 1\nnull chain\ncase c\ncode 0 lists 0\n",
         "case b\nwhole\ncode 1 lists 1\nchains 1\nnull chain\n"},
        {"a case shrinks", "case a\ncode 1 lists 0\ncase b\ncode 1 lists 1\ncase c\ncode 0 lists 0\n",
         "case b\nwhole\ncode 1 lists 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform_lines(golden, c.now), c.lines);
        std::string error;
        EXPECT_EQ(with_platform_lines(golden, c.lines, error), c.now);
        EXPECT_EQ(error, "");
    }
}

// A platform file that does not fit the golden file is refused with the line
// at fault, never applied in part.
TEST(GoldenComparison, PlatformLinesThatDoNotFitAreRefused) {
    const std::string golden = "case a\ncode 1 lists 0\ncase b\ncode 1 lists 1\nno list\n";
    const struct {
        std::string lines, error;
    } cases[] = {
        {"case z\n2 code 0 lists 0\n", "line 1: the golden file has no case z"},
        {"2 code 0 lists 0\n", "line 1: no case named before it"},
        {"case b\n4 chains 0\n", "line 2: not a line of the case: 4 chains 0"},
        {"case b\n1 case c\n", "line 2: not a line of the case: 1 case c"},
        {"case a\n2 code 0 lists 0\ncase b\nchains 0\n", "line 4: not a line of the case: chains 0"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(with_platform_lines(golden, c.lines, error), "") << c.lines;
        EXPECT_EQ(error, c.error) << c.lines;
    }
}

}  // namespace
