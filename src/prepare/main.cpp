// bmptable-prepare [OPTIONS] PICTURE BASE: turns a picture into the BASE.BMP
// that bmptable reads exactly as the picture looks.
// bmptable-prepare --check FILE: says what bmptable will make of a bitmap.
#include <getopt.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "check/check.h"
#include "decode/decode.h"
#include "io/platform.h"
#include "prepare/advice.h"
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
    // The frame prepared, from 1 (0: the first, not asked for), or every
    // frame into a bitmap of its own.
    long frame = 0;
    bool frames = false;
    // The first option given that only a preparation takes, for --check to
    // refuse.
    const char* preparation_option = nullptr;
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

// What --help shows after the formats.
const char* const usage_options = //
    "\n"
    "  -t, --threshold=PERCENT  ink where the luminance is below PERCENT of white\n"
    "                           (0 to 100, default 50)\n"
    "  -i, --invert             light pixels are the ink (a light drawing on dark)\n"
    "      --background=COLOUR  lay transparent pixels on white (the paper, the\n"
    "                           default) or black (ink)\n"
    "  -d, --dither[=METHOD]    dither, for photographs: floyd-steinberg (the\n"
    "                           default), atkinson or bayer (an 8 x 8 matrix)\n"
    "      --rotate=DEGREES     turn the picture 90, 180 or 270 degrees clockwise\n"
    "      --flip=h|v|hv        mirror it left to right, top to bottom, or both\n"
    "  -f, --fit                also scale a small picture up, by a whole factor\n"
    "      --stretch            fill the square, the proportions not kept\n"
    "      --stretch-width      fill the square's width; the height is kept\n"
    "      --stretch-height     fill the square's height; the width is kept\n"
    "  -c, --center             centre the picture in the square\n"
    "  -a, --at=X,Y             put the picture's top-left pixel at X,Y\n"
    "      --trim               crop the picture to its ink before scaling it\n"
    "      --opaque             ink is every pixel at least half opaque (the shape\n"
    "                           of a logo or an icon on a transparent ground)\n"
    "      --frame=N            prepare frame N of an animation or page N of a TIFF\n"
    "                           (the first is 1)\n"
    "      --frames             prepare every frame, into BASE01.BMP, BASE02.BMP...\n"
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

// Text laid in lines of at most 76 columns, each word whole. Cannot fail but
// by running out of memory.
std::string wrapped(std::string_view text)
{
    constexpr std::size_t width = 76;
    std::string lines;
    std::size_t used = 0;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find(' '), text.size());
        const std::string_view word = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (used != 0 && used + 1 + word.size() > width) {
            lines += '\n';
            used = 0;
        } else if (used != 0) {
            lines += ' ';
            ++used;
        }
        lines += word;
        used += word.size();
    }
    return lines + '\n';
}

// What --help shows: the formats are those of this build.
std::string usage_text()
{
    return "Usage: bmptable-prepare [OPTION]... PICTURE BASE\n"
           "  or:  bmptable-prepare --check FILE [--preview]\n" +
           wrapped("Turn PICTURE (" + prepare::formats_read(" or ") +
                   "; - for standard input) into BASE.BMP, the 256 x 256 black-and-white bitmap that "
                   "'bmptable BASE' reads, with the dark pixels of the picture as the ink the table lists.") +
           usage_options;
}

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

enum Long : int {
    force_option = 256,
    check_option,
    help_option,
    version_option,
    trim_option,
    opaque_option,
    frame_option,
    frames_option,
    background_option,
    rotate_option,
    flip_option,
    stretch_option,
    stretch_width_option,
    stretch_height_option,
};

// The long name of the option c when only a preparation takes it, or null.
const char* preparation_option_name(int c)
{
    switch (c) {
    case 't': return "--threshold";
    case 'i': return "--invert";
    case 'd': return "--dither";
    case 'f': return "--fit";
    case 'c': return "--center";
    case 'a': return "--at";
    case 'q': return "--quiet";
    case force_option: return "--force";
    case trim_option: return "--trim";
    case opaque_option: return "--opaque";
    case frame_option: return "--frame";
    case frames_option: return "--frames";
    case background_option: return "--background";
    case rotate_option: return "--rotate";
    case flip_option: return "--flip";
    case stretch_option: return "--stretch";
    case stretch_width_option: return "--stretch-width";
    case stretch_height_option: return "--stretch-height";
    default: return nullptr;
    }
}

