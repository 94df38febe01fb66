/*
 * Builds the whole manual page as one roff string, from top to bottom. Prose goes through Text,
 * which escapes it with Roff and then wraps it with Lines; strings that already hold roff escapes
 * go to Lines alone or are appended as they are. The lists of options, keys, displays, environment
 * variables and exit statuses are read from tables. Each finished block ends in a newline, since
 * roff recognises a macro only at the start of a line.
 */
#include "app/manual_page.hpp"

#include <string>

#include "app/option_table.hpp"
#include "app/reference.hpp"
#include "host/monitors.hpp"
#include "host/viewer_keys.hpp"

namespace dotsphere::app {

namespace {

// Text for a roff text line: backslashes escaped, a hyphen that starts a word (an option such
// as --seed, or a minus sign) as the minus it is, and no control character at the start.
std::string Roff(std::string_view text) {
  std::string out;
  // Starts as a space so that a hyphen opening the text counts as starting a word: "--seed"
  // becomes "\-\-seed", while the hyphen in "frame-000" stays plain.
  char previous = ' ';
  for (char c : text) {
    if (c == '\\')
      out += "\\e";
    else if (c == '-' && (previous == ' ' || previous == '-' || previous == '(' || previous == '"'))
      out += "\\-";
    else
      out += c;
    // The source character, not its escape, so that the second dash of "--" sees the first.
    previous = c;
  }
  return out;
}

// Roff text broken into lines of at most 80 bytes, as manual page sources keep them; a line
// that would start with a control character is guarded.
std::string Lines(std::string_view roff) {
  // Counted in bytes of roff source, escapes included, not in printed columns.
  constexpr std::size_t Width = 80;
  std::string out;
  std::size_t lineStart = 0;
  while (!roff.empty()) {
    const std::size_t end = roff.find(' ');
    // A copy, because the guard below may put two characters in front of it.
    std::string word(roff.substr(0, end));
    roff = end == std::string_view::npos ? std::string_view{} : roff.substr(end + 1);
    // The 1 is the space still to be added: after 70 bytes a word of 9 fits, one of 10 moves to
    // the next line. A word longer than the width gets a line to itself and is not split.
    if (out.size() > lineStart && out.size() - lineStart + 1 + word.size() > Width) {
      out += '\n';
      lineStart = out.size();
    } else if (out.size() > lineStart) {
      out += ' ';
    }
    // Wrapping can bring any word to the start of a line, where ".mp4" would be taken for a macro;
    // \& prints nothing and hides the dot. This can only be decided once the break is made.
    if (out.size() == lineStart && (word.starts_with('.') || word.starts_with('\''))) word.insert(0, "\\&");
    out += word;
  }
  return out + "\n";
}

// Escaping has to come first: after Lines, Roff would turn the backslash of a \& guard into a
// printed one.
std::string Text(std::string_view text) { return Lines(Roff(text)); }

// "--help" with "-h" gives \fB\-h\fR, \fB\-\-help\fR; a value name follows in italics.
std::string OptionHeading(const OptionRow& option) {
  std::string heading;
  if (!option.shortName.empty()) heading = "\\fB" + Roff(option.shortName) + "\\fR, ";
  heading += "\\fB" + Roff(option.name) + "\\fR";
  if (!option.valueName.empty()) heading += " \\fI" + Roff(option.valueName) + "\\fR";
  return heading;
}

std::string ManualOptions(OptionGroup group) {
  std::string out;
  // Without an argument this is the table of the system being built for, so the page differs
  // between systems.
  for (const OptionRow& option : OptionTable()) {
    if (option.group != group) continue;
    out += ".TP\n" + OptionHeading(option) + "\n" + Text(option.help);
    if (option.moreHelp == nullptr) continue;
    const std::string more = option.moreHelp();
    // .RS and .RE indent the further lines under their option and must stay paired, so an option
    // without such lines has left the loop body before either is written.
    out += ".RS\n";
    for (std::size_t start = 0; start < more.size();) {
      std::size_t end = more.find('\n', start);
      // The last line may lack its newline; end + 1 then passes the size and the loop stops. Empty
      // lines make no bullet.
      if (end == std::string::npos) end = more.size();
      if (end > start) out += ".IP \\(bu 2\n" + Text(std::string_view(more).substr(start, end - start));
      start = end + 1;
    }
    out += ".RE\n";
  }
  return out;
}

// The keys, each marked where only the window answers it.
std::string ManualKeys() {
  std::string out = ".SH KEYS\n";
  out += Text(
      "A watched run answers these keys. Pausing, stepping and another rate change only the pacing: every frame "
      "is still made, and recorded, as in an unpaced run.");
  for (const host::KeyBinding& binding : host::KeyTable()) {
    // A key that the window does not answer is left out, even if the terminal answers it.
    if (!host::Within(binding.places, host::KeyPlace::Window)) continue;
    std::string tag;
    for (const host::KeyPress& press : binding.presses)
      tag += (tag.empty() ? "" : ", ") + ("\\fB" + Roff(host::KeyName(press.key)) + "\\fR");
    const bool terminal = host::Within(binding.places, host::KeyPlace::Terminal);
    out += ".TP\n" + tag + "\n" + Text(binding.meaning + (terminal ? "" : " (the window only)"));
  }
  // Ends the tagged list, so that the closing paragraph starts at the left margin again.
  out += ".PP\n";
  out += Text(
      "The terminal display reads these keys from the terminal while it shows the picture, and drops the other "
      "keys typed meanwhile, so that they do not reach the shell afterwards.");
  return out;
}

}  // namespace

std::string ManualPage(std::string_view version, std::string_view date, std::span<const std::string_view> programs) {
  std::string names;
  std::string synopsis;
  for (std::string_view program : programs) {
    // A program's name is typed as it stands: its hyphens are minus signs.
    std::string name;
    for (char c : program) name += c == '-' ? std::string("\\-") : std::string(1, c);
    names += (names.empty() ? "" : ", ") + name;
    // .br goes only between two programs, giving each an output line of its own. .RI sets OPTION
    // in italics between roman brackets, without spaces.
    synopsis += (synopsis.empty() ? "" : ".br\n") + (".B " + name + "\n.RI [ OPTION ]...\n");
  }
  // .TH has to come first; it carries the title, section, date, version and manual name. The
  // names, \- and a summary below it have the form that mandb and apropos index.
  std::string page = ".TH DOTSPHERE 6 \"" + std::string(date) + "\" \"dotsphere " + std::string(version) +
                     "\" \"Games Manual\"\n"
                     ".SH NAME\n" +
                     names +
                     " \\- 201 dots on a turning sphere,\n"
                     "a 1990s VGA animation reproduced exactly\n"
                     ".SH SYNOPSIS\n" +
                     synopsis + ".SH DESCRIPTION\n";
  // Lines and not Text, because Roff would escape the backslash of \(mu and print the code instead
  // of a multiplication sign.
  page += Lines(
      "201 dots placed at random on a sphere are turned about three axes and moved towards and away from the "
      "viewer for 400 frames, shaded by depth and drawn into a 320\\(mu200, 256-colour frame buffer, exactly as "
      "the original VGA program computed them; then the program ends.");
  page += ".PP\n";
  page += Lines(
      "Without options the dots are placed from the time of day and the frames are shown at 70.086 a second, one "
      "for each refresh of the original graphics mode, on the first display that works here.");
  page += Lines("The options only choose how the picture is shown and kept; no option changes a pixel.");
  page += ".PP\n";
  page += Text(
      "Ctrl-C does not cut the animation short: it goes on at its pace to its last frame, then prints ^C and "
      "exits with status 255. Ctrl-\\ (SIGQUIT) stops it at once, with status 131, giving the terminal back and "
      "leaving no partial file. Closing the window counts as Ctrl-C, but the frames still to come are made at "
      "once, unpaced.");
  // The first program is the one described above; the others get a paragraph each. An offset of 1
  // into an empty span would be undefined behaviour, hence the 0.
  for (std::string_view program : programs.subspan(programs.empty() ? 0 : 1)) {
    page += ".PP\n";
    page += Text(std::string(program) + " is the same program with the other arithmetic back end (" +
                 (program.ends_with("mpfr") ? "GNU MPFR at 64-bit precision, rounding as the x87 does"
                                            : "the x87's own 80-bit format") +
                 "); it draws the very same frames.");
  }
  // The "--" entry is written by hand because it is no row of the table. ManualKeys opens its own
  // section, which ends the window options.
  page += ".SH OPTIONS\n" + ManualOptions(OptionGroup::General) +
          ".TP\n"
          "\\fB\\-\\-\\fR\n"
          "end of the options\n"
          ".SS \"Window options\"\n"
          "Accepted with any display, used by the window.\n" +
          ManualOptions(OptionGroup::Window) + ManualKeys() + ".SH DISPLAYS\n";
  for (const host::MonitorChoice& choice : host::MonitorChoices())
    page += ".TP\n.B " + Roff(choice.name) + "\n" + Text(choice.description);
  // Has to follow the list, because its text says "the above".
  page += ".TP\n.B auto\n";
  page += Text(
      "the first of the above that works here: a window on a desktop (X11 or Wayland), otherwise the terminal "
      "when standard output is one, otherwise none");
  page += ".SH ENVIRONMENT\n";
  for (const EnvironmentVariable& variable : EnvironmentTable())
    page += ".TP\n.B " + Roff(variable.name) + "\n" + Text(variable.meaning);
  // Strings outside Text are roff already and carry their own \-; those inside are plain text.
  page +=
      ".SH FILES\n"
      ".TP\n"
      ".I DIR/frame\\-NNN.png\n" +
      Text("the frames --frames writes, frame-000.png to frame-399.png") +
      ".TP\n"
      ".I dotsphere\\-SEED\\-frame\\-NNN.png\n" +
      Text(
          "a screenshot of the window (F12 or Ctrl+F5), in the current folder or --screenshot-dir: frame NNN of "
          "the run with seed SEED, as --frames writes it; with -window before .png (Shift+F12), the window as it "
          "was on screen, in RGB");
#ifdef DOTSPHERE_VIDEO_MODULE_INSTALLED
  // The macro has to expand to a string: the module's path below PREFIX. Builds without it have no
  // such entry.
  page += ".TP\n.I PREFIX/" + Roff(DOTSPHERE_VIDEO_MODULE_INSTALLED) + "\n" +
          Text(
              "the video recorder (MP4, WebM, MKV) with FFmpeg, loaded only to record a video: looked for beside the "
              "program, then here, PREFIX being the folder above the program's (/usr for the Debian package); "
              "without it the program records the other formats");
#endif
  page += ".SH EXIT STATUS\n";
  for (const ExitStatus& status : ExitStatusTable())
    page += ".TP\n.B " + std::to_string(status.status) + "\n" + Text(status.meaning);
  // Appended without escaping or wrapping, so special characters are spelled as roff escapes and
  // the source lines break where they are broken here.
  page +=
      ".SH EXAMPLES\n"
      ".TP\n"
      ".B dotsphere\n"
      "Show the animation as the original did.\n"
      ".TP\n"
      ".B dotsphere \\-\\-seed 2026 \\-\\-scale 4\n"
      "Show the run of seed 2026 in a window four times the original size;\n"
      "the same seed always gives the same frames.\n"
      ".TP\n"
      ".B dotsphere \\-\\-display none \\-\\-rate 0 \\-\\-seed 2026 \\-\\-record run.gif\n"
      "Record that run as a GIF without showing it, in well under a second.\n"
      ".TP\n"
      ".B dotsphere \\-\\-display none \\-\\-rate 0 \\-\\-seed 2026 \\-\\-record run.gif \\-\\-record\\-size 640x480\n"
      "The same GIF at 640\\(mu480, the original monitor's 4:3 shape,\n"
      "each pixel repeated in whole rows and columns so that the palette stays.\n"
      ".TP\n"
      ".B dotsphere \\-\\-display none \\-\\-rate 0 \\-\\-frames out\n"
      "Write the 400 frames as out/frame\\-000.png to out/frame\\-399.png.\n"
      ".TP\n"
      ".B dotsphere \\-\\-root\n"
      "As a screensaver daemon's module: draw without end into the window that\n"
      "XSCREENSAVER_WINDOW names, until the daemon's SIGTERM ends the run.\n"
      "In xscreensaver's list, the line \\(lq\\(dqdotsphere\\(dq dotsphere \\-\\-root\\(rq\n"
      "of the programs resource in \\(ti/.xscreensaver adds it.\n"
      ".SH AUTHORS\n"
      "The dotsphere authors.\n"
      "dotsphere is free software under the MIT License.\n"
      ".SH REPORTING BUGS\n";
  page += Text(ReportProblemsTo() + " with what dotsphere --version says.");
  // .BR alternates bold and roman, which gives a bold name and a roman section number.
  page +=
      ".SH SEE ALSO\n"
      ".BR ffmpeg (1),\n"
      ".BR ffprobe (1)\n"
      "for recordings and the frames' PNGs;\n"
      ".BR xterm (1),\n"
      ".BR kitty (1),\n"
      ".BR tmux (1),\n"
      ".BR screen (1)\n"
      "for the terminal display;\n"
      ".BR xscreensaver (1),\n"
      ".BR mate\\-screensaver (1)\n"
      "for the screensaver.\n";
  return page;
}

}  // namespace dotsphere::app
