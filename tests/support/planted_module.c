// A library planted where the program looks for its modules: named like
// one, exporting their entry records' names, but not built by the program.
// Should it ever be mapped, its constructor makes the file GD_PLANTED names,
// before any of it is called.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

__attribute__((constructor)) static void planted(void) {
    const char *file = getenv("GD_PLANTED");
    if (file)
        close(open(file, O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
}

const unsigned long long gd_backend_code[8] = {0};
const unsigned long long gd_record_code[8] = {0};
