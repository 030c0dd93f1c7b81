// bmptable-prepare [OPTIONS] PICTURE BASE: turns a picture into the BASE.BMP
// that bmptable reads exactly as the picture looks.
// bmptable-prepare --check FILE: says what bmptable will make of a bitmap.
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "check/check.h"
#include "decode/decode.h"
#include "io/platform.h"
#include "prepare/prepare.h"
#include "prepare/preview.h"
#include "prepare/quote.h"
#include "prepare/write_bitmap.h"

namespace {

constexpr const char* program = "bmptable-prepare";

// The exit statuses, as the manual page lists them.
constexpr int status_written = 0;
constexpr int status_not_written = 1;
constexpr int status_bad_use = 2;

// The largest file read as a picture: the largest picture, uncompressed
// with 8-bit RGBA samples, and 1 MB for its headers.
constexpr std::size_t max_file_size = prepare::max_pixels * 4 + (std::size_t{1} << 20);

// Standard input is read in steps of this many bytes.
constexpr std::size_t input_step = std::size_t{1} << 20;

struct Settings {
    prepare::Options options;
    bool force = false;
    bool quiet = false;
    bool preview = false;
    bool centred = false;
    bool placed = false;
    const char* check = nullptr;
    const char* picture = nullptr;
    const char* base = nullptr;
};

// Writes a message on standard error; a failure there has nowhere to be told.
void tell(const std::string& text) { (void)std::fputs(text.c_str(), stderr); }

// One line from the program: "bmptable-prepare: " and text.
void say(const std::string& text) { tell(std::string(program) + ": " + text + "\n"); }

// Writes text on standard output; gives the status it ends with.
int answer(const char* text)
{
    return std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0 ? status_written : status_not_written;
}

// What --help shows.
const char* const usage_text = //
    "Usage: bmptable-prepare [OPTION]... PICTURE BASE\n"
    "  or:  bmptable-prepare --check FILE [--preview]\n"
    "Turn PICTURE (PNG, JPEG, GIF, BMP, ICO, CUR, PBM, PGM, PPM, PAM, WebP, TIFF,\n"
    "SVG or XPM; - for standard input) into BASE.BMP, the 256 x 256\n"
    "black-and-white bitmap that 'bmptable BASE' reads, with the dark pixels of\n"
    "the picture as the ink the table lists.\n"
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
    "See bmptable-prepare(1).\n";

// Reports a bad use; gives its status.
int bad_use(const std::string& message)
{
    say(message);
    tell(std::string("Try '") + program + " --help' for more information.\n");
    return status_bad_use;
}

// Reads a decimal number from low to high into value, a trailing % allowed,
// or, with end_char, what follows into it; fails with false.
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

// Reads X,Y into options; fails with false, options unchanged.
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

// Takes the option c, with its argument, into settings; gives -1 to go on,
// or the status to end with (after --help, --version or a bad use, already
// reported).
int take_option(int c, char** argv, Settings& s)
{
    long value = 0;
    switch (c) {
    case 't':
        if (!parse_number(optarg, 0, 100, value))
            return bad_use(std::string("invalid threshold '") + optarg + "' (a percentage from 0 to 100)");
        s.options.threshold_percent = static_cast<int>(value);
        return -1;
    case 'i': s.options.invert = true; return -1;
    case 'd': s.options.dither = true; return -1;
    case 'f': s.options.fit = true; return -1;
    case 'c': s.centred = true; return -1;
    case 'a':
        if (!parse_place(optarg, s.options))
            return bad_use(std::string("invalid place '") + optarg + "' (X,Y with each from 0 to 255)");
        s.placed = true;
        return -1;
    case force_option: s.force = true; return -1;
    case 'q': s.quiet = true; return -1;
    case 'p': s.preview = true; return -1;
    case check_option: s.check = optarg; return -1;
    case help_option: return answer(usage_text);
    case version_option: return answer("bmptable-prepare (bmptable) " BMPTABLE_VERSION "\n");
    case ':': return bad_use(std::string("option '") + argv[optind - 1] + "' needs a value");
    default:
        if (optopt != 0 && optopt < force_option)
            return bad_use(std::string("invalid option -- '") + static_cast<char>(optopt) + "'");
        return bad_use(std::string("unrecognized option '") + argv[optind - 1] + "'");
    }
}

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
    int c = 0;
    while ((c = getopt_long(argc, argv, ":t:idfca:qp", options, nullptr)) != -1) {
        const int status = take_option(c, argv, s);
        if (status >= 0)
            return status;
    }
    if (s.centred && s.placed)
        return bad_use("--center and --at place the picture in two ways; give one");
    if (s.centred)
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
    // "dir/" would make the hidden file dir/.BMP.
    if (s.base[std::strlen(s.base) - 1] == '/')
        return bad_use(std::string("BASE '") + s.base + "' ends with '/': give the name of the bitmap after it");
    return -1;
}

