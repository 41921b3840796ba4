// Started by the shell tests in place of a sibling program. It writes, next
// to its own file, the folder it was started in and its argument count, then
// renames the report into place so that the test never reads half of it.
#include <climits>
#include <cstdio>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    char self[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return 1;
    std::string folder(self, static_cast<size_t>(length));
    folder.erase(folder.rfind('/'));

    char cwd[PATH_MAX] = {};
    if (!getcwd(cwd, sizeof cwd))
        return 1;

    const std::string report = folder + "/probe-report.txt";
    const std::string partial = report + ".part";
    std::FILE* out = std::fopen(partial.c_str(), "w");
    if (!out)
        return 1;
    std::fprintf(out, "%s\n%d\n%s\n", cwd, argc - 1, argv[0]);
    std::fclose(out);
    return std::rename(partial.c_str(), report.c_str()) == 0 ? 0 : 1;
}
