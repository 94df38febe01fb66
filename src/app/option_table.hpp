#pragma once
// Every command-line option in one table: parsing, --help and the documentation's option lists
// are all made from it, so they cannot drift apart.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/options.hpp"
#include "system/system.hpp"

namespace dotsphere::app {

enum class OptionGroup {
  General,  // how the run is made and kept
  Window,   // used by the window alone
};

struct OptionRow {
  std::string_view name;       // "--seed"
  std::string_view shortName;  // "-h", or empty
  std::string_view valueName;  // "N", or empty for an option that takes no value
  OptionGroup group;
  // One paragraph, wrapped where it is shown.
  std::string help;
  // Throws UsageError. `value` is empty for an option that takes none.
  void (*apply)(Options& options, std::string_view value);
  // Further lines of help made at run time (such as the monitors built in), or null.
  std::string (*moreHelp)() = nullptr;
  // The only values the option takes, for shell completion, or null.
  std::vector<std::string> (*choices)() = nullptr;
  // The systems whose builds have it.
  platform::Systems systems = platform::Systems::Every;
};

// The options of a build for `system`.
std::span<const OptionRow> OptionTable(platform::System system = platform::ThisSystem);

// The option of that long or short name, whichever builds have it, or null.
const OptionRow* FindOption(std::string_view name);

// "a, b or c".
std::string OneOf(const std::vector<std::string>& names);

}  // namespace dotsphere::app
