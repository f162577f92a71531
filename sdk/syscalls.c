/* The system functions newlib leaves to the platform, and libart's end when
   the heap runs out. The module has no files and no console output: output
   is dropped, input is at its end, and the rest fail as the C library
   expects. */
#include <errno.h>
#include <stddef.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "console/psp.h"
#include "sdk/heap.h"

/* Bounds of the heap region, from sdk/heap.ld. */
extern char __heap_start[], __heap_end[];

void *sbrk(ptrdiff_t incr);
int write(int fd, const void *buf, size_t count);
int read(int fd, void *buf, size_t count);
int close(int fd);
off_t lseek(int fd, off_t offset, int whence);
int fstat(int fd, struct stat *st);
int isatty(int fd);
int getpid(void);
int kill(int pid, int sig);
void _exit(int status) __attribute__((noreturn));
void art_out_of_memory(size_t size) __attribute__((noreturn));

void *sbrk(ptrdiff_t incr) {
    static struct heap heap = {__heap_start, __heap_start, __heap_end};
    void *old = heap_move(&heap, incr);
    if (old == NULL) {
        errno = ENOMEM;
        return (void *)-1;
    }
    return old;
}

int write(int fd, const void *buf, size_t count) {
    (void)buf;
    if (fd < 0 || fd > 2) {
        errno = EBADF;
        return -1;
    }
    return (int)count;
}

int read(int fd, void *buf, size_t count) {
    (void)fd;
    (void)buf;
    (void)count;
    return 0;
}

int close(int fd) {
    (void)fd;
    errno = EBADF;
    return -1;
}

off_t lseek(int fd, off_t offset, int whence) {
    (void)fd;
    (void)offset;
    (void)whence;
    errno = ESPIPE;
    return -1;
}

int fstat(int fd, struct stat *st) {
    (void)fd;
    *st = (struct stat){0};
    st->st_mode = S_IFCHR;
    return 0;
}

int isatty(int fd) { return fd >= 0 && fd <= 2; }

int getpid(void) { return 1; }

int kill(int pid, int sig) {
    (void)pid;
    (void)sig;
    errno = EINVAL;
    return -1;
}

void _exit(int status) {
    (void)status;
    sceKernelExitGame();
}

/* libart's allocator calls this when malloc finds no room, in place of
   handing its caller a null pointer. The heap is fixed, so no later frame
   would find room either: the program ends, back to the system. */
void art_out_of_memory(size_t size) {
    (void)size;
    sceKernelExitGame();
}