// A word an option takes, and what it stands for.
template <typename Value>
struct Word {
    const char* word;
    Value value;
};

// Finds text among words into value; fails with false, value unchanged.
template <typename Value, std::size_t N>
bool parse_word(const char* text, const Word<Value> (&words)[N], Value& value)
{
    for (const Word<Value>& w : words) {
        if (std::strcmp(text, w.word) == 0) {
            value = w.value;
            return true;
        }
    }
    return false;
}

constexpr Word<prepare::Dither> dither_words[] = {
    {"floyd-steinberg", prepare::Dither::floyd_steinberg},
    {"atkinson", prepare::Dither::atkinson},
    {"bayer", prepare::Dither::bayer},
};
constexpr Word<prepare::Background> background_words[] = {
    {"white", prepare::Background::white},
    {"black", prepare::Background::black},
};
constexpr Word<int> rotate_words[] = {{"90", 90}, {"180", 180}, {"270", 270}};
// The flips as bits: 1 left to right, 2 top to bottom.
constexpr Word<int> flip_words[] = {{"h", 1}, {"v", 2}, {"hv", 3}};

// Takes the transforms' options (dithering, background, turns, flips and
// stretches) into settings; gives -1 to go on, or the status of a bad use,
// reported.
int take_transform(int c, Settings& s)
{
    prepare::Options& o = s.options;
    int value = 0;
    switch (c) {
    case 'd':
        o.dither = prepare::Dither::floyd_steinberg;
        if (optarg != nullptr && !parse_word(optarg, dither_words, o.dither))
            return bad_use(std::string("invalid dithering '") + optarg + "' (floyd-steinberg, atkinson or bayer)");
        return -1;
    case background_option:
        if (!parse_word(optarg, background_words, o.background))
            return bad_use(std::string("invalid background '") + optarg + "' (white or black)");
        return -1;
    case rotate_option:
        if (!parse_word(optarg, rotate_words, o.rotate_degrees))
            return bad_use(std::string("invalid rotation '") + optarg + "' (90, 180 or 270 degrees clockwise)");
        return -1;
    case flip_option:
        if (!parse_word(optarg, flip_words, value))
            return bad_use(std::string("invalid flip '") + optarg + "' (h, v or hv)");
        o.flip_horizontal = (value & 1) != 0;
        o.flip_vertical = (value & 2) != 0;
        return -1;
    case stretch_option: o.stretch_width = o.stretch_height = true; return -1;
    case stretch_width_option: o.stretch_width = true; return -1;
    case stretch_height_option: o.stretch_height = true; return -1;
    default: return -2;
    }
}

