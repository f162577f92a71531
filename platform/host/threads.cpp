/*
 * Starts detached host threads, which nobody can join, and turns a failure into text for the
 * caller.
 */
#include "platform/host/threads.h"

#include <pthread.h>

#include <cstring>

namespace psp {

bool start_host_thread(void *(*body)(void *), const char *name, size_t stack, std::string &why) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stack);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, body, nullptr);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        // pthread_create returns its error and does not set errno, so the text comes from rc.
        why = std::string("cannot create the thread ") + name + ": " + strerror(rc);
        return false;
    }
    pthread_setname_np(thread, name);
    return true;
}

}  // namespace psp
