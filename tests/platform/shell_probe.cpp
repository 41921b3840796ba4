// Started by the shell tests in place of a sibling program. It writes, next
// to its own file, the folder it was started in, its argument count, its
// argv[0], the descriptors it holds and whether SIGPIPE is at its default
// and unblocked, then renames the report into place so
// that the test never reads half of it.
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <dirent.h>
#include <unistd.h>

namespace {

// The descriptors open at the start, in the order /proc lists them,
// separated by blanks; the listing's own descriptor left out.
std::string openDescriptors()
{
    std::string list;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return "?";
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == dirfd(dir))
            continue;
        if (!list.empty())
            list += ' ';
        list += entry->d_name;
    }
    closedir(dir);
    return list;
}

// 1 when SIGPIPE has its default action and is not blocked, as a program
// started from the desktop has it.
int sigpipeIsDefault()
{
    struct sigaction action = {};
    sigset_t blocked;
    if (sigaction(SIGPIPE, nullptr, &action) != 0 || sigprocmask(SIG_BLOCK, nullptr, &blocked) != 0)
        return 0;
    return action.sa_handler == SIG_DFL && !sigismember(&blocked, SIGPIPE) ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    char self[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return 1;
    std::string folder(self, static_cast<size_t>(length));
    folder.erase(folder.rfind('/'));

    const std::string descriptors = openDescriptors();
    char cwd[PATH_MAX] = {};
    if (!getcwd(cwd, sizeof cwd))
        return 1;

    const std::string report = folder + "/probe-report.txt";
    const std::string partial = report + ".part";
    std::FILE* out = std::fopen(partial.c_str(), "w");
    if (!out)
        return 1;
    std::fprintf(out, "%s\n%d\n%s\n%s\n%d\n", cwd, argc - 1, argv[0], descriptors.c_str(), sigpipeIsDefault());
    std::fclose(out);
    return std::rename(partial.c_str(), report.c_str()) == 0 ? 0 : 1;
}