// The message for a file beyond max_file_size.
std::string too_large()
{
    return "a file larger than " + std::to_string(max_file_size >> 20) +
           " MB, too large for a picture this program takes";
}

// Reads what is left of in into bytes: the expected size in one read (a
// file's), then the rest in steps of input_step, up to max_file_size. Fails
// with false and error set.
bool read_steps(std::FILE* in, std::size_t expected, std::vector<std::uint8_t>& bytes, std::string& error)
{
    bytes.resize(expected);
    std::size_t total = std::fread(bytes.data(), 1, expected, in);
    bytes.resize(total);
    // The steps are joined at the end, each freed once copied, so that the
    // memory never holds much more than the file.
    std::vector<std::vector<std::uint8_t>> steps;
    bool more = total == expected;
    while (more) {
        std::vector<std::uint8_t>& step = steps.emplace_back(input_step);
        const std::size_t n = std::fread(step.data(), 1, step.size(), in);
        step.resize(n);
        total += n;
        if (total > max_file_size) {
            error = too_large();
            return false;
        }
        more = n == input_step;
    }
    if (std::ferror(in) != 0) {
        error = std::strerror(errno);
        return false;
    }
    bytes.reserve(total);
    for (std::vector<std::uint8_t>& step : steps) {
        bytes.insert(bytes.end(), step.begin(), step.end());
        step = {};
    }
    return true;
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
    if (!ok)
        error = std::strerror(errno);
    if (ok && S_ISDIR(st.st_mode)) {
        error = "a folder, not a picture";
        ok = false;
    }
    if (ok && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > max_file_size) {
        error = too_large();
        ok = false;
    }
    if (ok)
        ok = read_steps(in, S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) : 0, bytes, error);
    if (!standard)
        (void)std::fclose(in); // read only: nothing is lost if closing fails
    return ok;
}

// to / from in a few digits. Cannot fail.
std::string ratio(std::uint32_t to, std::uint32_t from)
{
    // Three significant digits, enough to tell one scale from another.
    const double value = static_cast<double>(to) / from;
    const int digits = value >= 1 ? 2 : value >= 0.1 ? 3 : value >= 0.01 ? 4 : 5;
    std::string text = std::to_string(value).substr(0, static_cast<std::size_t>(digits) + 1);
    while (text.size() > 1 && text.back() == '0')
        text.pop_back();
    if (text.back() == '.')
        text.pop_back();
    return text;
}

// Tells on standard error what was read, made and written, and the
// warnings. Fails only as standard error does, silently.
void report(const Settings& s, const prepare::Decoded& d, const prepare::Report& r, const std::string& target)
{
    const std::string name = std::strcmp(s.picture, "-") == 0 ? "standard input" : s.picture;
    std::string read = "read " + name + ": " + d.format + ", " + std::to_string(d.full_width) + " x " +
                       std::to_string(d.full_height) + ", " + d.kind;
    if (!d.turned.empty())
        read += ", " + d.turned + " to stand upright";
    if (d.reduced_by > 1)
        read += " (decoded at 1/" + std::to_string(d.reduced_by) + ")";
    say(read);
    const std::string target_size = std::to_string(r.target_width) + " x " + std::to_string(r.target_height);
    // The scale is that of the longer side, which a narrow picture may have
    // alone.
    const std::uint32_t full_side = std::max(d.full_width, d.full_height);
    const std::uint32_t target_side = std::max(r.target_width, r.target_height);
    std::string size = "unscaled";
    if (target_side > full_side)
        size = "scaled up " + std::to_string(target_side / full_side) + " times to " + target_size;
    else if (target_side < full_side)
        size = "scaled down to " + target_size + " (" + ratio(target_side, full_side) + " times its size)";
    const char* how = s.options.placement == prepare::Placement::center ? "centred, " : "";
    say(size + ", " + how + "its top-left pixel at " + std::to_string(r.x) + "," + std::to_string(r.y) +
        " of the square");
    say("threshold " + std::to_string(s.options.threshold_percent) + "%" + (s.options.invert ? ", inverted" : "") +
        (s.options.dither ? ", dithered" : "") + ": " + std::to_string(r.ink) +
        " pixels of ink, the entries bmptable will write");
    say("wrote " + target);
    if (!d.warning.empty())
        say("warning: " + d.warning);
    if (r.mostly_ink)
        say("warning: ink covers more than half the square; if the drawing is light on dark, try --invert");
    if (r.no_ink)
        say("warning: no ink at all, so the table will be empty; try another --threshold");
    if (r.thin_lines_lost)
        say("warning: thin lines were lost in scaling down; try --dither or a higher --threshold");
    if (r.clipped)
        say("warning: part of the picture lies outside the square and was left out");
}

