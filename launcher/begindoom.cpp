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

// A failed open shows as a failed write: the write on handle -1 fails. What
// is left of a file this launch created goes on the way out. False when the
// name is another Lanzor's, whose launch from this directory is under way.
bool write_file(const char* name, const char* text) {
    // Only ever made new (files.h): what stands at the name may be another
    // Lanzor's live file, or a link planted to one of the user's files, and
    // is never written through.
    const int handle = dos::open(name, O_CREAT | O_EXCL | O_RDWR | dos::O_TEXT | O_APPEND, S_IRUSR | S_IWUSR);
    if (handle < 0 && errno == EBUSY) return false;
    const int length = static_cast<int>(std::strlen(text));
    if (dos::write(handle, text, static_cast<unsigned>(length)) != length) {
        if (handle >= 0) dos::close(handle);
        dos::printf("Error writing to the file.\n");
        dos::exit(1);
    }
    dos::close(handle);
    return true;
}

// The other launch keeps its file; this one gives way, and the menu comes back.
int give_way(const char* name) {
    clrscr();
    dos::pause_for((std::string("Lanzor: ") + name +
                    " is in use by another Lanzor running DOOM from this directory.\n"
                    "Try again once its game has ended.")
                       .c_str());
    return 0;
}

// The files are removed here, not by "del" through the command processor that
// has just failed to start. errno is kept across the clearing of the screen.
[[noreturn]] void cannot_start(bool serial) {
    const int err = errno;
    clrscr();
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

    if (!write_file("lanzor.bat", launch.doomparms)) return give_way("lanzor.bat");
    clrscr();

    if (!serial_play(program)) {
        if (dos::system("doom @lanzor.bat") == -1) cannot_start(false);
        dos::unlink("lanzor.bat");
        return 0;
    }
    if (!write_file("lanzor2.bat", launch.modem)) {
        dos::unlink("lanzor.bat");
        return give_way("lanzor2.bat");
    }
    if (dos::system("lanzor2.bat") == -1) cannot_start(true);
    dos::unlink("lanzor2.bat");
    dos::unlink("lanzor.bat");
    return 0;
}

}  // namespace lanzor
