#pragma once

// Creates and starts "update_thread"; returns its id or the negative error.
int SetupCallbacks();
int CallbackThread(unsigned int args, void *argp);
int exit_callback(int arg1, int arg2, void *common);
