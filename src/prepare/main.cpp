// bmptable-prepare [OPTIONS] PICTURE BASE: turns a picture into the BASE.BMP
// that bmptable reads exactly as the picture looks.
// bmptable-prepare --check FILE: says what bmptable will make of a bitmap.
#include <getopt.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "prepare/check.h"
#include "prepare/decode.h"
#include "prepare/prepare.h"
#include "prepare/preview.h"
#include "prepare/write_bitmap.h"

namespace {

constexpr const char* program = "bmptable-prepare";

// The exit statuses, as the manual page lists them.
constexpr int status_written = 0;
constexpr int status_not_written = 1;
constexpr int status_bad_use = 2;

// The largest file read as a picture: more than any picture within the
// size limits takes.
constexpr std::size_t max_file_size = std::size_t{1} << 30;

struct Settings {
    prepare::Options options;
    bool force = false;
    bool quiet = false;
    bool preview = false;
    const char* check = nullptr;
    const char* picture = nullptr;
    const char* base = nullptr;
};

void usage(std::FILE* out)
{
    std::fputs("Usage: bmptable-prepare [OPTION]... PICTURE BASE\n"
               "  or:  bmptable-prepare --check FILE [--preview]\n"
               "Turn PICTURE (PNG, JPEG, GIF, BMP, PBM, PGM, PPM or PAM; - for standard input)\n"
               "into BASE.BMP, the 256 x 256 black-and-white bitmap that 'bmptable BASE' reads,\n"
               "with the dark pixels of the picture as the ink the table lists.\n"
               "\n"
               "  -t, --threshold=PERCENT  ink where the luminance is below PERCENT of white\n"
               "                           (0 to 100, default 50)\n"
               "  -i, --invert             light pixels are the ink (a light drawing on dark)\n"
               "  -d, --dither             diffuse the error (Floyd-Steinberg), for photographs\n"
               "  -f, --fit                also scale a small picture up, by a whole factor\n"
               "  -c, --center             centre the picture in the square\n"
               "  -a, --at=X,Y             put the picture's top-left pixel at X,Y\n"
               "      --force              replace an existing BASE.BMP\n"
               "  -q, --quiet              say nothing unless it fails\n"
               "  -p, --preview            draw the result on standard output\n"
               "      --check=FILE         say what bmptable will make of the bitmap FILE\n"
               "      --help               show this help and exit\n"
               "      --version            show the version and exit\n"
               "\n"
               "Exit status: 0 when BASE.BMP is written, 1 when it is not (it exists, or the\n"
               "folder or disk refuses it), 2 for bad use or a picture that cannot be read.\n"
               "See bmptable-prepare(1).\n",
               out);
}

int bad_use(const std::string& message)
{
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", program, message.c_str(), program);
    return status_bad_use;
}

bool parse_number(const char* text, long low, long high, long& value, char* end_char = nullptr)
{
    errno = 0;
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    if (end == text || errno != 0 || value < low || value > high)
        return false;
    if (end_char != nullptr) {
        *end_char = *end;
        return true;
    }
    return *end == '\0' || (*end == '%' && end[1] == '\0');
}

bool parse_place(const char* text, prepare::Options& options)
{
    long x = 0;
    long y = 0;
    char separator = 0;
    if (!parse_number(text, 0, 255, x, &separator) || separator != ',')
        return false;
    const char* second = std::strchr(text, ',') + 1;
    if (*second < '0' || *second > '9' || !parse_number(second, 0, 255, y) || std::strchr(second, '%') != nullptr)
        return false;
    options.placement = prepare::Placement::at;
    options.at_x = static_cast<int>(x);
    options.at_y = static_cast<int>(y);
    return true;
}

enum Long : int { force_option = 256, check_option, help_option, version_option };

// Reads the command line into settings; gives -1 to go on, or the status to
// end with (after --help, --version or a bad use, already reported).
int parse(int argc, char** argv, Settings& s)
{
    static const option options[] = {
        {"threshold", required_argument, nullptr, 't'},
        {"invert", no_argument, nullptr, 'i'},
        {"dither", no_argument, nullptr, 'd'},
        {"fit", no_argument, nullptr, 'f'},
        {"center", no_argument, nullptr, 'c'},
        {"centre", no_argument, nullptr, 'c'},
        {"at", required_argument, nullptr, 'a'},
        {"force", no_argument, nullptr, force_option},
        {"quiet", no_argument, nullptr, 'q'},
        {"preview", no_argument, nullptr, 'p'},
        {"check", required_argument, nullptr, check_option},
        {"help", no_argument, nullptr, help_option},
        {"version", no_argument, nullptr, version_option},
        {nullptr, 0, nullptr, 0},
    };
    opterr = 0;
    bool centred = false;
    bool placed = false;
    int c = 0;
    while ((c = getopt_long(argc, argv, ":t:idfca:qp", options, nullptr)) != -1) {
        long value = 0;
        switch (c) {
        case 't':
            if (!parse_number(optarg, 0, 100, value))
                return bad_use(std::string("invalid threshold '") + optarg + "' (a percentage from 0 to 100)");
            s.options.threshold_percent = static_cast<int>(value);
            break;
        case 'i': s.options.invert = true; break;
        case 'd': s.options.dither = true; break;
        case 'f': s.options.fit = true; break;
        case 'c': centred = true; break;
        case 'a':
            if (!parse_place(optarg, s.options))
                return bad_use(std::string("invalid place '") + optarg + "' (X,Y with each from 0 to 255)");
            placed = true;
            break;
        case force_option: s.force = true; break;
        case 'q': s.quiet = true; break;
        case 'p': s.preview = true; break;
        case check_option: s.check = optarg; break;
        case help_option: usage(stdout); return std::fflush(stdout) == 0 ? status_written : status_bad_use;
        case version_option:
            std::printf("%s (bmptable) %s\n", program, BMPTABLE_VERSION);
            return std::fflush(stdout) == 0 ? status_written : status_bad_use;
        case ':': return bad_use(std::string("option '") + argv[optind - 1] + "' needs a value");
        default:
            if (optopt != 0 && optopt < force_option)
                return bad_use(std::string("invalid option -- '") + static_cast<char>(optopt) + "'");
            return bad_use(std::string("unrecognized option '") + argv[optind - 1] + "'");
        }
    }
    if (centred && placed)
        return bad_use("--center and --at place the picture in two ways; give one");
    if (centred)
        s.options.placement = prepare::Placement::center;
    const int operands = argc - optind;
    if (s.check != nullptr) {
        if (operands != 0)
            return bad_use("--check takes its FILE alone");
        return -1;
    }
    if (operands < 2)
        return bad_use(operands == 0 ? "missing PICTURE and BASE" : "missing BASE after PICTURE");
    if (operands > 2)
        return bad_use(std::string("extra operand '") + argv[optind + 2] + "'");
    s.picture = argv[optind];
    s.base = argv[optind + 1];
    if (*s.base == '\0')
        return bad_use("BASE is empty");
    return -1;
}

// Reads the whole picture file, or standard input for "-". Fails with false
// and error set to the system's reason.
bool read_picture(const char* name, std::vector<std::uint8_t>& bytes, struct stat& st, std::string& error)
{
    const bool standard = std::strcmp(name, "-") == 0;
    std::FILE* in = standard ? stdin : std::fopen(name, "rb");
    if (in == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    bool ok = fstat(fileno(in), &st) == 0;
    if (ok && S_ISDIR(st.st_mode)) {
        error = "a folder, not a picture";
        ok = false;
    }
    std::uint8_t chunk[65536];
    while (ok) {
        const std::size_t n = std::fread(chunk, 1, sizeof chunk, in);
        bytes.insert(bytes.end(), chunk, chunk + n);
        if (bytes.size() > max_file_size) {
            error = "a file larger than 1 GiB, too large for a picture this program takes";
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
        std::fclose(in);
    return ok;
}

std::string ratio(std::uint32_t to, std::uint32_t from)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", static_cast<double>(to) / from);
    return text;
}

void report(const Settings& s, const prepare::Decoded& d, const prepare::Report& r, const std::string& target)
{
    const char* name = std::strcmp(s.picture, "-") == 0 ? "standard input" : s.picture;
    std::fprintf(stderr, "%s: read %s: %s, %u x %u, %s", program, name, d.format.c_str(), d.full_width,
                 d.full_height, d.kind.c_str());
    if (!d.turned.empty())
        std::fprintf(stderr, ", %s to stand upright", d.turned.c_str());
    if (d.reduced_by > 1)
        std::fprintf(stderr, " (decoded at 1/%d)", d.reduced_by);
    std::fputc('\n', stderr);
    const bool unscaled = r.target_width == d.full_width && r.target_height == d.full_height;
    std::string size;
    if (unscaled)
        size = "unscaled";
    else if (r.target_width > d.full_width)
        size = "scaled up " + std::to_string(r.target_width / d.full_width) + " times to " +
               std::to_string(r.target_width) + " x " + std::to_string(r.target_height);
    else
        size = "scaled down to " + std::to_string(r.target_width) + " x " + std::to_string(r.target_height) +
               " (" + ratio(r.target_width, d.full_width) + " times its size)";
    const char* how = s.options.placement == prepare::Placement::center ? "centred, " : "";
    std::fprintf(stderr, "%s: %s, %sits top-left pixel at %d,%d of the square\n", program, size.c_str(), how, r.x,
                 r.y);
    std::fprintf(stderr, "%s: threshold %d%%%s%s: %u pixels of ink, the entries bmptable will write\n", program,
                 s.options.threshold_percent, s.options.invert ? ", inverted" : "",
                 s.options.dither ? ", dithered" : "", r.ink);
    std::fprintf(stderr, "%s: wrote %s\n", program, target.c_str());
    if (r.mostly_ink)
        std::fprintf(stderr,
                     "%s: warning: ink covers more than half the square; if the drawing is light on dark, "
                     "try --invert\n",
                     program);
    if (r.no_ink)
        std::fprintf(stderr, "%s: warning: no ink at all, so the table will be empty; try another --threshold\n",
                     program);
    if (r.thin_lines_lost)
        std::fprintf(stderr, "%s: warning: thin lines were lost in scaling down; try --dither or a higher --threshold\n",
                     program);
    if (r.clipped)
        std::fprintf(stderr, "%s: warning: part of the picture lies outside the square and was left out\n", program);
}

int prepare_file(const Settings& s)
{
    const std::string target = std::string(s.base) + ".BMP";
    struct stat target_st {};
    const bool target_exists = stat(target.c_str(), &target_st) == 0;
    if (target_exists && S_ISDIR(target_st.st_mode)) {
        std::fprintf(stderr, "%s: %s: a folder of that name is in the way\n", program, target.c_str());
        return status_not_written;
    }
    std::vector<std::uint8_t> bytes;
    struct stat picture_st {};
    std::string error;
    if (!read_picture(s.picture, bytes, picture_st, error)) {
        std::fprintf(stderr, "%s: %s: %s\n", program, s.picture, error.c_str());
        return status_bad_use;
    }
    if (target_exists && picture_st.st_dev == target_st.st_dev && picture_st.st_ino == target_st.st_ino) {
        std::fprintf(stderr, "%s: %s: the picture is %s itself; give another BASE\n", program, s.picture,
                     target.c_str());
        return status_bad_use;
    }
    if (target_exists && !s.force) {
        std::fprintf(stderr, "%s: %s: exists already; use --force to replace it\n", program, target.c_str());
        return status_not_written;
    }
    prepare::Decoded decoded;
    if (!prepare::decode_picture(bytes, true, decoded, error)) {
        std::fprintf(stderr, "%s: %s: %s\n", program, s.picture, error.c_str());
        return status_bad_use;
    }
    bytes = {};
    prepare::Bitmap bitmap{};
    prepare::Report r;
    const prepare::Picture picture{decoded.width, decoded.height, decoded.rgba.data()};
    if (prepare::prepare_bitmap(picture, s.options, bitmap, r) != prepare::Result::ok) {
        std::fprintf(stderr, "%s: %s: the picture cannot be prepared\n", program, s.picture);
        return status_bad_use;
    }
    // The report speaks of the picture's own size, before any reduction.
    r.source_width = decoded.full_width;
    r.source_height = decoded.full_height;
    switch (prepare::replace_file(target, bitmap, s.force, error)) {
    case prepare::WriteResult::written: break;
    case prepare::WriteResult::exists:
        std::fprintf(stderr, "%s: %s: exists already; use --force to replace it\n", program, target.c_str());
        return status_not_written;
    case prepare::WriteResult::failed:
        std::fprintf(stderr, "%s: %s: %s\n", program, target.c_str(), error.c_str());
        return status_not_written;
    }
    if (!s.quiet)
        report(s, decoded, r, target);
    if (s.preview) {
        write_preview(std::span<const unsigned char>(bitmap.data() + prepare::header_size, prepare::pixel_bytes),
                      stdout);
        if (std::fflush(stdout) != 0) {
            std::fprintf(stderr, "%s: the preview could not be written: %s\n", program, std::strerror(errno));
            return status_not_written;
        }
    }
    return status_written;
}

} // namespace

int main(int argc, char** argv)
{
    // A failed write to a closed pipe or past a file-size limit is an
    // error to report, not a signal that ends the run half-way.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    Settings s;
    const int parsed = parse(argc, argv, s);
    if (parsed >= 0)
        return parsed;
    if (s.check != nullptr)
        return static_cast<int>(check_bitmap(s.check, s.preview, stdout));
    return prepare_file(s);
}
