// bmptable-finish [OPTION]... TABLE OUTPUT: turns TABLE, a BASE.C as bmptable
// writes it, into OUTPUT, the same table as a C file that compiles as it is.
#include <getopt.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "finish/finish.h"
#include "io/platform.h"
#include "prepare/write_bitmap.h"

namespace {

constexpr const char* program = "bmptable-finish";

// The exit statuses, as the manual page lists them.
constexpr int status_written = 0;
constexpr int status_not_written = 1;
constexpr int status_bad_use = 2;

// The largest file read as a table: a whole table with a base name of
// many thousand characters takes less.
constexpr std::size_t max_table_size = std::size_t{16} << 20;

struct Settings {
    const char* name = nullptr;
    const char* header = nullptr;
    bool quiet = false;
    const char* table = nullptr;
    const char* output = nullptr;
};

// One line from the program on standard error: "bmptable-finish: " and
// text; a failure there has nowhere to be told.
void say(const std::string& text) { (void)std::fprintf(stderr, "%s: %s\n", program, text.c_str()); }

// Writes text on standard output; gives the status it ends with.
int answer(const char* text)
{
    return std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0 ? status_written : status_not_written;
}

const char* const usage_text = //
    "Usage: bmptable-finish [OPTION]... TABLE OUTPUT\n"
    "Turn TABLE, a BASE.C as bmptable writes it (- for standard input), into\n"
    "OUTPUT (- for standard output), the same entries in the same order as a C file\n"
    "that compiles as it is: UTF-8, LF line ends, bmptable's note as a comment, the\n"
    "array with its type and size, and its count NAME_count.\n"
    "\n"
    "  -n, --name=NAME     call the array NAME (default: BASE_table, made a C\n"
    "                      identifier when it is none)\n"
    "  -H, --header=FILE   also write FILE, which declares the array and its count,\n"
    "                      and define the array in OUTPUT for the whole program\n"
    "  -q, --quiet         say nothing unless it fails\n"
    "      --help          show this help and exit\n"
    "      --version       show the version and exit\n"
    "\n"
    "Exit status: 0 when OUTPUT is written, 1 when it cannot be, 2 for bad use or a\n"
    "TABLE that cannot be read or is not a table bmptable wrote.\n"
    "See bmptable-finish(1).\n";

// Reports a bad use; gives its status.
int bad_use(const std::string& message)
{
    say(message);
    (void)std::fprintf(stderr, "Try '%s --help' for more information.\n", program);
    return status_bad_use;
}

enum Long : int { help_option = 256, version_option };

// Reads the command line into settings; gives -1 to go on, or the status to
// end with (after --help, --version or a bad use, already reported).
int parse(int argc, char** argv, Settings& s)
{
    static const option options[] = {
        {"name", required_argument, nullptr, 'n'},
        {"header", required_argument, nullptr, 'H'},
        {"quiet", no_argument, nullptr, 'q'},
        {"help", no_argument, nullptr, help_option},
        {"version", no_argument, nullptr, version_option},
        {nullptr, 0, nullptr, 0},
    };
    opterr = 0;
    int c = 0;
    while ((c = getopt_long(argc, argv, ":n:H:q", options, nullptr)) != -1) {
        switch (c) {
        case 'n':
            if (const char* problem = finish::identifier_problem(optarg))
                return bad_use(std::string("invalid name '") + optarg + "': it " + problem +
                               ", and the array's name must be a C identifier");
            s.name = optarg;
            break;
        case 'H':
            if (*optarg == '\0' || std::strcmp(optarg, "-") == 0)
                return bad_use("the header must be a file");
            s.header = optarg;
            break;
        case 'q': s.quiet = true; break;
        case help_option: return answer(usage_text);
        case version_option: return answer("bmptable-finish (bmptable) " BMPTABLE_VERSION "\n");
        case ':': return bad_use(std::string("option '") + argv[optind - 1] + "' needs a value");
        default:
            if (optopt != 0 && optopt < help_option)
                return bad_use(std::string("invalid option -- '") + static_cast<char>(optopt) + "'");
            return bad_use(std::string("unrecognized option '") + argv[optind - 1] + "'");
        }
    }
    const int operands = argc - optind;
    if (operands < 2)
        return bad_use(operands == 0 ? "missing TABLE and OUTPUT" : "missing OUTPUT after TABLE");
    if (operands > 2)
        return bad_use(std::string("extra operand '") + argv[optind + 2] + "'");
    s.table = argv[optind];
    s.output = argv[optind + 1];
    if (*s.output == '\0')
        return bad_use("OUTPUT is empty");
    return -1;
}

// Reads the whole file, or standard input for "-", and its identity. Fails
// with false and error set to the reason.
bool read_file(const char* name, std::string& bytes, struct stat& st, std::string& error)
{
    const bool standard = std::strcmp(name, "-") == 0;
    std::FILE* in = standard ? stdin : std::fopen(name, "rb");
    if (in == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    bool ok = fstat(fileno(in), &st) == 0;
    if (ok && S_ISDIR(st.st_mode)) {
        error = "a folder, not a table";
        ok = false;
    }
    // A file's bytes are read into room made once for them.
    if (ok && S_ISREG(st.st_mode) && st.st_size > 0)
        bytes.reserve(std::min(static_cast<std::size_t>(st.st_size), max_table_size) + 1);
    char chunk[65536];
    while (ok) {
        const std::size_t n = std::fread(chunk, 1, sizeof chunk, in);
        bytes.append(chunk, n);
        if (bytes.size() > max_table_size) {
            error = "a file larger than 16 MiB, too large for a table bmptable writes";
            ok = false;
        } else if (n < sizeof chunk) {
            if (std::ferror(in) != 0) {
                error = std::strerror(errno);
                ok = false;
            }
            break;
        }
    }
    if (!standard)
        (void)std::fclose(in); // read only: nothing is lost if closing fails
    return ok;
}

// The last part of a path, after its last "/"; cannot fail.
std::string file_part(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// Whether path names the file of st.
bool is_file(const char* path, const struct stat& st)
{
    struct stat other {};
    return stat(path, &other) == 0 && other.st_dev == st.st_dev && other.st_ino == st.st_ino;
}

// Writes text as path, whole or not at all, or on standard output for "-";
// gives the status, a failure reported.
int write_file(const char* path, const std::string& text)
{
    if (std::strcmp(path, "-") == 0) {
        if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0)
            return status_written;
        say(std::string("standard output: ") + std::strerror(errno));
        return status_not_written;
    }
    std::string error;
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    if (prepare::replace_file(path, bytes, true, error) == prepare::WriteResult::written)
        return status_written;
    say(std::string(path) + ": " + error);
    return status_not_written;
}

// Finishes the table; gives the exit status, every failure reported.
int finish_table(const Settings& s)
{
    std::string bytes;
    struct stat table_st {};
    std::string error;
    const std::string table_name = std::strcmp(s.table, "-") == 0 ? "standard input" : s.table;
    if (!read_file(s.table, bytes, table_st, error)) {
        say(table_name + ": " + error);
        return status_bad_use;
    }
    for (const char* path : {s.output, s.header})
        if (path != nullptr && std::strcmp(s.table, "-") != 0 && is_file(path, table_st)) {
            say(std::string(path) + ": is TABLE itself; give another name");
            return status_bad_use;
        }
    finish::Table table;
    std::size_t line = 0;
    const finish::Problem problem = finish::read_table(bytes, table, line);
    if (problem == finish::Problem::bad_entry || problem == finish::Problem::after_end) {
        say(table_name + ":" + std::to_string(line) + ": " + finish::problem_text(problem));
        return status_bad_use;
    }
    if (problem != finish::Problem::none) {
        say(table_name + ": " + finish::problem_text(problem));
        return status_bad_use;
    }

    finish::Names names;
    names.file = std::strcmp(s.output, "-") == 0 ? table.base + "_table.c" : file_part(s.output);
    names.header = s.header != nullptr ? file_part(s.header) : "";
    if (s.name != nullptr) {
        names.array = s.name;
    } else {
        const std::string name = table.base + "_table";
        names.array = finish::identifier_for(name);
        const char* why = finish::identifier_problem(name);
        if (why != nullptr && !s.quiet)
            say(table_name + ": the table's name " + name + " is no C identifier (it " + why +
                "): the array is called " + names.array);
    }
    if (s.header != nullptr) {
        const int status = write_file(s.header, finish::header(table, names));
        if (status != status_written)
            return status;
    }
    return write_file(s.output, finish::compile_ready(table, names));
}

} // namespace

int main(int argc, char** argv)
{
    // As bmptable: a failed write is an error to report, not a signal, and an
    // interruption removes the file not yet whole.
    platform::prepare_process();
    Settings s;
    const int parsed = parse(argc, argv, s);
    if (parsed >= 0)
        return parsed;
    return finish_table(s);
}
