// File names in messages and commands, quoted as coreutils' shell-escape
// style does: as they are when a POSIX shell reads them back unchanged,
// otherwise in single quotes, with ' as '\'' and control characters as
// $'\n' or $'\001' outside them.
#pragma once

#include <string>
#include <string_view>

// The word as a POSIX shell reads it back. Cannot fail but by running out of
// memory.
std::string shell_quoted(std::string_view word);

// "NAME: what", NAME quoted as above: how bmptable-prepare and --check name
// the file a message is about. Cannot fail but by running out of memory.
std::string about_file(std::string_view name, std::string_view what);
