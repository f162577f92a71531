/* Loaded into the program under test with LD_PRELOAD: memory runs out
   where the test says, in the C library's allocator. GD_NO_MEMORY is
     open       every allocation fails while avcodec_open2 runs (the
                recording's encoder opening);
     open:x264  only memalign, x264's allocator, fails there: FFmpeg's
                part succeeds and x264 runs out, and says so on stderr;
     realloc:N  the N-th realloc on the thread "user_main" fails, once: only
                libart reallocates there, as the frame's paths grow. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <link.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>

void *__libc_malloc(size_t size);
void *__libc_calloc(size_t n, size_t size);
void *__libc_realloc(void *p, size_t size);
void *__libc_memalign(size_t align, size_t size);

struct AVCodecContext;
struct AVCodec;
struct AVDictionary;

static int fail_in_open;  /* 1: every allocation, 2: memalign */
static long fail_realloc_at;  /* 0: never */
static long reallocs;         /* on user_main; only that thread counts */
static __thread int opening;

__attribute__((constructor)) static void read_setting(void) {
    const char *s = getenv("GD_NO_MEMORY");
    if (s == NULL)
        return;
    if (strcmp(s, "open") == 0)
        fail_in_open = 1;
    else if (strcmp(s, "open:x264") == 0)
        fail_in_open = 2;
    else if (strncmp(s, "realloc:", 8) == 0)
        fail_realloc_at = atol(s + 8);
}

static void *none(void) {
    errno = ENOMEM;
    return NULL;
}

void *malloc(size_t size) { return opening == 1 ? none() : __libc_malloc(size); }
void *calloc(size_t n, size_t size) { return opening == 1 ? none() : __libc_calloc(n, size); }
void *memalign(size_t align, size_t size) { return opening ? none() : __libc_memalign(align, size); }
void *aligned_alloc(size_t align, size_t size) { return opening == 1 ? none() : __libc_memalign(align, size); }

int posix_memalign(void **out, size_t align, size_t size) {
    if (opening == 1)
        return ENOMEM;
    void *p = __libc_memalign(align, size);
    if (p == NULL)
        return ENOMEM;
    *out = p;
    return 0;
}

void *realloc(void *p, size_t size) {
    if (opening == 1)
        return none();
    if (fail_realloc_at > 0) {
        char name[16] = "";
        prctl(PR_GET_NAME, name);
        if (strcmp(name, "user_main") == 0 && ++reallocs == fail_realloc_at)
            return none();
    }
    return __libc_realloc(p, size);
}

static int is_avcodec(struct dl_phdr_info *info, size_t size, void *found) {
    (void)size;
    if (strstr(info->dlpi_name, "/libavcodec.so") == NULL)
        return 0;
    *(const char **)found = info->dlpi_name;
    return 1;
}

/* The recording module loads FFmpeg's libraries with its own scope, where
   RTLD_NEXT does not look: the real function is taken from the loaded
   libavcodec itself. */
static void *real_avcodec_open2(void) {
    void *f = dlsym(RTLD_NEXT, "avcodec_open2");
    const char *path = NULL;
    if (f == NULL && dl_iterate_phdr(is_avcodec, &path) && path != NULL) {
        void *lib = dlopen(path, RTLD_LAZY | RTLD_NOLOAD);
        if (lib != NULL)
            f = dlsym(lib, "avcodec_open2");
    }
    if (f == NULL)
        abort();
    return f;
}

int avcodec_open2(struct AVCodecContext *c, const struct AVCodec *codec, struct AVDictionary **options) {
    static int (*real)(struct AVCodecContext *, const struct AVCodec *, struct AVDictionary **);
    if (real == NULL)
        *(void **)&real = real_avcodec_open2();
    opening = fail_in_open;
    int err = real(c, codec, options);
    opening = 0;
    return err;
}
