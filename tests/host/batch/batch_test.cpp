// Batch conversion: what a batch takes from its arguments and where each
// output goes, shards that split the inputs, and the real zantor over the
// demos and a few hundred encoder-made files (one damaged): the report,
// the exit codes, a rerun, three shards against one run, a signal.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/batch/plan.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using ztest::shellQuoted;
using ztest::slurp;

// The byte written is no animation. The tests that call this either plan without decoding or
// expect zantor to refuse its options, so a name on disk is enough.
void touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before a caller goes on to plan over it.
    std::ofstream(p) << "x";
}

// A set folds an input planned twice into one entry, so comparing sizes here says nothing about
// duplicates within a single plan; the shard test adds up the sizes of separate plans to catch
// overlap between them.
std::set<std::string> inputsOf(const std::vector<batch::Item>& items) {
    std::set<std::string> out;
    for (const batch::Item& it : items) out.insert(it.input);
    return out;
}

TEST(BatchPlan, OutputsMirrorTheFoldersAndClashesKeepTheirExtension) {
    ztest::ScratchDir dir("zantor-plan");
    for (const char* name : {"a.fli", "a.flc", "B.FLH", "notes.txt", "sub/c.flc", "sub/deeper/d.fli", "solo.fli",
                             "deep.dta", "deep.Flx"})
        touch(dir / "in" / name);
    const std::string in = (dir / "in").string(), out = (dir / "out").string();
    // Three kinds of argument at once: a folder, a file that the folder already gives, and a path
    // that does not exist. The empty shard at the end leaves the inputs unsplit.
    std::vector<batch::Item> items = batch::plan({in, in + "/solo.fli", (dir / "gone.fli").string()}, out, "mp4", true, {});
    std::map<std::string, std::pair<std::string, std::string>> got;  // input -> output, problem
    // emplace keeps the first entry for a key, so the second solo.fli never reaches the map and
    // has to be checked by its index further down. Paths are taken relative to the scratch folder
    // so that the table can be written out in full.
    for (const batch::Item& it : items)
        got.emplace(fs::path(it.input).lexically_relative(dir.path).string(),
                    std::make_pair(fs::path(it.output).lexically_relative(dir.path).string(), it.problem));
    // notes.txt is absent because a folder gives up files by extension, whatever the case of its
    // letters (B.FLH, deep.Flx). A missing input still gets an item and an output, with the
    // problem filled in.
    const std::map<std::string, std::pair<std::string, std::string>> want = {
        {"in/B.FLH", {"out/B.mp4", ""}},
        {"in/a.flc", {"out/a.flc.mp4", ""}},  // a.fli and a.flc would both be a.mp4
        {"in/a.fli", {"out/a.fli.mp4", ""}},
        {"in/deep.Flx", {"out/deep.Flx.mp4", ""}},  // deep.dta and deep.Flx would both be deep.mp4
        {"in/deep.dta", {"out/deep.dta.mp4", ""}},
        {"in/solo.fli", {"out/solo.mp4", ""}},
        {"in/sub/c.flc", {"out/sub/c.mp4", ""}},
        {"in/sub/deeper/d.fli", {"out/sub/deeper/d.mp4", ""}},
        {"gone.fli", {"out/gone.mp4", "no such file or folder"}},
    };
    EXPECT_EQ(got, want);
    // solo.fli is named twice (in the folder and on its own): the second
    // is the same output as the first.
    ASSERT_EQ(items.size(), want.size() + 1);
    // The folder gives eight items, indexes 0 to 7, so the solo.fli named on its own is item 8 and
    // gone.fli is item 9. The size assertion above keeps these indexes in range.
    EXPECT_EQ(items[8].input, in + "/solo.fli");
    EXPECT_EQ(items[8].problem, "the same output as " + in + "/solo.fli");

    // Without --recursive a folder gives its own files only.
    EXPECT_EQ(inputsOf(batch::plan({in}, out, "gif", false, {})),
              (std::set<std::string>{in + "/B.FLH", in + "/a.flc", in + "/a.fli", in + "/deep.Flx", in + "/deep.dta",
                                     in + "/solo.fli"}));
}

