// Advice on a prepared picture: when the bitmap the options made is likely
// not the picture the user sees, the one option that makes it so, found by
// preparing the same decoded picture with that option and comparing. No I/O:
// the program and --check print it, and the page can show it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "prepare/prepare.h"

namespace prepare {

struct Advice {
    // What is wrong with the result, completing "warning: ".
    std::string problem;
    // The options that fix it (the user's with the one option changed), and
    // the ink they give.
    Options options;
    std::uint32_t ink = 0;
};

// The advice for picture, which under options made bitmap and report:
// empty when the result stands, or when no option tried does better. Fails
// only by running out of memory.
std::vector<Advice> advise(const Picture& picture, const Options& options, const Bitmap& bitmap, const Report& report);

// The options as the words of a command line, in the order --help lists
// them, those left at their defaults left out. Cannot fail.
std::vector<std::string> option_words(const Options& options);

// "bmptable-prepare", the words and then picture and base, each quoted by
// shell_quoted() (prepare/quote.h): the command a message tells the user to run. Cannot fail.
std::string prepare_command(const std::vector<std::string>& words, const std::string& picture, const std::string& base);

// The warning that gives advice, completing "warning: ": its problem and,
// when the advice changes an option, the command that prepares picture into
// base with the words first (those that choose the frame, say) and then the
// advice's options. Cannot fail.
std::string advice_message(const Advice& advice, const Options& given, std::vector<std::string> words,
                           const std::string& picture, const std::string& base);

} // namespace prepare