// Takes the option c, with its argument, into settings; gives -1 to go on,
// or the status to end with (after --help, --version or a bad use, already
// reported).
int take_option(int c, char** argv, Settings& s)
{
    if (s.preparation_option == nullptr)
        s.preparation_option = preparation_option_name(c);
    if (const int status = take_transform(c, s); status != -2)
        return status;
    long value = 0;
    switch (c) {
    case 't':
        if (!parse_number(optarg, 0, 100, value))
            return bad_use(std::string("invalid threshold '") + optarg + "' (a percentage from 0 to 100)");
        s.options.threshold_percent = static_cast<int>(value);
        return -1;
    case 'i': s.options.invert = true; return -1;
    case 'f': s.options.fit = true; return -1;
    case 'c': s.centred = true; return -1;
    case 'a':
        if (!parse_place(optarg, s.options))
            return bad_use(std::string("invalid place '") + optarg + "' (X,Y with each from 0 to 255)");
        s.placed = true;
        return -1;
    case trim_option: s.options.trim = true; return -1;
    case opaque_option: s.options.opaque = true; return -1;
    case frame_option:
        if (!parse_number(optarg, 1, 1L << 30, s.frame) || std::strchr(optarg, '%') != nullptr)
            return bad_use(std::string("invalid frame '") + optarg + "' (a number from 1, the first frame)");
        return -1;
    case frames_option: s.frames = true; return -1;
    case force_option: s.force = true; return -1;
    case 'q': s.quiet = true; return -1;
    case 'p': s.preview = true; return -1;
    case check_option: s.check = optarg; return -1;
    case help_option: return answer(usage_text().c_str());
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
        {"background", required_argument, nullptr, background_option},
        {"dither", optional_argument, nullptr, 'd'},
        {"rotate", required_argument, nullptr, rotate_option},
        {"flip", required_argument, nullptr, flip_option},
        {"fit", no_argument, nullptr, 'f'},
        {"stretch", no_argument, nullptr, stretch_option},
        {"stretch-width", no_argument, nullptr, stretch_width_option},
        {"stretch-height", no_argument, nullptr, stretch_height_option},
        {"center", no_argument, nullptr, 'c'},
        {"centre", no_argument, nullptr, 'c'},
        {"at", required_argument, nullptr, 'a'},
        {"trim", no_argument, nullptr, trim_option},
        {"opaque", no_argument, nullptr, opaque_option},
        {"frame", required_argument, nullptr, frame_option},
        {"frames", no_argument, nullptr, frames_option},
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
    if (s.frame != 0 && s.frames)
        return bad_use("--frame and --frames choose the frames in two ways; give one");
    if (s.options.fit && (s.options.stretch_width || s.options.stretch_height))
        return bad_use("--fit and --stretch scale the picture in two ways; give one");
    if (s.centred)
        s.options.placement = prepare::Placement::center;
    const int operands = argc - optind;
    if (s.check != nullptr) {
        if (operands != 0)
            return bad_use("--check takes its FILE alone");
        if (s.preparation_option != nullptr)
            return bad_use(std::string("--check explains the bitmap as it is; ") + s.preparation_option +
                           " is for preparing a picture");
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
    const std::size_t length = std::strlen(s.base);
    if (length >= 4 && strcasecmp(s.base + length - 4, ".bmp") == 0)
        return bad_use("give the base name without .BMP: " + std::string(s.base, length - 4));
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

// Closes a picture file. Cannot fail: the file was only read.
struct FileCloser {
    void operator()(std::FILE* file) const { (void)std::fclose(file); }
};

// The picture as its decoder reads it: a PNG or JPEG in a regular file from
// the open file, read again from its start at each pass, so that memory never
// holds the file; any other picture, and standard input, from its bytes, read
// whole.
struct Input {
    std::unique_ptr<std::FILE, FileCloser> file;
    prepare::FileType type = prepare::FileType::unknown;
    std::vector<std::uint8_t> bytes;
};

// Tells the type of the file in from its first bytes, then goes back to its
// start. Fails with false and error set to the system's reason.
bool read_type(std::FILE* in, prepare::FileType& type, std::string& error)
{
    std::uint8_t head[prepare::file_type_bytes];
    const std::size_t n = std::fread(head, 1, sizeof head, in);
    type = prepare::file_type({head, n});
    if (std::ferror(in) == 0 && std::fseek(in, 0, SEEK_SET) == 0)
        return true;
    error = std::strerror(errno);
    return false;
}

// Opens the picture file, or standard input for "-", into input: a PNG or
// JPEG in a regular file is left open for its decoder, anything else is read
// whole. Fails with false and error set to the system's reason.
bool read_picture(const char* name, Input& input, struct stat& st, std::string& error)
{
    const bool standard = std::strcmp(name, "-") == 0;
    std::unique_ptr<std::FILE, FileCloser> opened(standard ? nullptr : std::fopen(name, "rb"));
    std::FILE* in = standard ? stdin : opened.get();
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
    if (ok && !standard && S_ISREG(st.st_mode)) {
        ok = read_type(in, input.type, error);
        if (ok && prepare::decodes_from_file(input.type)) {
            input.file = std::move(opened);
            return true;
        }
    }
    return ok && read_steps(in, S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) : 0, input.bytes, error);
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

// How the picture was turned and mirrored by the options, as "rotated 90
// degrees clockwise, flipped left to right"; "" when it was not. Cannot
// fail but by running out of memory.
std::string transformed(const prepare::Options& o)
{
    std::string text;
    if (o.rotate_degrees != 0)
        text = "rotated " + std::to_string(o.rotate_degrees) + " degrees clockwise";
    const char* flip = o.flip_horizontal && o.flip_vertical ? "flipped left to right and top to bottom"
                       : o.flip_horizontal                  ? "flipped left to right"
                       : o.flip_vertical                    ? "flipped top to bottom"
                                                            : nullptr;
    if (flip != nullptr)
        text += (text.empty() ? "" : ", ") + std::string(flip);
    return text;
}

// What the threshold line adds for the background and the dithering, as
// ", transparent pixels on black, dithered by Atkinson". Cannot fail but by
// running out of memory.
std::string ink_words(const prepare::Options& o)
{
    // --opaque takes no colour, so the background changes nothing.
    std::string text = o.background == prepare::Background::black && !o.opaque ? ", transparent pixels on black" : "";
    switch (o.dither) {
    case prepare::Dither::none: break;
    case prepare::Dither::floyd_steinberg: text += ", dithered by Floyd-Steinberg"; break;
    case prepare::Dither::atkinson: text += ", dithered by Atkinson"; break;
    case prepare::Dither::bayer: text += ", dithered by the 8 x 8 Bayer matrix"; break;
    }
    return text;
}

// Whether the table's name, BASE_table, is a C identifier. Cannot fail.
bool identifier_base(const std::string& base)
{
    constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_";
    return !base.empty() && letters.find(base[0]) != std::string_view::npos &&
           base.find_first_not_of(std::string(letters) + "0123456789") == std::string::npos;
}

// One frame's bitmap: its base name and what its preparation made.
struct Made {
    std::string base;
    prepare::Bitmap bitmap{};
    prepare::Report report;
    std::vector<prepare::Advice> advice;
};

// The words that choose the frame in a command that prepares it again.
std::vector<std::string> frame_words(const Settings& s)
{
    if (s.frame == 0)
        return {};
    return {"--frame", std::to_string(s.frame)};
}

// The line that says what was read: the file, its format, size and kind,
// and the frame. Cannot fail but by running out of memory.
std::string read_line(const Settings& s, const prepare::Decoded& d, std::uint32_t frame)
{
    const std::string name = std::strcmp(s.picture, "-") == 0 ? "standard input" : s.picture;
    std::string read = "read " + name + ": " + d.format + ", " + std::to_string(d.full_width) + " x " +
                       std::to_string(d.full_height) + ", " + d.kind;
    if (!d.turned.empty())
        read += ", " + d.turned + " to stand upright";
    if (d.reduced_by > 1)
        read += " (decoded at 1/" + std::to_string(d.reduced_by) + ")";
    if (d.frames > 1)
        read += ", frame " + std::to_string(frame + 1) + " of " + std::to_string(d.frames);
    return read;
}

// How the picture, kept (trimmed) and then turned to turned, was scaled to
// the report's size: "unscaled", "scaled down to 256 x 171 (0.85 times its
// size)" and the like. Cannot fail but by running out of memory.
std::string scale_text(const Settings& s, prepare::Dimensions kept, prepare::Dimensions turned,
                       const prepare::Report& r)
{
    const std::string target_size = std::to_string(r.target_width) + " x " + std::to_string(r.target_height);
    // The scale is that of the longer side, which a narrow picture may have
    // alone.
    const std::uint32_t full_side = std::max(kept.width, kept.height);
    const std::uint32_t target_side = std::max(r.target_width, r.target_height);
    if (s.options.stretch_width || s.options.stretch_height)
        return "stretched " + std::to_string(turned.width) + " x " + std::to_string(turned.height) + " to " +
               target_size;
    if (target_side > full_side)
        return "scaled up " + std::to_string(target_side / full_side) + " times to " + target_size;
    if (target_side < full_side)
        return "scaled down to " + target_size + " (" + ratio(target_side, full_side) + " times its size)";
    return "unscaled";
}

// Tells how the picture was trimmed, turned, scaled and placed. Fails only
// as standard error does, silently.
void report_shape(const Settings& s, const prepare::Decoded& d, const prepare::Report& r)
{
    const bool trimmed = r.trimmed_width != r.source_width || r.trimmed_height != r.source_height;
    if (trimmed)
        say("trimmed " + std::to_string(r.source_width) + " x " + std::to_string(r.source_height) + " to " +
            std::to_string(r.trimmed_width) + " x " + std::to_string(r.trimmed_height));
    // The picture as it is scaled: trimmed first, then turned.
    const prepare::Dimensions kept = trimmed ? prepare::Dimensions{r.trimmed_width, r.trimmed_height}
                                             : prepare::Dimensions{d.full_width, d.full_height};
    const bool across = s.options.rotate_degrees == 90 || s.options.rotate_degrees == 270;
    const prepare::Dimensions turned = across ? prepare::Dimensions{kept.height, kept.width} : kept;
    const std::string turns = transformed(s.options);
    if (!turns.empty())
        say(turns + ": " + std::to_string(turned.width) + " x " + std::to_string(turned.height));
    const char* how = s.options.placement == prepare::Placement::center ? "centred, " : "";
    say(scale_text(s, kept, turned, r) + ", " + how + "its top-left pixel at " + std::to_string(r.x) + "," +
        std::to_string(r.y) + " of the square");
}

// The warning of a piece of advice, with the command that takes it when
// its options differ from the user's. Cannot fail but by running out of
// memory.
std::string advice_warning(const Settings& s, const Made& m, const prepare::Advice& a)
{
    std::vector<std::string> words = frame_words(s);
    words.emplace_back("--force");
    if (s.frames)
        words.emplace_back("--frames");
    return "warning: " +
           prepare::advice_message(a, s.options, std::move(words), s.picture, s.frames ? std::string(s.base) : m.base);
}

// Tells the warnings on what was read and made. Fails only as standard
// error does, silently.
void report_warnings(const Settings& s, const prepare::Decoded& d, const Made& m)
{
    if (!d.warning.empty())
        say("warning: " + d.warning);
    for (const prepare::Advice& a : m.advice)
        say(advice_warning(s, m, a));
    if (m.report.no_ink)
        say("warning: no ink at all, so " + m.base + ".C will hold an empty table, which does not compile");
    if (!identifier_base(m.base))
        say("warning: the table's name, " + m.base + "_table, is no C identifier, so " + m.base +
            ".C will not compile; give a BASE of letters, digits and _, not starting with a digit (for a bitmap "
            "in another folder, run bmptable there)");
    if (m.report.clipped)
        say("warning: part of the picture lies outside the square and was left out");
}

// Tells on standard error what was read, made and written, and the
// warnings, each with the command that mends it. Fails only as standard
// error does, silently.
void report(const Settings& s, const prepare::Decoded& d, std::uint32_t frame, const Made& m)
{
    const prepare::Report& r = m.report;
    say(read_line(s, d, frame));
    report_shape(s, d, r);
    // --opaque takes no colour, so inverting changes nothing.
    say((s.options.opaque ? std::string("opaque pixels")
                          : "threshold " + std::to_string(s.options.threshold_percent) + "%" +
                                (s.options.invert ? ", inverted" : "")) +
        ink_words(s.options) + ": " + std::to_string(r.ink) + " pixels of ink, the entries bmptable will write");
    say("wrote " + m.base + ".BMP");
    report_warnings(s, d, m);
}

// A frame of a picture: its index, from 0, and the number of frames.
struct Frame {
    std::uint32_t index;
    std::uint32_t count;
};

// The base name of the frame, with --frames: BASE01, BASE02 and so on, as
// many digits as the count needs and at least two. Cannot fail.
std::string frame_base(const Settings& s, Frame frame)
{
    if (!s.frames)
        return s.base;
    const std::size_t digits = std::max<std::size_t>(2, std::to_string(frame.count).size());
    std::string number = std::to_string(frame.index + 1);
    return s.base + std::string(digits - number.size(), '0') + number;
}

// Decodes frame (from 0) of the picture into decoded, or its rows into rows
// when it takes them, an open file from its start, saying why it fails.
// Gives false when it does.
bool decode_frame(const Settings& s, const Input& input, std::uint32_t frame, prepare::Decoded& decoded,
                  prepare::RowPreparation& rows)
{
    if (input.file != nullptr && std::fseek(input.file.get(), 0, SEEK_SET) != 0) {
        say(about_file(s.picture, std::strerror(errno)));
        return false;
    }
    prepare::DecodeFailure failure;
    bool decoded_ok = false;
    prepare::DecodeLimits limits;
    limits.frame = frame;
    // A stretch may enlarge a side that a reduced JPEG would lose, and a
    // trimmed picture is scaled down less than the whole.
    limits.shrink = !s.options.stretch_width && !s.options.stretch_height && !s.options.trim;
    try {
        decoded_ok = input.file != nullptr
                         ? prepare::decode_file(input.file.get(), input.type, limits, decoded, failure, &rows)
                         : prepare::decode_picture(input.bytes, limits, decoded, failure, &rows);
    } catch (const std::bad_alloc&) {
        failure.error = prepare::DecodeError::out_of_memory;
        failure.format = decoded.format;
        failure.width = decoded.full_width;
        failure.height = decoded.full_height;
    }
    if (!decoded_ok)
        say(about_file(s.picture, prepare::failure_text(failure)));
    return decoded_ok;
}

// The preparation of a frame's rows, as they arrive: with the copy for the
// advice when there is advice to give. Without advice a picture of any size
// is streamed, which makes the same bitmap and report with less memory and
// work, but with --trim, whose first pass would decode a small picture
// twice. Cannot fail.
prepare::RowPreparation row_preparation(const Settings& s)
{
    const bool advised = !s.quiet && s.options.dither == prepare::Dither::none && !s.options.opaque;
    const std::uint64_t stream_above = advised || s.options.trim ? prepare::whole_pixels : 0;
    return prepare::RowPreparation(s.options, advised, stream_above);
}

// Says why the preparation did not give a bitmap, when it did not; gives
// whether it did.
bool prepared(const Settings& s, prepare::Result result)
{
    switch (result) {
    case prepare::Result::ok: return true;
    case prepare::Result::not_transparent:
        say(about_file(s.picture, "--opaque takes the shape of a picture on a transparent ground, and this one has "
                                  "no transparent pixel; leave --opaque out"));
        return false;
    default: say(about_file(s.picture, "the picture cannot be prepared")); return false;
    }
}

// Prepares the frame into made, with the advice when it is told: from its
// rows when they were streamed (decoding the frame again while they ask),
// otherwise from the decoded picture. Fails, saying why, with false.
bool prepare_frame(const Settings& s, const Input& input, std::uint32_t frame, prepare::Decoded& decoded,
                   prepare::RowPreparation& rows, Made& made)
{
    prepare::Picture picture{decoded.width, decoded.height, decoded.rgba.data()};
    if (rows.streamed()) {
        while (rows.another_pass())
            if (!decode_frame(s, input, frame, decoded, rows))
                return false;
        if (!prepared(s, rows.finish(made.bitmap, made.report)))
            return false;
        picture = rows.reduced_copy();
    } else if (!prepared(s, prepare::prepare_bitmap(picture, s.options, made.bitmap, made.report))) {
        return false;
    }
    // The advice is a help, not the job: without the memory for its trials
    // the bitmap is written all the same.
    try {
        if (!s.quiet && picture.rgba != nullptr)
            made.advice = prepare::advise(picture, s.options, made.bitmap, made.report);
    } catch (const std::bad_alloc&) {
        made.advice.clear();
    }
    return true;
}

// Checks that target is a bitmap this run may write, read from the picture
// picture_st; gives -1 when it is, or the status to end with, reported.
int check_target(const Settings& s, const std::string& target, const struct stat& picture_st)
{
    struct stat target_st {};
    if (stat(target.c_str(), &target_st) != 0)
        return -1;
    if (S_ISDIR(target_st.st_mode)) {
        say(about_file(target, "a folder of that name is in the way"));
        return status_not_written;
    }
    // A FIFO or a socket: no bitmap could take its place, and opening a FIFO
    // would wait for a reader.
    if (!S_ISREG(target_st.st_mode) && !S_ISCHR(target_st.st_mode) && !S_ISBLK(target_st.st_mode)) {
        say(about_file(target, "neither a file nor a device, so it cannot be replaced"));
        return status_not_written;
    }
    if (picture_st.st_dev == target_st.st_dev && picture_st.st_ino == target_st.st_ino) {
        say(about_file(s.picture, "the picture is " + shell_quoted(target) + " itself; give another BASE"));
        return status_bad_use;
    }
    if (!s.force) {
        say(about_file(target, "exists already; use --force to replace it"));
        return status_not_written;
    }
    return -1;
}

// Refuses a folder in the place of BASE.BMP before the picture is read;
// gives -1 when there is none, or the status to end with, reported.
int refuse_folder(const Settings& s)
{
    const std::string target = std::string(s.base) + ".BMP";
    struct stat target_st {};
    if (s.frames || stat(target.c_str(), &target_st) != 0 || !S_ISDIR(target_st.st_mode))
        return -1;
    say(about_file(target, "a folder of that name is in the way"));
    return status_not_written;
}

// Opens or reads the picture into input, and what the file is into
// picture_st; fails, saying why, with false.
bool read_input(const Settings& s, Input& input, struct stat& picture_st)
{
    std::string error;
    if (!s.quiet && std::strcmp(s.picture, "-") == 0 && isatty(STDIN_FILENO) != 0)
        say("reading the picture from standard input (the terminal); end it with Ctrl-D");
    if (read_picture(s.picture, input, picture_st, error))
        return true;
    say(about_file(s.picture, error));
    return false;
}

// Checks every frame's bitmap of count, with --frames, before any is
// written; gives -1 when this run may write them all, or the status to end
// with, reported.
int check_frame_targets(const Settings& s, const struct stat& picture_st, std::uint32_t count)
{
    for (std::uint32_t frame = 0; s.frames && frame < count; ++frame)
        if (const int status = check_target(s, frame_base(s, {frame, count}) + ".BMP", picture_st); status >= 0)
            return status;
    return -1;
}

// Draws the bitmap on standard output; gives -1, or the status to end with
// when the preview cannot be written, reported.
int preview(const prepare::Bitmap& bitmap)
{
    write_preview(std::span<const unsigned char>(bitmap.data() + pixel_data_offset, pixel_data_size), stdout);
    if (std::fflush(stdout) == 0)
        return -1;
    say(std::string("the preview could not be written: ") + std::strerror(errno));
    return status_not_written;
}

// Writes the bitmap made of frame index of the decoded picture, then tells
// of it and draws it as asked; gives -1, or the status to end with, reported.
int write_made(const Settings& s, const prepare::Decoded& decoded, std::uint32_t index, const Made& made)
{
    const std::string name = made.base + ".BMP";
    std::string error;
    switch (prepare::replace_file(name, made.bitmap, s.force, error)) {
    case prepare::WriteResult::written: break;
    case prepare::WriteResult::exists:
        say(about_file(name, "exists already; use --force to replace it"));
        return status_not_written;
    case prepare::WriteResult::failed: say(about_file(name, error)); return status_not_written;
    }
    if (!s.quiet)
        report(s, decoded, index, made);
    return s.preview ? preview(made.bitmap) : -1;
}

// Prepares and writes the frames from first (every one of first.count with
// --frames, else first alone), decoded and rows holding first's; gives the
// exit status, every failure reported.
int prepare_frames(const Settings& s, const Input& input, Frame first, prepare::Decoded& decoded,
                   prepare::RowPreparation& rows)
{
    const std::uint32_t count = s.frames ? first.count : 1;
    std::string written;
    for (std::uint32_t frame = 0; frame < count; ++frame) {
        if (frame > 0) {
            rows = row_preparation(s);
            if (!decode_frame(s, input, frame, decoded, rows))
                return status_bad_use;
        }
        const std::uint32_t index = s.frames ? frame : first.index;
        Made made;
        made.base = frame_base(s, {index, count});
        if (!prepare_frame(s, input, s.frames ? frame : first.index, decoded, rows, made))
            return status_bad_use;
        if (const int status = write_made(s, decoded, index, made); status >= 0)
            return status;
        written += (written.empty() ? "" : " ") + made.base + ".BMP";
    }
    if (s.frames && !s.quiet)
        say("wrote " + std::to_string(count) + (count == 1 ? " bitmap: " : " bitmaps: ") + written);
    return status_written;
}

// Makes BASE.BMP from the picture, or with --frames a bitmap of each frame;
// gives the exit status, every failure reported.
int prepare_file(const Settings& s)
{
    if (const int status = refuse_folder(s); status >= 0)
        return status;
    Input input;
    struct stat picture_st {};
    if (!read_input(s, input, picture_st))
        return status_bad_use;
    const std::uint32_t first = s.frame > 0 ? static_cast<std::uint32_t>(s.frame - 1) : 0;
    if (!s.frames)
        if (const int status = check_target(s, std::string(s.base) + ".BMP", picture_st); status >= 0)
            return status;
    prepare::Decoded decoded;
    prepare::RowPreparation rows = row_preparation(s);
    if (!decode_frame(s, input, first, decoded, rows))
        return status_bad_use;
    const std::uint32_t count = s.frames ? decoded.frames : 1;
    if (const int status = check_frame_targets(s, picture_st, count); status >= 0)
        return status;
    return prepare_frames(s, input, {first, count}, decoded, rows);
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