TEST(BatchPlan, ShardsSplitTheInputsWithoutOverlap) {
    ztest::ScratchDir dir("zantor-shards");
    // Names are unique by number and spread over seven folders: i = 8 makes d1/f8.flc, i = 299
    // makes d5/f299.flc.
    for (int i = 0; i < 300; ++i) touch(dir / "in" / ("d" + std::to_string(i % 7)) / ("f" + std::to_string(i) + ".flc"));
    const std::string in = (dir / "in").string();
    std::set<std::string> all = inputsOf(batch::plan({in}, "out", "gif", true, {}));
    ASSERT_EQ(all.size(), 300u);
    // One shard must be the whole set; 3 and 8 try a count that divides 300 and one that does not.
    for (uint32_t n : {1u, 3u, 8u}) {
        std::set<std::string> joined;
        size_t total = 0;
        for (uint32_t i = 0; i < n; ++i) {
            std::set<std::string> share = inputsOf(batch::plan({in}, "out", "gif", true, {i, n}));
            // Integer division sets the floor at half an even share: above 150 for one shard, 50
            // for three and 18 for eight (300 / 8 = 37, 37 / 2 = 18). A hash split is uneven, so
            // exact shares are not expected.
            EXPECT_GT(share.size(), 300u / n / 2) << i << "/" << n;  // a fair share
            total += share.size();
            joined.insert(share.begin(), share.end());
        }
        // Both checks are needed: a file lost by one shard and another taken twice would still
        // total 300, and the union alone would not notice a file taken twice.
        EXPECT_EQ(total, 300u) << n << " shards overlap";
        EXPECT_EQ(joined, all) << n;
    }
    // The same path hashes alike wherever the folder is.
    EXPECT_EQ(batch::pathHash("d1/f8.flc"), batch::pathHash(std::string("d1/f8.flc")));
    EXPECT_NE(batch::pathHash("d1/f8.flc"), batch::pathHash("d1/f9.flc"));

    batch::Shard s;
    std::string error;
    // Shard indexes count from 0, so 2/3 is the last of three and 3/3 below is out of range.
    EXPECT_TRUE(batch::parseShard("2/3", s, error));
    EXPECT_EQ(s.index, 2u);
    EXPECT_EQ(s.count, 3u);
    // In turn: index equal to the count, no slash, a letter, a count of zero, a negative index,
    // trailing text and an empty index.
    for (const char* bad : {"3/3", "1", "a/3", "1/0", "-1/3", "1/3x", "/3"}) {
        EXPECT_FALSE(batch::parseShard(bad, s, error)) << bad;
        EXPECT_NE(error.find("--shard takes I/N"), std::string::npos) << error;
    }
}

