// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/StandardDescriptors.h"

#include <fcntl.h>
#include <io.h>

// The C runtime keeps 0, 1 and 2 for the standard streams, but a program
// started without a console or with a handle closed has nothing behind them:
// NUL goes there, so writes and reads on them fail quietly as on Linux.
void OpenStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (_get_osfhandle(fd) != -1 && _get_osfhandle(fd) != -2) continue;
        const int opened = _open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
        if (opened >= 0 && opened != fd) {
            _dup2(opened, fd);
            _close(opened);
        }
    }
}
