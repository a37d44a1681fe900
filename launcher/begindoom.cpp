#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "console/dos/platform.h"
#include "console/screen/conio.h"
#include "launcher/launch.h"
#include "launcher/main_sequence.h"
#include "model/program.h"

namespace lanzor {

namespace {

static_assert(sizeof Launch::doomparms <= dos::kMostJudged, "a response file left behind is judged whole");

enum class Written { done, in_use, not_own };

// A failed open shows as a failed write: the write on handle -1 fails. What
// is left of a file this launch created goes on the way out. A file found at
// the name is replaced only when it is stale and one the builder could have
// written (ours); another Lanzor's, whose launch from this directory is
// under way, and anyone else's file are left as they are.
Written write_file(const char* name, const char* text, dos::OwnBytes ours) {
    // Only ever made new (files.h): what stands at the name may be another
    // Lanzor's live file, or a link planted to one of the user's files, and
    // is never written through.
    const int handle =
        dos::open(name, O_CREAT | O_EXCL | O_RDWR | dos::O_TEXT | O_APPEND, S_IRUSR | S_IWUSR, ours);
    if (handle < 0 && errno == EBUSY) return Written::in_use;
    if (handle < 0 && errno == ENOTEMPTY) return Written::not_own;
    const int length = static_cast<int>(std::strlen(text));
    if (dos::write(handle, text, static_cast<unsigned>(length)) != length) {
        if (handle >= 0) dos::close(handle);
        dos::printf("Error writing to the file.\n");
        dos::exit(1);
    }
    dos::close(handle);
    return Written::done;
}

// What stands at the name is kept; this launch gives way, and the menu comes back.
int give_way(const char* name, Written why) {
    clrscr();
    leave_to_terminal();
    const std::string reason = why == Written::in_use
                                   ? " is in use by another Lanzor running DOOM from this directory.\n"
                                     "Try again once its game has ended."
                                   : " is not Lanzor's own file; move it away to play.";
    dos::pause_for((std::string("Lanzor: ") + name + reason).c_str());
    return 0;
}

// The files are removed here, not by "del" through the command processor that
// has just failed to start. errno is kept across the clearing of the screen.
[[noreturn]] void cannot_start(bool serial) {
    const int err = errno;
    clrscr();
    leave_to_terminal();
    errno = err;
    dos::perror("Lanzor Must Be In Doom Directory");
    if (serial) dos::unlink("lanzor2.bat");
    dos::unlink("lanzor.bat");
    dos::exit(1);
}

}  // namespace

int begindoom() {
    program.launch = build_launch(program);
    const Launch& launch = program.launch;

    const Written parms = write_file("lanzor.bat", launch.doomparms, could_have_built_doomparms);
    if (parms != Written::done) return give_way("lanzor.bat", parms);
    // The game's and the command processor's lines, and the pause after a
    // failure, show on the terminal's own background.
    clrscr();
    leave_to_terminal();

    if (!serial_play(program)) {
        if (dos::system("doom @lanzor.bat") == -1) cannot_start(false);
        dos::unlink("lanzor.bat");
        return 0;
    }
    const Written modem = write_file("lanzor2.bat", launch.modem, could_have_built_modem);
    if (modem != Written::done) {
        dos::unlink("lanzor.bat");
        return give_way("lanzor2.bat", modem);
    }
    if (dos::system("lanzor2.bat") == -1) cannot_start(true);
    dos::unlink("lanzor2.bat");
    dos::unlink("lanzor.bat");
    return 0;
}

}  // namespace lanzor