// The demos, two deep-colour files (DTA and FLX) and 200 small files of
// the other kinds made by zanenc, one of them cut short, in a tree of
// folders.
class BatchRun : public ::testing::Test {
protected:
    // Builds the tree with one shell command. File i goes to folder set(i % 5), 40 files in each,
    // with its kind chosen by i % 4 and 2 + i % 3 frames. With four demos and two deep files that
    // makes 206 inputs. File 42 lands in set2 as an flc and is cut to 900 bytes; the counts in the
    // tests below rest on these numbers.
    void SetUp() override {
        const std::string zanenc = std::string(ZANTOR_BUILD_DIR) + "/zanenc";
        if (!fs::exists(zanenc)) GTEST_SKIP() << "zanenc is not built";
        // Inside the loop, set -- splits the chosen options into $1, $2 and $3, and ${3##*.} takes
        // the extension from the third. The exit 1 is needed because a for loop returns the status
        // of its last round, which would hide an earlier failure. The cut goes through a second
        // file since redirecting head onto its own input would empty it first.
        const std::string make =
            "cd " + shellQuoted(dir.path.string()) + " && mkdir -p in/demo && " + shellQuoted(zanenc) +
            " demo in/demo >/dev/null && for i in $(seq 0 199); do d=in/set$((i % 5)); mkdir -p $d; "
            "case $((i % 4)) in 0) a='--gen=plasma --size=40x24 x.fli';; 1) a='--gen=sunset --size=48x30 x.flc';; "
            "2) a='--gen=render --size=36x28 x.flc';; 3) a='--gen=balls --size=32x20 x.flh';; esac; "
            "set -- $a; " + shellQuoted(zanenc) + " --frames=$((2 + i % 3)) $1 $2 $d/f$i.${3##*.} >/dev/null || exit 1; "
            "done && " + shellQuoted(zanenc) + " --size=64x40 --frames=2 in/demo/deep.dta >/dev/null && " +
            shellQuoted(zanenc) + " --size=64x40 --frames=2 in/demo/deep.flx >/dev/null && "
            "head -c 900 in/set2/f42.flc > cut && mv cut in/set2/f42.flc";
        // A fatal failure in SetUp keeps the test body from running on a half-made tree.
        ASSERT_EQ(std::system(make.c_str()), 0);
    }
    // Runs from inside the scratch folder, so arguments, report names and the inputs listed in the
    // reports are relative paths such as in/set0/f0.fli.
    ztest::RunResult zantor(const std::string& args) {
        return ztest::runCaptured("cd " + shellQuoted(dir.path.string()) + " && " + shellQuoted(ZANTOR_BIN) + " " +
                                      args,
                                  dir);
    }
    // The report's lines, input -> the line.
    std::map<std::string, std::string> report(const std::string& name) {
        std::map<std::string, std::string> lines;
        std::istringstream in(slurp(dir / name));
        for (std::string line; std::getline(in, line);) {
            // 10 is the length of the text searched for, so a points at the first character of the
            // path, which runs to the next quote.
            size_t a = line.find("\"input\": \"") + 10;
            lines[line.substr(a, line.find('"', a) - a)] = line;
        }
        return lines;
    }
    // Every file under folder `sub`, path -> bytes.
    std::map<std::string, std::string> tree(const std::string& sub) {
        std::map<std::string, std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(dir / sub))
            if (e.is_regular_file()) files[fs::path(e.path()).lexically_relative(dir / sub).string()] = slurp(e.path());
        return files;
    }
    // The framework makes a new fixture for each test, so one test may delete inputs or leave
    // outputs without disturbing the next.
    ztest::ScratchDir dir{"zantor-batch"};
};

TEST_F(BatchRun, EveryFileIsReportedAndARerunSkipsWhatWasDone) {
    ztest::RunResult r = zantor("--export-dir=out --recursive --jobs=6 --report=first.jsonl in");
    // One damaged file makes the exit code 1 although the other 205 are converted: a failure does
    // not stop the batch.
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("zantor: in/set2/f42.flc: File too short"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("zantor: 206 files: 205 converted, 0 skipped, 1 failed"), std::string::npos) << r.err;
    std::map<std::string, std::string> lines = report("first.jsonl");
    ASSERT_EQ(lines.size(), 206u);
    for (const auto& [input, line] : lines) {
        SCOPED_TRACE(line);
        // in/set0/f0.fli becomes out/set0/f0.gif, while in/demo/demo.flh keeps its extension and
        // becomes out/demo/demo.flh.gif.
        std::string output = "out/" + fs::path(input).lexically_relative("in").replace_extension(".gif").string();
        if (input.rfind("in/demo/demo.", 0) == 0 || input.rfind("in/demo/deep.", 0) == 0)  // inputs of one name
            output = "out/" + fs::path(input).lexically_relative("in").string() + ".gif";
        EXPECT_NE(line.find("\"output\": \"" + output + "\""), std::string::npos);
        if (input == "in/set2/f42.flc") {
            EXPECT_NE(line.find("\"status\": \"failed\", \"message\": \"File too short;"), std::string::npos);
            EXPECT_FALSE(fs::exists(dir / output));
            continue;
        }
        EXPECT_NE(line.find("\"status\": \"ok\", \"message\": \"\""), std::string::npos);
        std::string gif = slurp(dir / output);
        // A GIF starts with this signature and ends with the trailer byte 3Bh, a semicolon, so the
        // two checks together catch a file cut off at its end.
        EXPECT_EQ(gif.substr(0, 6), "GIF89a");
        EXPECT_EQ(gif.back(), ';') << "a whole GIF";
    }
    // f0 has 2 + 0 % 3 = 2 frames.
    EXPECT_NE(lines["in/set0/f0.fli"].find("\"frames\": 2, "), std::string::npos);
    EXPECT_NE(lines["in/demo/demo.flh"].find("\"frames\": 40, "), std::string::npos);
    // Nothing but the outputs in the folder: no part of a file left.
    EXPECT_EQ(tree("out").size(), 205u);

    // Must follow the first run, whose outputs are what gets skipped. The damaged file left no
    // output, so it is tried again, fails again and keeps the exit code at 1.
    ztest::RunResult again = zantor("--export-dir=out --recursive --report=again.jsonl in");
    EXPECT_EQ(again.code, 1) << again.err;
    EXPECT_NE(again.err.find("206 files: 0 converted, 205 skipped, 1 failed"), std::string::npos) << again.err;
    std::map<std::string, std::string> second = report("again.jsonl");
    ASSERT_EQ(second.size(), 206u);
    for (const auto& [input, line] : second)
        EXPECT_NE(line.find(input == "in/set2/f42.flc" ? "\"failed\"" : "\"skipped\""), std::string::npos) << line;

    // Without the damaged file all is well; --overwrite converts again.
    fs::remove(dir / "in/set2/f42.flc");
    // 40 files of set1 and one demo make 41. The files lie directly in set1, so --recursive is not
    // needed.
    ztest::RunResult redo = zantor("--export-dir=out --overwrite --jobs=4 in/set1 in/demo/demo.flh");
    EXPECT_EQ(redo.code, 0) << redo.err;
    EXPECT_NE(redo.err.find("41 files: 41 converted, 0 skipped, 0 failed"), std::string::npos) << redo.err;
}

