#pragma once
// The DOS system services the program is written against, on POSIX: the
// command processor, files, directory search, drive and directory. System
// calls report failure by value (-1 and errno), as the DOS library did.
// They live in namespace dos, so that inside lanzor an unqualified open(),
// write() or exit() is the system's, as it reads.
#include "console/dos/command.h"
#include "console/dos/dir_search.h"
#include "console/dos/drive.h"
#include "console/dos/files.h"
#include "console/dos/messages.h"
#include "console/dos/process.h"