// Makes BASE.BMP from the picture; gives the exit status, every failure
// reported.
int prepare_file(const Settings& s)
{
    const std::string target = std::string(s.base) + ".BMP";
    struct stat target_st {};
    const bool target_exists = stat(target.c_str(), &target_st) == 0;
    if (target_exists && S_ISDIR(target_st.st_mode)) {
        say(about_file(target, "a folder of that name is in the way"));
        return status_not_written;
    }
    // A FIFO or a socket: no bitmap could take its place, and opening a FIFO
    // would wait for a reader.
    if (target_exists && !S_ISREG(target_st.st_mode) && !S_ISCHR(target_st.st_mode) && !S_ISBLK(target_st.st_mode)) {
        say(target + ": neither a file nor a device, so it cannot be replaced");
        return status_not_written;
    }
    std::vector<std::uint8_t> bytes;
    struct stat picture_st {};
    std::string error;
    if (!s.quiet && std::strcmp(s.picture, "-") == 0 && isatty(STDIN_FILENO) != 0)
        say("reading the picture from standard input (the terminal); end it with Ctrl-D");
    if (!read_picture(s.picture, bytes, picture_st, error)) {
        say(about_file(s.picture, error));
        return status_bad_use;
    }
    if (target_exists && picture_st.st_dev == target_st.st_dev && picture_st.st_ino == target_st.st_ino) {
        say(about_file(s.picture, "the picture is " + shell_quoted(target) + " itself; give another BASE"));
        return status_bad_use;
    }
    if (target_exists && !s.force) {
        say(about_file(target, "exists already; use --force to replace it"));
        return status_not_written;
    }
    prepare::Decoded decoded;
    prepare::DecodeFailure failure;
    bool decoded_ok = false;
    try {
        decoded_ok = prepare::decode_picture(bytes, {}, decoded, failure);
    } catch (const std::bad_alloc&) {
        failure.error = prepare::DecodeError::out_of_memory;
        failure.format = decoded.format;
        failure.width = decoded.full_width;
        failure.height = decoded.full_height;
    }
    if (!decoded_ok) {
        say(about_file(s.picture, prepare::failure_text(failure)));
        return status_bad_use;
    }
    bytes = {};
    prepare::Bitmap bitmap{};
    prepare::Report r;
    const prepare::Picture picture{decoded.width, decoded.height, decoded.rgba.data()};
    if (prepare::prepare_bitmap(picture, s.options, bitmap, r) != prepare::Result::ok) {
        say(about_file(s.picture, "the picture cannot be prepared"));
        return status_bad_use;
    }
    switch (prepare::replace_file(target, bitmap, s.force, error)) {
    case prepare::WriteResult::written: break;
    case prepare::WriteResult::exists:
        say(about_file(target, "exists already; use --force to replace it"));
        return status_not_written;
    case prepare::WriteResult::failed: say(about_file(target, error)); return status_not_written;
    }
    if (!s.quiet)
        report(s, decoded, r, target);
    if (s.preview) {
        write_preview(std::span<const unsigned char>(bitmap.data() + pixel_data_offset, pixel_data_size), stdout);
        if (std::fflush(stdout) != 0) {
            say(std::string("the preview could not be written: ") + std::strerror(errno));
            return status_not_written;
        }
    }
    return status_written;
}

} // namespace

int main(int argc, char** argv)
{
    // As bmptable: a failed write to a closed pipe or past a file-size limit
    // is an error to report, not a signal that ends the run half-way, and an
    // interruption removes the bitmap not yet whole.
    platform::prepare_process();
    Settings s;
    const int parsed = parse(argc, argv, s);
    if (parsed >= 0)
        return parsed;
    try {
        if (s.check != nullptr)
            return static_cast<int>(check_bitmap(s.check, s.preview, stdout));
        return prepare_file(s);
    } catch (const std::bad_alloc&) {
        say("memory ran out");
        return status_bad_use;
    }
}