// On a terminal a progress line goes over the job: files done of all,
// those failed, the file begun last, the time left.
TEST_F(BatchRun, AProgressLineGoesOverTheJobOnATerminal) {
    if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "script is not installed";
    std::string batch = "cd " + shellQuoted(dir.path.string()) + " && " + shellQuoted(ZANTOR_BIN) +
                        " --export-dir=out --jobs=2 in/set2";
    // script runs the command on a pseudo-terminal, and -e passes on its exit code, so r.code is
    // zantor's. Both output streams come through the terminal, which is why the checks read r.out
    // and not r.err.
    ztest::RunResult r = ztest::runCaptured("script -qec " + shellQuoted(batch) + " /dev/null", dir);
    EXPECT_EQ(r.code, 1) << r.out;
    // The carriage return is what redraws the line in place. The failed count is 0 or 1 depending
    // on whether f42 has been reached, and the time left is optional.
    EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(\rzantor: [0-9]+ of 40 files, [01] failed, in/set2/f[0-9]+\.fl[ich](, [0-9]+ s left)?, [0-9.]+ s)")))
        << r.out;
    EXPECT_NE(r.out.find("zantor: in/set2/f42.flc: File too short"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("40 files: 39 converted, 0 skipped, 1 failed"), std::string::npos) << r.out;
}

TEST_F(BatchRun, ThreeShardsMakeWhatOneRunMakes) {
    // None of these folders holds the damaged file, so exit code 0 can be asked for here and of
    // each shard.
    ASSERT_EQ(zantor("--export-dir=whole --recursive --export-format=png in/set3 in/set4 in/demo").code, 0);
    for (int i = 0; i < 3; ++i) {
        // The shards run one after another into the same output folder but write separate reports,
        // which are read back by number below.
        ztest::RunResult r = zantor("--export-dir=shared --recursive --export-format=png --jobs=2 --shard=" +
                                    std::to_string(i) + "/3 --report=s" + std::to_string(i) + ".jsonl in/set3 in/set4 in/demo");
        EXPECT_EQ(r.code, 0) << r.err;
    }
    std::map<std::string, std::string> whole = tree("whole"), shared = tree("shared");
    // 40 files in each of two sets and 6 in demo.
    EXPECT_EQ(whole.size(), 86u);
    // A PNG begins with a non-ASCII byte followed by these three letters.
    for (const auto& [name, bytes] : whole) EXPECT_EQ(bytes.substr(1, 3), "PNG") << name;
    // Compares names and contents, so the output bytes may not depend on the shard or on the
    // number of jobs.
    EXPECT_EQ(shared, whole);
    size_t lines = 0;
    std::set<std::string> inputs;
    for (int i = 0; i < 3; ++i)
        for (const auto& [input, line] : report("s" + std::to_string(i) + ".jsonl")) {
            ++lines;
            inputs.insert(input);
        }
    // Lines are counted over the three reports and inputs as a set: an input in two shards would
    // raise the first number and not the second.
    EXPECT_EQ(lines, 86u);
    EXPECT_EQ(inputs.size(), 86u) << "no input in two shards";
}

TEST_F(BatchRun, ASignalStopsTheBatchAndLeavesOnlyWholeOutputs) {
    // The batch runs in the background and the loop polls until set0 has three outputs, so the
    // signal arrives with work done and work left. wait then collects the exit code of the
    // process, and the echo into rc ends the command with 0.
    std::string cmd = "cd " + shellQuoted(dir.path.string()) + " && { " + shellQuoted(ZANTOR_BIN) +
                      " --export-dir=out --recursive --jobs=2 --report=r.jsonl in > /dev/null 2>&1 & "
                      "while [ \"$(ls out/set0 2>/dev/null | wc -l)\" -lt 3 ]; do sleep 0.01; done; kill -TERM $!; "
                      "wait $!; echo $? > rc; }";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // 143 is 128 + 15, the shell's convention for SIGTERM.
    EXPECT_EQ(slurp(dir / "rc"), "143\n");
    std::map<std::string, std::string> ok = report("r.jsonl"), files = tree("out");
    size_t converted = 0;
    for (const auto& [input, line] : ok) converted += line.find("\"status\": \"ok\"") != std::string::npos;
    EXPECT_LT(ok.size(), 206u) << "the batch stopped";
    // A partly written file left behind would make the tree larger than the count of ok lines.
    EXPECT_EQ(files.size(), converted) << "every file left is an output reported whole";
    for (const auto& [name, bytes] : files) EXPECT_EQ(bytes.back(), ';') << name;
}

// The recipes for many machines, run here with the variables each one's
// scheduler sets: every file of the archive converted once.
TEST_F(BatchRun, TheRecipesRunHereWithTheirSchedulersVariables) {
    const std::string recipes = std::string(ZANTOR_SOURCE_DIR) + "/host/batch/";
    // The string ends in an open assignment list: variables and a command are appended to it, so
    // PATH and the scheduler's variables hold for that one command. The recipes find zantor
    // through PATH.
    const std::string env = "cd " + shellQuoted(dir.path.string()) + " && PATH=" +
                            shellQuoted(fs::path(ZANTOR_BIN).parent_path().string()) + ":\"$PATH\" ";
    // Counts by extension because the recipes put their report files in the same folder as the
    // outputs.
    auto gifs = [&](const std::string& sub) {
        size_t n = 0;
        for (const auto& [name, bytes] : tree(sub)) n += fs::path(name).extension() == ".gif";
        return n;
    };
    // Slurm: an array of 3 tasks numbered from 5, 2 CPUs each.
    for (int task = 5; task < 8; ++task) {
        ztest::RunResult r = ztest::runCaptured(
            env + "SLURM_ARRAY_TASK_ID=" + std::to_string(task) +
                " SLURM_ARRAY_TASK_MIN=5 SLURM_ARRAY_TASK_COUNT=3 SLURM_CPUS_PER_TASK=2 ARCHIVE=in/set0 OUT=slurm "
                "bash " + shellQuoted(recipes + "slurm_array.sbatch"),
            dir);
        EXPECT_EQ(r.code, 0) << r.err;
    }
    EXPECT_EQ(gifs("slurm"), 40u);
    // Task 7 less the minimum of 5 is shard 2, so this name shows that the recipe renumbers tasks
    // from 0.
    EXPECT_TRUE(fs::exists(dir / "slurm/report-2.jsonl"));

    // Kubernetes: the container's command with /data here, 8 indexes.
    std::ifstream yaml(recipes + "indexed_job.yaml");
    // Collects the folded block after "- >-" up to volumeMounts, stripping the indent and joining
    // lines with spaces as YAML folding does. This part therefore needs no YAML parser.
    std::string line, command;
    bool in = false;
    while (std::getline(yaml, line)) {
        if (line.find("- >-") != std::string::npos) in = true;
        else if (in && line.find("volumeMounts") != std::string::npos) in = false;
        else if (in) command += " " + line.substr(line.find_first_not_of(' '));
    }
    // Stops here if the block was not found, and ties the recipe's shard count to the 8 rounds of
    // the loop below.
    ASSERT_NE(command.find("--shard=${JOB_COMPLETION_INDEX}/8"), std::string::npos) << command;
    command = std::regex_replace(command, std::regex("/data/"), dir.path.string() + "/");
    fs::create_directory_symlink(dir / "in/set0", dir / "archive");
    for (int index = 0; index < 8; ++index) {
        // The command is quoted whole, so the inner sh expands JOB_COMPLETION_INDEX from its
        // environment, as it would in the container.
        ztest::RunResult r = ztest::runCaptured(
            env + "JOB_COMPLETION_INDEX=" + std::to_string(index) + " sh -c " + shellQuoted(command), dir);
        EXPECT_EQ(r.code, 0) << command << ": " << r.err;
    }
    EXPECT_EQ(gifs("out"), 40u);
    // The Job as YAML: indexed, as many completions as the command's shards.
    if (std::system("python3 -c 'import yaml' 2>/dev/null") == 0) {
        ztest::RunResult r = ztest::runCaptured(
            "python3 -c 'import sys, yaml; s = yaml.safe_load(open(sys.argv[1]))[\"spec\"]; "
            "print(s[\"completionMode\"], s[\"completions\"], s[\"parallelism\"])' " +
                shellQuoted(recipes + "indexed_job.yaml"),
            dir);
        // Completions must equal the 8 in --shard, or some shards would never be started.
        EXPECT_EQ(r.out, "Indexed 8 8\n") << r.err;
    }

    // GNU parallel over three logins of this machine.
    if (std::system("command -v parallel >/dev/null 2>&1") == 0) {
        // A lone colon is GNU parallel's name for the local machine, reached without ssh. Three of
        // them give shards 0 to 2, hence report-2 below.
        std::ofstream(dir / "hosts") << ":\n:\n:\n";
        ztest::RunResult r = ztest::runCaptured(
            env + "bash " + shellQuoted(recipes + "parallel_hosts.sh") + " hosts in/set0 parallel", dir);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(gifs("parallel"), 40u);
        EXPECT_TRUE(fs::exists(dir / "parallel/report-2.jsonl"));
    }

    // The container: the packages it installs are Debian's (no engine
    // runs here to build it).
    if (std::system("command -v apt-cache >/dev/null 2>&1") == 0) {
        std::string docker = slurp(recipes + "Dockerfile");
        std::smatch m;
        // Captures the package names between the line that ends in .deb and the next backslash;
        // the stream below splits them at white space.
        ASSERT_TRUE(std::regex_search(docker, m, std::regex(R"(\.deb \\\n\s+([^\\]+)\\)")));
        std::istringstream names(m.str(1));
        for (std::string name; names >> name;)
            EXPECT_EQ(std::system(("apt-cache show " + name + " >/dev/null 2>&1").c_str()), 0) << name;
    }
}

TEST(BatchOptions, RefusalsEndWithExit2) {
    ztest::ScratchDir dir("zantor-batch-options");
    touch(dir / "a.fli");
    // The last case names a folder beneath a.fli, which is a regular file, so creating it must
    // fail.
    const struct {
        const char* args;
        const char* message;
    } kCases[] = {
        {"--export-dir=out", "--export-dir takes the files and folders to convert"},
        {"--export-dir=out --export=x.gif a.fli", "--export-dir converts files on its own"},
        {"--export-dir=out --overwrite --skip-existing a.fli", "opposite things"},
        {"--export-dir=out --shard=3/3 a.fli", "--shard takes I/N, a shard I from 0 to N-1 of N, not \"3/3\""},
        {"--export-dir=out --jobs=0 a.fli", "--jobs takes a number from 1 to 4096"},
        {"--export-dir=out --export-format=avi a.fli", "--export-format is gif, mp4, mkv, webm or png"},
        {"--recursive a.fli", "go with --export-dir"},
        {"--export-dir=a.fli/out a.fli", "--export-dir: cannot make the folder a.fli/out"},
    };
    for (const auto& c : kCases) {
        ztest::RunResult r =
            ztest::runCaptured("cd " + shellQuoted(dir.path.string()) + " && " + shellQuoted(ZANTOR_BIN) + " " + c.args, dir);
        // Refused options give 2, apart from the 1 that a batch with failed files returns, so a
        // calling script can tell them apart.
        EXPECT_EQ(r.code, 2) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
    }
}

}  // namespace
