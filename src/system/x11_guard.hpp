#pragma once
// The X11 connection under SDL's window: a server that never answers, a connection that is
// lost, a window destroyed from outside. Xlib would hang, or print its own lines and exit
// without the program's clean-up. Built with the window; a platform without X11 answers
// Accepted, empty and true, and does nothing.

#include <cstdint>
#include <string>

struct SDL_Window;

namespace dotsphere::platform {

enum class X11Answer { Accepted, Refused, Silent };

// Before SDL starts: where no session bus is named, SDL's D-Bus library would start one through
// the X server, waiting on a server that never answers and leaving the bus running after the
// run on one that does. It is given the login's own bus instead, where the standard puts it
// (XDG_RUNTIME_DIR/bus), or where there is none, an address that fails at once: the window
// needs nothing of the bus.
void UseOnlyARunningSessionBus();

// How the X server that DISPLAY names answers a connection within `seconds`. It is asked from a
// child process, so that a server that accepts the connection and then says nothing cannot
// hang the program. Refused also where there is no server; Xlib prints the server's reason for
// a refusal on stderr itself.
X11Answer AskX11Server(double seconds);

// Whether, DISPLAY naming a screen (":N.S") that the server refused, that server takes a
// connection without the screen, within `seconds`: then it is there but lacks that screen,
// where otherwise nothing listens at the address. Asked apart as AskX11Server asks.
bool X11ServerLacksTheScreen(double seconds);

// Once SDL is connected to X: a lost connection ends the process at once with one line on
// stderr and the run's clean-up; an error about the window (destroyed from outside) is kept
// for TakeWindowError.
void GuardX11Connection();

// What went wrong with the window since the last call, or empty.
std::string TakeWindowError();

// Whether the window system still has `window` (true where it cannot tell).
bool WindowStillThere(SDL_Window* window);

// Whether the X server that DISPLAY names has the window `id`, asked on a connection of its own
// before SDL is given the window, as SDL reads a window it is handed without checking that it
// is there. An `id` of 0 asks for the screen's root window and is set to its id. Why not, in
// `reason`.
bool FindX11Window(std::uint32_t& id, std::string& reason);

// Once SDL draws into a window that another program made: SDL does not listen to such a window
// by itself, so that it hears of its resizes and exposes only from here. Nothing else is asked
// of the window: its keys, pointer and focus stay its owner's.
void FollowForeignWindow(SDL_Window* window);

// Tells the X server of `window` that someone is there, as any input does, so that no
// screensaver that goes by the server's idle time starts soon; false where `window` is no X
// window.
bool NoteX11Activity(SDL_Window* window);

// Maps SDL's `window` before SDL shows it, and waits up to `seconds` for the X server to report
// it mapped: SDL would wait for that without end, under a window manager that has stopped or
// never maps it. False when it was not mapped in time; true also when the window has gone
// (WindowStillThere tells) and where the window is not X11's.
bool MapWithin(SDL_Window* window, double seconds);

// Before SDL takes `window` down. SDL unmaps a shown window first and waits for the X server to
// report it unmapped; a window destroyed from outside never is, so then that report is queued
// for SDL here, and it goes on at once.
void PrepareToDestroy(SDL_Window* window);

}  // namespace dotsphere::platform
