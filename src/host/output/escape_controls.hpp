#pragma once

#include <string>
#include <string_view>

namespace dotsphere::host {

// `text` on one line and harmless to a terminal: control characters (C0, DEL, C1) and bytes
// that are not UTF-8 as \n, \t, \r or \xNN. For anything that puts a file name or a
// library's message on stderr.
std::string EscapeControls(std::string_view text);

}  // namespace dotsphere::host
