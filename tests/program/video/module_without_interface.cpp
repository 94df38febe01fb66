// A video module as an earlier build made it: its entry point, but no statement of the interface
// it was built for. The program must refuse it without calling anything in it.

extern "C" [[gnu::visibility("default")]] void* dotsphere_open_video_recorder() { return nullptr; }
