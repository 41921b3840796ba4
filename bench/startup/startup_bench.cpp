// Measures the start of Corvanta against a bare Qt Widgets window in the same run.
//   startup_bench <program dir> <corvanta probe> <bare probe> [runs]
// Each probe is started as a fresh process; the time runs from the spawn until
// the probe reports its first page painted. The Corvanta probe runs from a copy
// of the program directory (its data linked in), as the program finds its files
// beside its own executable.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Sample
{
    double ms = 0;
    long residentKb = 0;
    int webEngineProcesses = 0;
};

std::optional<Sample> runOnce(const std::string& program)
{
    int out[2];
    if (pipe(out) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return std::nullopt;
    }

    std::string line;
    pollfd ready{out[0], POLLIN, 0};
    char c = 0;
    while (line.find('\n') == std::string::npos && poll(&ready, 1, 60000) > 0 && read(out[0], &c, 1) == 1)
        line += c;
    const auto end = std::chrono::steady_clock::now();
    close(out[0]);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);

    Sample sample;
    if (std::sscanf(line.c_str(), "shown %ld %d", &sample.residentKb, &sample.webEngineProcesses) != 2)
        return std::nullopt;
    sample.ms = std::chrono::duration<double, std::milli>(end - start).count();
    return sample;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Summary
{
    double medianMs, minMs, maxMs, medianResidentMb;
    int maxWebEngineProcesses;
};

Summary summarise(const std::vector<Sample>& samples)
{
    std::vector<double> ms, rss;
    int engines = 0;
    for (const Sample& s : samples) {
        ms.push_back(s.ms);
        rss.push_back(s.residentKb / 1024.0);
        engines = std::max(engines, s.webEngineProcesses);
    }
    return {median(ms), *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()),
            median(rss), engines};
}

// A program directory of our own: the probe as its executable, everything else linked.
fs::path layOutProgramDir(const fs::path& programDir, const fs::path& probe)
{
    char pattern[] = "/tmp/corvanta-startup-XXXXXX";
    const fs::path dir = mkdtemp(pattern);
    for (const fs::directory_entry& entry : fs::directory_iterator(programDir)) {
        const std::string name = entry.path().filename().string();
        if (name != "Corvanta" && name != "Tallowby")
            fs::create_symlink(entry.path(), dir / name);
    }
    fs::copy_file(probe, dir / "Corvanta");
    return dir;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: startup_bench <program dir> <corvanta probe> <bare probe> [runs]\n");
        return 2;
    }
    const int runs = argc > 4 ? std::max(1, std::atoi(argv[4])) : 15;
    // Without the course the program starts on empty pages, which is not its real start.
    if (!fs::is_regular_file(fs::path(argv[1]) / "pic" / "lianxi" / "dc.bmp")) {
        std::fprintf(
            stderr, "startup_bench: %s holds no lesson database (pic/lianxi/dc.bmp); build the demo course\n",
            argv[1]);
        return 2;
    }
    const fs::path dir = layOutProgramDir(fs::absolute(argv[1]), fs::absolute(argv[2]));
    const std::string corvanta = (dir / "Corvanta").string();
    const std::string bare = fs::absolute(argv[3]).string();

    // One unmeasured start of each fills the file cache.
    runOnce(corvanta);
    runOnce(bare);
    std::vector<Sample> corvantaSamples, bareSamples;
    for (int i = 0; i < runs; ++i) {
        // Alternate the order so that neither always follows the other.
        for (int j = 0; j < 2; ++j) {
            const bool isCorvanta = (i + j) % 2 == 0;
            const auto sample = runOnce(isCorvanta ? corvanta : bare);
            if (!sample) {
                std::fprintf(stderr, "startup_bench: %s did not report its first page\n",
                             isCorvanta ? "Corvanta" : "the bare window");
                fs::remove_all(dir);
                return 1;
            }
            (isCorvanta ? corvantaSamples : bareSamples).push_back(*sample);
        }
    }
    fs::remove_all(dir);

    const Summary c = summarise(corvantaSamples);
    const Summary b = summarise(bareSamples);
    std::printf("%-12s %10s %10s %10s %12s %12s\n", "", "median ms", "min ms", "max ms", "resident MB",
                "web engines");
    std::printf("%-12s %10.1f %10.1f %10.1f %12.1f %12d\n", "Corvanta", c.medianMs, c.minMs, c.maxMs,
                c.medianResidentMb, c.maxWebEngineProcesses);
    std::printf("%-12s %10.1f %10.1f %10.1f %12.1f %12d\n", "bare window", b.medianMs, b.minMs, b.maxMs,
                b.medianResidentMb, b.maxWebEngineProcesses);
    std::printf("start-up ratio (medians): %.2f over %d runs each\n", c.medianMs / b.medianMs, runs);
    return 0;
}
